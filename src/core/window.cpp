#include "core/window.h"

#include <algorithm>

namespace klmr {

double screenScaleFor(std::optional<int> dpi, const std::optional<Rect>& primaryWork, Size referenceOuter) {
  double scale = 1.0;
  if (dpi && *dpi > 96) scale = *dpi / 96.0;
  if (primaryWork && referenceOuter.w > 0 && referenceOuter.h > 0) {
    scale =
        std::min({scale, static_cast<double>(primaryWork->width()) / static_cast<double>(referenceOuter.w),
                  static_cast<double>(primaryWork->height()) / static_cast<double>(referenceOuter.h)});
  }
  return std::max(scale, 1.0);
}

Size scaledClient(Size client, double scale) {
  return {static_cast<std::int64_t>(static_cast<double>(client.w) * scale),
          static_cast<std::int64_t>(static_cast<double>(client.h) * scale)};
}

WindowPlace defaultPlaceFor(Size outer, const std::optional<Rect>& primaryWork) {
  WindowPlace p{0, 0, outer.w, outer.h, false};
  if (primaryWork) {
    p.x = (primaryWork->width() - outer.w) / 2 + primaryWork->left;
    p.y = (primaryWork->height() - outer.h) / 2 + primaryWork->top;
  }
  return p;
}

void clampSide(std::int64_t& pos, std::int64_t& size, std::int64_t lo, std::int64_t hi,
               std::int64_t minSize) {
  size = std::min(std::max(size, minSize), hi - lo);
  if (pos + size > hi) pos = hi - size;
  if (pos < lo) pos = lo;
}

WindowPlace Fit(WindowPlace p, const Rect& work, std::int64_t minW, std::int64_t minH) {
  if (work.width() <= 0 || work.height() <= 0) return p;
  clampSide(p.x, p.w, work.left, work.right, minW);
  clampSide(p.y, p.h, work.top, work.bottom, minH);
  return p;
}

SystemPlacement toSystemPlacement(const WindowPlace& p, Size offset) {
  return {0, p.max ? kShowMaximized : kShowNormal,
          Rect{p.x - offset.w, p.y - offset.h, p.x + p.w - offset.w, p.y + p.h - offset.h}};
}

WindowPlace fromSystemPlacement(const SystemPlacement& sp, Size offset) {
  const bool max =
      sp.showCmd == kShowMaximized || (sp.showCmd == kShowMinimized && (sp.flags & kRestoreToMaximized) != 0);
  return {offset.w + sp.normal.left, offset.h + sp.normal.top, sp.normal.width(), sp.normal.height(), max};
}

}  // namespace klmr
