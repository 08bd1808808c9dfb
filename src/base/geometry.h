// Screen rectangles and sizes in pixels, as the window calls and the placement arithmetic share them.
#pragma once

#include <cstdint>

namespace klmr {

struct Rect {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;
  std::int64_t bottom = 0;

  std::int64_t width() const { return right - left; }
  std::int64_t height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct Size {
  std::int64_t w = 0;
  std::int64_t h = 0;
  bool operator==(const Size&) const = default;
};

}  // namespace klmr
