#include "app/selfupdate.h"

#include <mutex>
#include <utility>

#include "app/app.h"
#include "core/update.h"
#include "platform/process.h"
#include "platform/window_host.h"

namespace klmr::app {

void runUpdate(App& app, const Context& stop, const RemoteConfig& announced) {
  const Error err = ApplyUpdate(stop, *app.client, app.exe, announced, app.updateKey, app.updateLimits);
  {
    std::lock_guard lock(app.mu);
    // Failures show only as the state going back; there is no second attempt in this run. `err` says
    // why (a refused signature among them) for the log, once the launcher keeps one.
    app.updating = err ? "" : "ready";
  }
  if (err) return;
  // With a game running the new executable simply waits for the next start.
  if (app.game->registry().Count() == 0 && app.restart) app.restart();
}

Error startUpdated(const std::string& exe) {
  auto started = platform::startProcess(exe, "--updated", dirOf(exe));
  if (!started.ok()) return started.error();
  return {};  // not waited for: the old launcher is about to end
}

bool WindowCell::dispatch(std::function<void(platform::WindowHost&)> action) {
  // Held while queueing, so the window cannot be destroyed under this call. An action that is queued
  // but never runs (the loop has already returned) goes with the window.
  std::lock_guard lock(mu_);
  if (!window_) return false;
  window_->dispatch([w = window_, action = std::move(action)] { action(*w); });
  return true;
}

void WindowCell::close() {
  std::lock_guard lock(mu_);
  window_ = nullptr;
}

std::function<void()> restartAction(std::shared_ptr<WindowCell> window, std::function<void()> releaseInstance,
                                    std::string exe, std::function<Error(const std::string&)> start) {
  return [window = std::move(window), release = std::move(releaseInstance), exe = std::move(exe),
          start = std::move(start)] {
    (void)window->dispatch([release, exe, start](platform::WindowHost& w) {
      release();
      if (!start(exe)) w.end();
    });
  };
}

}  // namespace klmr::app
