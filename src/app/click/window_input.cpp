#include "app/click/window_input.h"

#include "platform/game_input.h"

namespace klmr::app {

const Error errPickCancelled = Error::New("Đã huỷ chọn điểm");
const Error errPickTimeout = Error::New("Hết thời gian chọn điểm, hãy bấm 🎯 Thêm điểm lại");

std::optional<WindowHandle> chooseGameWindow(
    const std::vector<std::pair<WindowHandle, std::pair<std::int64_t, std::int64_t>>>& windows) {
  std::optional<WindowHandle> best;
  std::int64_t bestArea = 0;
  for (const auto& [w, size] : windows) {
    const std::int64_t area = size.first * size.second;
    if (size.first > 0 && size.second > 0 && area > bestArea) {
      best = w;
      bestArea = area;
    }
  }
  return best;
}

namespace {

std::optional<ClickStep> stepOf(const platform::ClientPixel& p) {
  return StepFromClient(p.x, p.y, p.width, p.height);
}

class SystemClick final : public ClickWin {
 public:
  bool click(WindowHandle window, const ClickStep& step) override {
    return platform::postClick(window, [&step](std::int64_t w, std::int64_t h) {
      std::optional<std::pair<std::int64_t, std::int64_t>> at;
      if (auto p = ClickPoint(step, w, h)) at.emplace(p->x, p->y);
      return at;
    });
  }

  std::optional<ClickStep> cursorStep(WindowHandle window) override {
    auto p = platform::cursorPixel(window);
    return p ? stepOf(*p) : std::nullopt;
  }

  std::int64_t foregroundPID() override { return platform::foregroundPID(); }

  bool keyDown(int vk) override { return platform::keyDown(vk); }

  Result<ClickStep> pick(const Context& ctx, WindowHandle window) override {
    for (;;) {
      auto p = platform::pickPixel(ctx, window);
      if (!p.ok()) return Is(p.error(), platform::errPickCancelled) ? errPickCancelled : errPickTimeout;
      // The pixel comes from the window's client area, so it always converts; guard anyway.
      if (auto step = stepOf(*p)) return *step;
    }
  }

  std::optional<WindowHandle> window(std::int64_t pid) override {
    std::vector<std::pair<WindowHandle, std::pair<std::int64_t, std::int64_t>>> sized;
    for (WindowHandle w : platform::processWindows(static_cast<int>(pid))) sized.emplace_back(w, platform::clientSize(w));
    return chooseGameWindow(sized);
  }

  bool available() const override { return platform::gameInputAvailable(); }
};

}  // namespace

std::shared_ptr<ClickWin> win32Click() { return std::make_shared<SystemClick>(); }

}  // namespace klmr::app
