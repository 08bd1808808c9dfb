// An in-memory desktop for the clicker: game windows per process, the clicks posted into them, the
// mouse, the keys, the foreground process and what a pick does. Plus a timer the test releases wait
// by wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "app/click/clicker.h"

namespace klmr::test {

using namespace std::chrono_literals;

class FakeClickWin : public app::ClickWin {
 public:
  struct Click {
    app::WindowHandle window;
    ClickStep step;
    bool operator==(const Click&) const = default;
  };

  bool click(app::WindowHandle window, const ClickStep& step) override {
    std::lock_guard lock(mu);
    if (refuse.count(window)) return false;
    clicks.push_back({window, step});
    return true;
  }
  std::optional<ClickStep> cursorStep(app::WindowHandle window) override {
    std::lock_guard lock(mu);
    if (window != cursorWindow) return std::nullopt;
    return cursor;
  }
  std::int64_t foregroundPID() override {
    std::lock_guard lock(mu);
    return foreground;
  }
  bool keyDown(int vk) override {
    std::lock_guard lock(mu);
    return down.count(vk) > 0;
  }
  Result<ClickStep> pick(const Context& ctx, app::WindowHandle window) override {
    std::function<Result<ClickStep>(const Context&, app::WindowHandle)> f;
    {
      std::lock_guard lock(mu);
      f = onPick;
    }
    if (!f) return app::errPickCancelled;
    return f(ctx, window);
  }
  std::optional<app::WindowHandle> window(std::int64_t pid) override {
    std::lock_guard lock(mu);
    auto it = windows.find(pid);
    if (it == windows.end()) return std::nullopt;
    return it->second;
  }
  bool available() const override { return usable; }

  std::vector<Click> taken() {
    std::lock_guard lock(mu);
    return clicks;
  }

  std::mutex mu;
  std::map<std::int64_t, app::WindowHandle> windows;  // pid -> game window
  std::set<app::WindowHandle> refuse;                 // windows whose clicks fail (closed, minimised)
  std::vector<Click> clicks;
  app::WindowHandle cursorWindow = 0;
  std::optional<ClickStep> cursor;
  std::set<int> down;
  std::int64_t foreground = 0;
  std::function<Result<ClickStep>(const Context&, app::WindowHandle)> onPick;
  bool usable = true;
};

// Each wait is recorded and returns once the test releases it (or at once in automatic mode), or
// false when the waiting run is cancelled first.
class StepTimer {
 public:
  app::Clicker::SleepFn fn() {
    return [this](const Context& ctx, std::chrono::milliseconds d) {
      std::unique_lock lock(mu_);
      waits_.push_back(d);
      const std::size_t mine = waits_.size();
      cv_.notify_all();
      while (!automatic_ && released_ < mine) {
        if (ctx.done()) return false;
        cv_.wait_for(lock, 1ms);
      }
      return !ctx.done();
    };
  }
  // Blocks until `n` waits have begun; false after 5 s.
  bool waitFor(std::size_t n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 5s, [&] { return waits_.size() >= n; });
  }
  void release(std::size_t upTo) {
    std::lock_guard lock(mu_);
    released_ = upTo;
    cv_.notify_all();
  }
  void setAutomatic() {
    std::lock_guard lock(mu_);
    automatic_ = true;
    cv_.notify_all();
  }
  std::vector<std::chrono::milliseconds> waits() {
    std::lock_guard lock(mu_);
    return waits_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::chrono::milliseconds> waits_;
  std::size_t released_ = 0;
  bool automatic_ = false;
};

}  // namespace klmr::test
