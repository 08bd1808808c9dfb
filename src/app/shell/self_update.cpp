#include "app/shell/self_update.h"

#include <mutex>
#include <utility>

#include "app/app.h"
#include "app/games/manager.h"
#include "base/log.h"
#include "core/update.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/window_host.h"

namespace klmr::app {

void runUpdate(App& app, const Context& stop, const RemoteConfig& announced) {
  const Error err = ApplyUpdate(stop, *app.client, app.exe, announced, app.updateKey, app.updateLimits);
  {
    std::lock_guard lock(app.mu);
    // Failures show only as the state going back (ApplyUpdate logged why); no second attempt in this run.
    app.updating = err ? "" : "ready";
  }
  if (err) return;
  // With a game running the new executable simply waits for the next start.
  const bool restartNow = app.game->registry().Count() == 0 && app.restart;
  log::info(log::Area::Update, log::Text(restartNow ? "restarting into the new version"
                                                    : "games run: the new version waits for the next start"));
  if (restartNow) app.restart();
}

Error startUpdated(const std::string& exe) {
  auto started = platform::startProcess(exe, "--updated", platform::dirOf(exe));
  if (!started.ok()) {
    log::error(log::Area::Update, "restart failed: ", started.error());
    return started.error();
  }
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
