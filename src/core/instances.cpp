#include "core/instances.h"

#include <algorithm>

#include "core/json_writer.h"
#include "core/loginerr.h"

namespace klmr {

const Error errAlreadyRunning = Error::New("Tài khoản này đang chạy");
const Error errNotRunning = Error::New("Tài khoản này không chạy");

namespace {
template <class W>
void writeInstance(W& w, const Instance& i) {
  w.beginObject()
      .field("id", i.id)
      .field("username", i.username)
      .field("pid", i.pid)
      .field("startedAt", i.startedAt)
      .field("starting", i.starting)
      .endObject();
}
}  // namespace

void writeValue(JsonWriter& w, const Instance& i) { writeInstance(w, i); }
void writeValue(JsonTree& w, const Instance& i) { writeInstance(w, i); }
Json toJSON(const Instance& i) { return treeOf(i); }

Instances::Entry* Instances::findLocked(const std::string& id) {
  for (auto& e : items_) {
    if (e.pub.id == id) return &e;
  }
  return nullptr;
}

const Instances::Entry* Instances::findLocked(const std::string& id) const {
  return const_cast<Instances*>(this)->findLocked(id);
}

Error Instances::Reserve(const std::string& id, const std::string& username, std::int64_t now) {
  std::lock_guard lock(mu_);
  if (findLocked(id)) return errAlreadyRunning;
  if (items_.size() >= max_) return errTooManyGames;
  items_.push_back({Instance{id, username, 0, now, true}, {}, {}});
  return {};
}

bool Instances::Attach(const std::string& id, std::int64_t pid, StopFn stop) {
  std::lock_guard lock(mu_);
  Entry* e = findLocked(id);
  if (!e) return false;
  e->pub.pid = pid;
  e->pub.starting = false;
  e->stop = std::move(stop);
  return true;
}

bool Instances::SetToken(const std::string& id, const std::string& token) {
  std::lock_guard lock(mu_);
  Entry* e = findLocked(id);
  if (!e) return false;
  e->token = token;
  return true;
}

std::optional<Instances::Login> Instances::Token(const std::string& id) const {
  std::lock_guard lock(mu_);
  const Entry* e = findLocked(id);
  if (!e || e->token.empty()) return std::nullopt;
  return Login{e->pub.username, e->token};
}

std::size_t Instances::Remove(const std::string& id) {
  std::lock_guard lock(mu_);
  items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const Entry& e) { return e.pub.id == id; }),
               items_.end());
  if (items_.empty()) cond_.notify_all();
  return items_.size();
}

Error Instances::Stop(const std::string& id) {
  StopFn stop;
  {
    std::lock_guard lock(mu_);
    if (const Entry* e = findLocked(id)) stop = e->stop;
  }
  if (!stop) return errNotRunning;
  return stop();
}

bool Instances::Running(const std::string& id) const {
  std::lock_guard lock(mu_);
  return findLocked(id) != nullptr;
}

std::size_t Instances::Count() const {
  std::lock_guard lock(mu_);
  return items_.size();
}

bool Instances::Full() const {
  std::lock_guard lock(mu_);
  return items_.size() >= max_;
}

std::vector<Instance> Instances::List() const {
  std::lock_guard lock(mu_);
  std::vector<Instance> out;
  out.reserve(items_.size());
  for (const auto& e : items_) out.push_back(e.pub);
  return out;
}

std::optional<Instance> Instances::First() const {
  std::lock_guard lock(mu_);
  for (const auto& e : items_) {
    if (!e.pub.starting) return e.pub;
  }
  return std::nullopt;
}

void Instances::Wait() const {
  std::unique_lock lock(mu_);
  cond_.wait(lock, [&] { return items_.empty(); });
}

}  // namespace klmr
