// The launcher side of the self-update: the run on the configuration worker after an announcement,
// and the restart into the new executable.
#pragma once

#include <functional>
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

// The restart action: on the window's thread, release the instance lock, start the new executable
// and, when it started, end the message loop (the exit path follows). When it fails the window stays
// and the lock stays released.
std::function<void()> restartAction(platform::WindowHost& window, std::function<void()> releaseInstance,
                                    std::string exe,
                                    std::function<Error(const std::string&)> start = startUpdated);

}  // namespace klmr::app
