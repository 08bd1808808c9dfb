#include "app/click/clicker.h"

#include <algorithm>
#include <utility>

namespace klmr::app {

const Error errClickGameNotOpen = Error::New("Game của tài khoản này chưa mở (hoặc chưa mở xong)");
const Error errClickNoSteps =
    Error::New("Chưa có điểm click: bấm 🎯 Thêm điểm, hoặc đưa chuột tới chỗ cần click trong game rồi bấm F7");
const Error errClickNoWindow = Error::New("Không tìm thấy cửa sổ game");
const Error errClickFull = Error::New("Chuỗi đã đủ 30 điểm, hãy xoá bớt");
const Error errClickPickBusy = Error::New("Đang chờ chọn điểm cho game khác");
const Error errClickNoStep = Error::New("Không có điểm này");
const Error errClickUnread = Error::New("Chưa đọc được các chuỗi click đã lưu nên chưa thay đổi gì");
const Error errClickNotSaved = Error::New("Không lưu được chuỗi click, thay đổi chỉ giữ đến khi tắt launcher");

Json toJSON(const ClickView& v) {
  Json steps = Json::array();
  for (const auto& s : v.steps) steps.push_back(toJSON(s));
  return Json{{"running", v.running}, {"picking", v.picking}, {"steps", std::move(steps)}, {"loops", v.loops},
              {"step", v.step},       {"loop", v.loop},       {"clicks", v.clicks}};
}

namespace {

bool inRange(std::int64_t index, const ClickSpot& s) {
  return index >= 0 && index < static_cast<std::int64_t>(s.steps.size());
}

// A new point takes the wait of the current last point, or the default for the first.
std::function<Error(ClickSpot&)> appendStep(double x, double y) {
  return [x, y](ClickSpot& s) -> Error {
    if (s.steps.size() >= kMaxClickSteps) return errClickFull;
    s.steps.push_back(ClickStep{x, y, s.steps.empty() ? kDefaultClickWaitMs : s.steps.back().waitMs});
    return {};
  };
}

}  // namespace

Clicker::Clicker(std::string dir, std::shared_ptr<ClickWin> win, ListFn list, SleepFn sleep)
    : dir_(std::move(dir)),
      win_(std::move(win)),
      list_(std::move(list)),
      sleep_(sleep ? std::move(sleep) : SleepFn([](const Context& ctx, std::chrono::milliseconds d) {
        return ctx.sleep(d);
      })) {
  ClickRead read = ReadClickPrefs(dir_);
  prefs_ = std::move(read.spots);
  file_ = read.found;
  unread_ = read.error;
}

Clicker::~Clicker() {
  {
    std::lock_guard lock(mu_);
    for (auto& [id, job] : jobs_) job->cancel();
  }
  std::list<Worker> workers;
  {
    std::lock_guard lock(workersMu_);
    closing_ = true;
    workers.swap(workers_);
  }
  for (auto& w : workers) w.thread.join();
}

std::string Clicker::idOf(std::int64_t pid) const {
  if (pid <= 0) return {};
  for (const auto& i : list_()) {
    if (i.pid == pid && !i.starting) return i.id;
  }
  return {};
}

std::int64_t Clicker::pidOf(const std::string& id) const {
  for (const auto& i : list_()) {
    if (i.id == id && !i.starting) return i.pid;
  }
  return 0;
}

ClickSpot Clicker::spot(const std::string& id) {
  std::lock_guard lock(mu_);
  return Spot(prefs_, id);
}

Result<ClickSpot> Clicker::edit(const std::string& id, const Change& change) {
  std::lock_guard lock(mu_);
  return editLocked(id, change);
}

Result<ClickSpot> Clicker::editLocked(const std::string& id, const Change& change) {
  rereadLocked();
  if (file_ == ClickFile::Unreadable) {
    // Saving now would replace the player's sequences with the few made since.
    return Error::Wrap(errClickUnread, unread_.message());
  }
  ClickSpot s = Spot(prefs_, id);
  if (Error e = change(s)) return e;
  s = Normalize(s);
  prefs_[id] = s;
  // The sequence in memory is the one used even when it cannot be written; the reply says so.
  if (Error e = saveLocked()) return e;
  return s;
}

void Clicker::rereadLocked() {
  if (file_ != ClickFile::Unreadable) return;
  ClickRead read = ReadClickPrefs(dir_);
  unread_ = read.error;
  if (read.found == ClickFile::Unreadable) return;
  file_ = read.found;
  prefs_ = std::move(read.spots);  // nothing was changed meanwhile: edits wait for the read
}

Error Clicker::saveLocked() {
  if (file_ == ClickFile::Damaged) {
    // The damaged file goes aside first; until it can, it is not overwritten.
    if (Error e = KeepDamagedClickPrefs(dir_)) return Error::Wrap(errClickNotSaved, e.message());
    file_ = ClickFile::Fine;
  }
  if (Error e = SaveClickPrefs(dir_, prefs_)) return Error::Wrap(errClickNotSaved, e.message());
  return {};
}

Result<ClickSpot> Clicker::SetWait(const std::string& id, std::int64_t index, std::int64_t waitMs) {
  return edit(id, [&](ClickSpot& s) -> Error {
    if (!inRange(index, s)) return errClickNoStep;
    s.steps[static_cast<std::size_t>(index)].waitMs = NormalizeInterval(waitMs);
    return {};
  });
}

Result<ClickSpot> Clicker::RemoveStep(const std::string& id, std::int64_t index) {
  return edit(id, [&](ClickSpot& s) -> Error {
    if (!inRange(index, s)) return errClickNoStep;
    s.steps.erase(s.steps.begin() + index);
    return {};
  });
}

Result<ClickSpot> Clicker::MoveStep(const std::string& id, std::int64_t index, std::int64_t delta) {
  return edit(id, [&](ClickSpot& s) -> Error {
    // Overflow-safe: |delta| is bounded by the request's 64-bit range, so check before adding.
    if (!inRange(index, s) || delta < -1 - index || delta > static_cast<std::int64_t>(s.steps.size())) {
      return errClickNoStep;
    }
    if (!inRange(index + delta, s)) return errClickNoStep;
    std::swap(s.steps[static_cast<std::size_t>(index)], s.steps[static_cast<std::size_t>(index + delta)]);
    return {};
  });
}

Result<ClickSpot> Clicker::SetLoops(const std::string& id, std::int64_t loops) {
  return edit(id, [&](ClickSpot& s) -> Error {
    s.loops = loops;
    return {};
  });
}

Error Clicker::Clear(const std::string& id) {
  Stop(id);
  auto cleared = edit(id, [](ClickSpot& s) -> Error {
    s.steps.clear();
    return {};
  });
  return cleared.ok() ? Error() : cleared.error();
}

Error Clicker::Start(const std::string& id) {
  const std::int64_t pid = pidOf(id);
  if (pid == 0) return errClickGameNotOpen;
  std::lock_guard lock(mu_);
  rereadLocked();
  if (!Spot(prefs_, id).Ready()) return errClickNoSteps;
  if (auto it = jobs_.find(id); it != jobs_.end() && it->second->pid == pid) return {};
  stopLocked(id);

  auto job = std::make_shared<Job>();
  job->pid = pid;
  std::tie(job->ctx, job->cancel) = Context::withCancel(Context::background());
  jobs_[id] = job;

  std::lock_guard wlock(workersMu_);
  if (closing_) {
    jobs_.erase(id);
    return {};
  }
  workers_.remove_if([](Worker& w) {
    if (!w.finished->load()) return false;
    w.thread.join();
    return true;
  });
  auto finished = std::make_shared<std::atomic<bool>>(false);
  workers_.push_back(Worker{std::thread([this, id, job, finished] {
                              run(id, job);
                              finished->store(true);
                            }),
                            finished});
  return {};
}

void Clicker::stopLocked(const std::string& id) {
  auto it = jobs_.find(id);
  if (it == jobs_.end()) return;
  it->second->cancel();
  last_[id] = it->second->clicks.load();
  jobs_.erase(it);
}

void Clicker::Stop(const std::string& id) {
  std::lock_guard lock(mu_);
  stopLocked(id);
}

void Clicker::finish(const std::string& id, const std::shared_ptr<Job>& job) {
  std::lock_guard lock(mu_);
  if (auto it = jobs_.find(id); it != jobs_.end() && it->second == job) stopLocked(id);
}

void Clicker::run(const std::string& id, const std::shared_ptr<Job>& job) {
  for (std::int64_t pass = 0;; ++pass) {
    job->loop.store(pass);
    for (std::int64_t index = 0;; ++index) {
      const ClickSpot s = spot(id);  // again before every click, so edits count at once
      if (s.steps.empty()) return finish(id, job);
      if (index >= static_cast<std::int64_t>(s.steps.size())) break;
      job->step.store(index);
      if (pidOf(id) != job->pid) return finish(id, job);  // the game closed, restarted or is starting
      if (job->ctx.done()) return finish(id, job);         // stopped before its first click
      const ClickStep& point = s.steps[static_cast<std::size_t>(index)];
      if (auto window = win_->window(job->pid); window && win_->click(*window, point)) job->clicks.fetch_add(1);
      if (!sleep_(job->ctx, std::chrono::milliseconds(point.waitMs))) return finish(id, job);
    }
    const ClickSpot s = spot(id);
    if (s.loops > 0 && pass + 1 >= s.loops) return finish(id, job);
  }
}

void Clicker::AddAtCursor(std::int64_t pid) {
  const std::string id = idOf(pid);
  if (id.empty()) return;
  const auto window = win_->window(pid);
  if (!window) return;
  const auto at = win_->cursorStep(*window);
  if (!at) return;
  (void)edit(id, appendStep(at->x, at->y));  // a full sequence simply takes no more points
}

void Clicker::Toggle(std::int64_t pid) {
  const std::string id = idOf(pid);
  if (id.empty()) return;
  {
    std::lock_guard lock(mu_);
    if (jobs_.count(id)) {
      stopLocked(id);
      return;
    }
  }
  if (!spot(id).Ready()) AddAtCursor(pid);
  (void)Start(id);
}

void Clicker::WatchHotkey(const Context& ctx) {
  bool f7 = win_->keyDown(kVkF7);  // a key held at start-up does not fire
  bool f8 = win_->keyDown(kVkF8);
  while (sleep_(ctx, kHotkeyPoll)) {
    const bool now7 = win_->keyDown(kVkF7);
    const bool now8 = win_->keyDown(kVkF8);
    if (now7 && !f7) AddAtCursor(win_->foregroundPID());
    if (now8 && !f8) Toggle(win_->foregroundPID());
    f7 = now7;
    f8 = now8;
  }
}

std::map<std::string, ClickView> Clicker::Views() {
  std::map<std::string, ClickView> out;
  std::lock_guard lock(mu_);
  rereadLocked();  // a file locked at start shows once it can be read
  for (const auto& i : list_()) {
    const ClickSpot s = Spot(prefs_, i.id);
    ClickView v;
    v.picking = picking_ == i.id;
    v.steps = s.steps;
    v.loops = s.loops;
    if (auto it = last_.find(i.id); it != last_.end()) v.clicks = it->second;
    if (auto it = jobs_.find(i.id); it != jobs_.end()) {
      v.running = true;
      v.clicks = it->second->clicks.load();
      v.step = it->second->step.load();
      v.loop = it->second->loop.load();
    }
    out[i.id] = std::move(v);
  }
  return out;
}

Result<ClickSpot> Clicker::AddPick(const Context& ctx, const std::string& id) {
  const std::int64_t pid = pidOf(id);
  if (pid == 0) return errClickGameNotOpen;
  const auto window = win_->window(pid);
  if (!window) return errClickNoWindow;
  if (spot(id).steps.size() >= kMaxClickSteps) return errClickFull;
  {
    std::lock_guard lock(mu_);
    if (!picking_.empty()) return errClickPickBusy;
    picking_ = id;
  }
  auto [pickCtx, done] = Context::withTimeout(ctx, pickLimit);
  auto picked = win_->pick(pickCtx, *window);
  done();
  Result<ClickSpot> out = picked.ok() ? Result<ClickSpot>(edit(id, appendStep(picked->x, picked->y)))
                                      : Result<ClickSpot>(picked.error());
  std::lock_guard lock(mu_);
  picking_.clear();
  return out;
}

}  // namespace klmr::app
