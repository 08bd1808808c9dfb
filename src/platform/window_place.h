// The system calls behind the launcher window's placement. Windows: user32 and gdi32 at the system
// DPI (the process is system-DPI aware). Linux: the page lives in a browser, so there is no screen
// information and no window; every reading is absent and every change does nothing.
//
// Thread-safety: call on the window's thread.
#pragma once

#include <functional>
#include <optional>

#include "base/geometry.h"

namespace klmr::platform {

// The system's placement record as read from and given to the window: the normal (restored) rectangle
// in workspace coordinates, relative to the primary monitor's work area.
struct SystemPlacement {
  unsigned flags = 0;
  unsigned showCmd = 0;
  Rect normal;
  bool operator==(const SystemPlacement&) const = default;
};

inline constexpr unsigned kShowNormal = 1;
inline constexpr unsigned kShowMinimized = 2;
inline constexpr unsigned kShowMaximized = 3;
inline constexpr unsigned kRestoreToMaximized = 2;  // placement flag WPF_RESTORETOMAXIMIZED

// The outer size of a window of the given client size with the launcher's frame (overlapped, no menu).
Size outerSize(Size client);

inline constexpr unsigned kMonitorPrimary = 1;  // MONITOR_DEFAULTTOPRIMARY
inline constexpr unsigned kMonitorNearest = 2;  // MONITOR_DEFAULTTONEAREST

// The work area of the monitor chosen for the rectangle; nullopt without monitor information.
std::optional<Rect> monitorWork(const Rect& r, unsigned flag);

// The screen's dots per inch (LOGPIXELSX); nullopt without a device context.
std::optional<int> screenDPI();

// The window's placement record; nullopt when it cannot be read (no such window).
std::optional<SystemPlacement> getPlacement(void* window);
// Applies the record (the window is shown as its show command says). Failures are ignored.
void setPlacement(void* window, const SystemPlacement& placement);

// Runs `action` when the window is asked to close, before the window's own procedure handles it.
void onClose(void* window, std::function<void()> action);

}  // namespace klmr::platform
