#include "platform/game_windows.h"

namespace klmr::platform {

// The Linux build runs no Flash projector whose windows the launcher could reach, so there is nothing
// to list and nothing to title.

std::vector<WindowHandle> processWindows(int) { return {}; }

std::string windowText(WindowHandle) { return {}; }

void setWindowText(WindowHandle, const std::string&) {}

IconHandle launcherIcon() { return 0; }

void setWindowIcon(WindowHandle, IconHandle) {}

}  // namespace klmr::platform
