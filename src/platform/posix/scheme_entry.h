// The desktop entry that makes this launcher the handler of "klmr:" links (Linux).
#pragma once

#include <string>

namespace klmr::platform::posix {

inline constexpr const char* kSchemeEntryName = "kalmirova-klmr.desktop";

// "$XDG_DATA_HOME/applications", else "~/.local/share/applications".
std::string applicationsDir();

// The entry's whole text; `exePath` is quoted as the desktop-entry format asks, so blanks, quotes,
// dollars, percents and backslashes in the path reach the launcher unchanged.
std::string schemeDesktopEntry(const std::string& exePath);

}  // namespace klmr::platform::posix
