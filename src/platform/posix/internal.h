// Helpers shared by the Linux platform files.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/result.h"

namespace klmr::platform::posix {

// "<op> <path>: <system message>", the shape of every file-system error.
Error pathError(std::string_view op, std::string_view path, int errnum);

// Starts a program found through PATH with the given arguments and does not wait for it; the child
// is reaped in the background so it never lingers as a zombie.
Error spawnDetached(const std::vector<std::string>& argv);
// Starts a program like spawnDetached and waits up to `wait` for it: when it exits with a failure in
// that time, the error says so. One still running then counts as started (a browser that stays in the
// foreground); it is reaped in the background.
Error spawnWatched(const std::vector<std::string>& argv, std::chrono::milliseconds wait);
// The user's browser opening `target`: "$BROWSER" when set, else xdg-open.
std::vector<std::string> browserCommand(const std::string& target);

// The private runtime folder of this user: "kalmirova" in XDG_RUNTIME_DIR, or without that variable in
// "kalmirova-<uid>" under TMPDIR or /tmp. Created on demand for the owner only; an error when a folder
// on the way is a link, is not this user's, or is open to others (another local user could then hold
// the lock or plant the page address).
Result<std::string> runtimeDir();

// The forwarding page below ("" when the runtime folder is not private), and its "file://" address
// (percent-encoded).
std::string forwardPagePath();
std::string fileURL(const std::string& path);

// Writes a small page into the runtime folder that forwards the browser to `url`, and returns its
// "file://" address. The page address carries the access key; handing the browser this file instead
// keeps the key out of every process's arguments, which any local user can read.
Result<std::string> writeForwardPage(const std::string& url);

}  // namespace klmr::platform::posix
