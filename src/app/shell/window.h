// The launcher window's place on screen: scale, minimum and default size, applying a remembered place,
// capturing it when the window closes, and keeping it in the settings.
//
// Thread-safety: everything but saveWindow runs on the window's thread; saveWindow takes app.mu.
#pragma once

#include <optional>

#include "core/settings.h"
#include "core/window.h"

namespace klmr::app {

struct App;

// The DPI scale, limited so that the default window fits the primary monitor's work area; at least 1.
double screenScale();
// The smallest outer size the user may give the window at this scale.
Size minimumSize(double scale);
// The default window at this scale, centred on the primary monitor's work area.
WindowPlace defaultPlace(double scale);
// Top-left corner of the primary work area in screen coordinates; (0, 0) when unknown.
Size workspaceOffset();

// Brings the placement onto the nearest monitor (at least minW x minH where it fits) and applies it.
void restoreWindow(void* window, const WindowPlace& place, std::int64_t minW, std::int64_t minH);
// The window's normal rectangle and whether it is (or will restore to) maximised; nullopt when the
// window cannot be read or the placement is not a valid one.
std::optional<WindowPlace> captureWindow(void* window);
// Stores the placement in the settings file; on failure the settings stay as they were.
void saveWindow(App& app, const WindowPlace& place);

}  // namespace klmr::app
