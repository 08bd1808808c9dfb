// The "klmr:" link handler: opening a share link starts the launcher with the link as its argument.
// Windows: HKEY_CURRENT_USER\Software\Classes\klmr. Linux: a desktop entry for x-scheme-handler/klmr in
// the user's applications folder ("XDG_DATA_HOME", else ~/.local/share), made the default handler with
// xdg-mime when it is installed.
#pragma once

#include <string>

#include "base/error.h"

namespace klmr::platform {

// The file name of the installed launcher; only a launcher of that name registers the handler.
#ifdef _WIN32
inline constexpr const char* kLauncherFileName = "Kalmirova.exe";
#else
inline constexpr const char* kLauncherFileName = "Kalmirova";
#endif

// Points the handler at `exe`. The command already registered is kept when it only differs in letter
// case. Returns the first failure; whatever was written before it stays.
Error registerScheme(const std::string& exe);

}  // namespace klmr::platform
