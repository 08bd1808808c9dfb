// Where the launcher window opens: the scale for the screen's DPI, the default place, a remembered
// place brought onto a monitor's work area, and the translation to and from the system's placement
// record. Arithmetic only; the window calls live in the platform layer.
#pragma once

#include <cstdint>
#include <optional>

#include "base/geometry.h"
#include "core/settings.h"
#include "platform/window_place.h"

namespace klmr {

// The default window's client size, and the smallest client size the user may make it.
inline constexpr Size kReferenceClient{1000, 640};
inline constexpr Size kMinimumClient{960, 600};

using platform::kRestoreToMaximized;
using platform::kShowMaximized;
using platform::kShowMinimized;
using platform::kShowNormal;
using platform::SystemPlacement;

// The scale for the screen: the DPI scale (dots per inch / 96, at least 1; 1 without a reading), reduced
// so that a window of `referenceOuter` fits the primary work area when that is known; never below 1.
double screenScaleFor(std::optional<int> dpi, const std::optional<Rect>& primaryWork, Size referenceOuter);

// A client size scaled and truncated toward zero.
Size scaledClient(Size client, double scale);

// A window of outer size `outer`, centred on the primary work area when known, else at (0, 0).
WindowPlace defaultPlaceFor(Size outer, const std::optional<Rect>& primaryWork);

// One axis of Fit: the size grows to the minimum and shrinks to the bounds, then the position moves
// inside them (the left/top edge wins when it cannot fit).
void clampSide(std::int64_t& pos, std::int64_t& size, std::int64_t lo, std::int64_t hi, std::int64_t minSize);

// The placement moved and sized into the work area; an empty work area leaves it unchanged.
WindowPlace Fit(WindowPlace p, const Rect& work, std::int64_t minW, std::int64_t minH);

// Between the settings' placement (screen coordinates) and the system's (workspace coordinates);
// `offset` is the top-left corner of the primary work area.
SystemPlacement toSystemPlacement(const WindowPlace& p, Size offset);
WindowPlace fromSystemPlacement(const SystemPlacement& sp, Size offset);

}  // namespace klmr
