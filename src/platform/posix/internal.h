// Helpers shared by the Linux platform files.
#pragma once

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

// The private runtime folder of this user (created on demand, owner only).
std::string runtimeDir();

// The forwarding page below, and its "file://" address (percent-encoded).
std::string forwardPagePath();
std::string fileURL(const std::string& path);

// Writes a small page into the runtime folder that forwards the browser to `url`, and returns its
// "file://" address. The page address carries the access key; handing the browser this file instead
// keeps the key out of every process's arguments, which any local user can read.
Result<std::string> writeForwardPage(const std::string& url);

}  // namespace klmr::platform::posix
