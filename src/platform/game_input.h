// Mouse and keyboard around a game window: posting a left click into it without moving the mouse,
// reading the mouse position over it, waiting for the player to click in it, reading keys and finding
// the process of the foreground window. Windows: user32, with all coordinates taken in the game
// window's own DPI awareness. Linux: the launcher cannot reach game windows; every call reports nothing.
//
// Thread-safety: any thread; only the calling thread's DPI awareness is changed, and restored.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "base/context.h"
#include "base/result.h"
#include "platform/game_windows.h"

namespace klmr::platform {

// A client-area pixel together with the client size it was measured in.
struct ClientPixel {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The player pressed Esc while a point was being picked.
extern const Error errPickCancelled;

// Whether game windows can be driven on this system at all.
bool gameInputAvailable();

// Client width and height; (0, 0) when they cannot be read.
std::pair<std::int64_t, std::int64_t> clientSize(WindowHandle window);

// Picks the pixel for a client size; nullopt when the point cannot be placed.
using PlaceFn = std::function<std::optional<std::pair<std::int64_t, std::int64_t>>(std::int64_t w, std::int64_t h)>;
// Posts mouse move, left down and left up to the deepest visible, enabled child window under the point.
// False, with nothing posted, for a closed or minimised window or a point that cannot be placed; false
// also when the last post failed.
bool postClick(WindowHandle window, const PlaceFn& place);

// The mouse position in the window's client area, when the mouse is over the window itself (not over
// a window covering it) and inside its client area.
std::optional<ClientPixel> cursorPixel(WindowHandle window);

// Restores and raises the window, then waits for a new left-button press over its client area.
// Fails with errPickCancelled on Esc, or with the context's error when it ends first.
Result<ClientPixel> pickPixel(const Context& ctx, WindowHandle window);

bool keyDown(int vk);
// 0 when there is no foreground window.
std::int64_t foregroundPID();

}  // namespace klmr::platform
