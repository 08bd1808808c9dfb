// The top-level windows of a game process: listing them, reading and setting their titles and giving
// them the launcher's icon. Windows: user32. Linux: no game windows are visible to the launcher (the
// list is empty), so titling does nothing there.
//
// Thread-safety: any thread; listing is serialised inside (one enumeration at a time).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace klmr::platform {

using WindowHandle = std::uintptr_t;
using IconHandle = std::uintptr_t;  // 0: none

// Visible top-level windows of the process that have no owner window.
std::vector<WindowHandle> processWindows(int pid);
// The title (at most 255 UTF-16 units are read).
std::string windowText(WindowHandle window);
void setWindowText(WindowHandle window, const std::string& title);
// The launcher executable's icon resource 1, or 0.
IconHandle launcherIcon();
// Sends the icon as both the small and the big window icon.
void setWindowIcon(WindowHandle window, IconHandle icon);

}  // namespace klmr::platform
