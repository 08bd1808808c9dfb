// The launcher side of the self-update: the run on the configuration worker after an announcement,
// and the restart into the new executable.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "core/remote.h"

namespace klmr::platform {
class WindowHost;
}

namespace klmr::app {

struct App;

// Downloads, verifies and swaps in the announced executable (app.updating is "downloading"), then
// sets "ready" and restarts when no game runs, or goes back to "" on any failure. One attempt per run.
void runUpdate(App& app, const Context& stop, const RemoteConfig& announced);

// Starts `exe` with the single argument "--updated" in its own folder, without waiting for it.
Error startUpdated(const std::string& exe);

// The window as workers reach it. The exit path closes the cell on the window's thread before the window
// is destroyed, while workers may still run (with Discord presence on, as long as games run).
//
// Thread-safety: `dispatch` from any thread; `close` on the window's thread.
class WindowCell {
 public:
  explicit WindowCell(platform::WindowHost& window) : window_(&window) {}
  // Queues `action` on the window's thread; false, and nothing queued, once the cell is closed.
  bool dispatch(std::function<void(platform::WindowHost&)> action);
  void close();

 private:
  std::mutex mu_;
  platform::WindowHost* window_;  // mu_: null once closed
};

// The restart action: on the window's thread, release the instance lock, start the new executable
// and, when it started, end the message loop (the exit path follows). When it fails the window stays
// and the lock stays released. Once the window is gone it does nothing: the new executable is already
// in place and runs at the next start.
std::function<void()> restartAction(std::shared_ptr<WindowCell> window, std::function<void()> releaseInstance,
                                    std::string exe,
                                    std::function<Error(const std::string&)> start = startUpdated);

}  // namespace klmr::app
