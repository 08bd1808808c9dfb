#include "platform/game_input.h"

namespace klmr::platform {

const Error errPickCancelled = Error::New("pick cancelled");

bool gameInputAvailable() { return false; }

std::pair<std::int64_t, std::int64_t> clientSize(WindowHandle) { return {0, 0}; }

bool postClick(WindowHandle, const PlaceFn&) { return false; }

std::optional<ClientPixel> cursorPixel(WindowHandle) { return std::nullopt; }

Result<ClientPixel> pickPixel(const Context&, WindowHandle) { return Error::New("no game windows on this system"); }

bool keyDown(int) { return false; }

std::int64_t foregroundPID() { return 0; }

}  // namespace klmr::platform
