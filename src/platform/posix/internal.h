// Helpers shared by the Linux platform files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace klmr::platform::posix {

// "<op> <path>: <system message>", the shape of every file-system error.
Error pathError(std::string_view op, std::string_view path, int errnum);

// Starts a program found through PATH with the given arguments and does not wait for it; the child
// is reaped in the background so it never lingers as a zombie.
Error spawnDetached(const std::vector<std::string>& argv);

// The private runtime folder of this user (created on demand, owner only).
std::string runtimeDir();

}  // namespace klmr::platform::posix
