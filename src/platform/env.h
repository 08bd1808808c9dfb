// Process environment: variables, the executable's location, the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace klmr::platform {

// The value of an environment variable (UTF-8), or nullopt when it is not set.
std::optional<std::string> getEnv(const std::string& name);

// Full path of the running executable.
Result<std::string> executablePath();

// The user's roaming application-data folder: "APPDATA" on Windows. On Linux "APPDATA" when set,
// else "XDG_CONFIG_HOME", else "~/.config".
Result<std::string> appDataRoot();

// The command-line arguments after the program name, as UTF-8.
std::vector<std::string> commandLineArgs(int argc, char** argv);

// The operating system's name and version, for a support report ("Windows 10.0.19045", "Linux 6.1.0 x86_64").
std::string osVersion();

}  // namespace klmr::platform
