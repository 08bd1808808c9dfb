#include "base/context.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace klmr {

const Error errCanceled = Error::New("context canceled");
const Error errDeadlineExceeded = Error::New("context deadline exceeded");

struct Context::State {
  std::mutex mu;
  std::condition_variable cv;
  Error reason;  // set once, when the context ends
  std::optional<Clock::time_point> deadline;
  std::shared_ptr<const TimeSource> time;  // set once, from the root
  std::vector<std::weak_ptr<State>> children;
};

namespace {

using StatePtr = std::shared_ptr<Context::State>;

// Ends `s` and everything derived from it. The first reason wins.
void end(const StatePtr& s, const Error& reason) {
  std::vector<std::weak_ptr<Context::State>> children;
  {
    std::lock_guard lock(s->mu);
    if (s->reason) return;
    s->reason = reason;
    children.swap(s->children);
  }
  s->cv.notify_all();
  for (auto& w : children) {
    if (auto c = w.lock()) end(c, reason);
  }
}

// Ends `s` when its deadline has passed; true when it has ended (for any reason).
bool checkEnded(const StatePtr& s) {
  bool expired = false;
  {
    std::lock_guard lock(s->mu);
    if (s->reason) return true;
    expired = s->deadline && s->time->now() >= *s->deadline;
  }
  if (expired) end(s, errDeadlineExceeded);
  return expired;
}

}  // namespace

Context Context::background() {
  static const StatePtr root = [] {
    auto s = std::make_shared<State>();
    s->time = TimeSource::steady();
    return s;
  }();
  return Context(root);
}

Context Context::background(std::shared_ptr<const TimeSource> time) {
  auto s = std::make_shared<State>();
  s->time = time ? std::move(time) : TimeSource::steady();
  return Context(s);
}

std::pair<Context, Canceller> Context::withCancel(const Context& parent) {
  return derive(parent, std::nullopt);
}

std::pair<Context, Canceller> Context::withTimeout(const Context& parent, Clock::duration limit) {
  return derive(parent, parent.now() + limit);
}

std::pair<Context, Canceller> Context::withDeadline(const Context& parent, Clock::time_point deadline) {
  return derive(parent, deadline);
}

std::pair<Context, Canceller> Context::derive(const Context& parentCtx, std::optional<Clock::time_point> dl) {
  const StatePtr& parent = parentCtx.state_;
  auto child = std::make_shared<State>();
  child->time = parent->time;
  Error parentReason;
  {
    std::lock_guard lock(parent->mu);
    child->deadline = parent->deadline;
    if (dl && (!child->deadline || *dl < *child->deadline)) child->deadline = dl;
    parentReason = parent->reason;
    if (!parentReason) {
      auto& kids = parent->children;
      kids.erase(std::remove_if(kids.begin(), kids.end(), [](auto& w) { return w.expired(); }), kids.end());
      kids.push_back(child);
    }
  }
  if (parentReason) child->reason = parentReason;
  return {Context(child), Canceller(child)};
}

Context::Clock::time_point Context::now() const { return state_->time->now(); }

bool Context::done() const { return checkEnded(state_); }

Error Context::err() const {
  checkEnded(state_);
  std::lock_guard lock(state_->mu);
  return state_->reason;
}

std::optional<Context::Clock::time_point> Context::deadline() const {
  std::lock_guard lock(state_->mu);
  return state_->deadline;
}

bool Context::sleep(Clock::duration d) const {
  const TimeSource& time = *state_->time;
  const auto until = time.now() + d;
  // Registered after the end is fixed, so a test that sees this sleeper and moves its time on wakes
  // it; before the lock is taken and released after it is let go (see TimeSource::watch).
  const auto watch = time.watch(state_->cv, state_->mu);
  std::unique_lock lock(state_->mu);
  for (;;) {
    if (state_->reason) return false;
    const auto now = time.now();
    if (state_->deadline && now >= *state_->deadline) break;
    if (now >= until) return true;
    auto wake = until;
    if (state_->deadline && *state_->deadline < wake) wake = *state_->deadline;
    time.waitUntil(state_->cv, lock, wake);
  }
  lock.unlock();
  end(state_, errDeadlineExceeded);
  return false;
}

void Context::wait() const {
  while (sleep(std::chrono::hours(24))) {
  }
}

void Canceller::operator()() const {
  if (state_) end(state_, errCanceled);
}

}  // namespace klmr
