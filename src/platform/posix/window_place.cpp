#include "platform/window_place.h"

namespace klmr::platform {

// The browser owns its window: no frame to add, no screen to read, nothing to move.

Size outerSize(Size client) {
  return client;
}

std::optional<Rect> monitorWork(const Rect&, unsigned) {
  return std::nullopt;
}

std::optional<int> screenDPI() {
  return std::nullopt;
}

std::optional<SystemPlacement> getPlacement(void*) {
  return std::nullopt;
}

void setPlacement(void*, const SystemPlacement&) {}

void onClose(void*, std::function<void()>) {}

}  // namespace klmr::platform
