#include "app/shell/window.h"

#include <mutex>

#include "app/app.h"
#include "platform/window_place.h"

namespace klmr::app {

namespace {

std::optional<Rect> primaryWork() {
  return platform::monitorWork(Rect{0, 0, 1, 1}, platform::kMonitorPrimary);
}

}  // namespace

double screenScale() {
  return screenScaleFor(platform::screenDPI(), primaryWork(), platform::outerSize(kReferenceClient));
}

Size minimumSize(double scale) {
  return platform::outerSize(scaledClient(kMinimumClient, scale));
}

WindowPlace defaultPlace(double scale) {
  return defaultPlaceFor(platform::outerSize(scaledClient(kReferenceClient, scale)), primaryWork());
}

Size workspaceOffset() {
  const auto work = primaryWork();
  return work ? Size{work->left, work->top} : Size{};
}

void restoreWindow(void* window, const WindowPlace& place, std::int64_t minW, std::int64_t minH) {
  WindowPlace p = place;
  if (auto work = platform::monitorWork(Rect{p.x, p.y, p.x + p.w, p.y + p.h}, platform::kMonitorNearest)) {
    p = Fit(p, *work, minW, minH);
  }
  platform::setPlacement(window, toSystemPlacement(p, workspaceOffset()));
}

std::optional<WindowPlace> captureWindow(void* window) {
  const auto sp = platform::getPlacement(window);
  if (!sp) return std::nullopt;
  const WindowPlace p = fromSystemPlacement(*sp, workspaceOffset());
  if (!p.Valid()) return std::nullopt;
  return p;
}

void saveWindow(App& app, const WindowPlace& place) {
  std::lock_guard lock(app.mu);
  Settings copy = app.settings;
  copy.window = place;
  if (!SaveSettings(app.dataDir, copy)) app.settings = copy;
}

}  // namespace klmr::app
