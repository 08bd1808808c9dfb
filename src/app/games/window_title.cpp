#include "app/games/window_title.h"

namespace klmr::app {

void applyTitle(platform::WindowHandle window, const std::string& title, platform::IconHandle icon) {
  if (platform::windowText(window) != title) platform::setWindowText(window, title);
  if (icon != 0) platform::setWindowIcon(window, icon);
}

void retitle(std::int64_t pid, const std::string& title, const Context& done) {
  if (title.empty()) return;
  const platform::IconHandle icon = platform::launcherIcon();
  const auto deadline = done.now() + kRetitleFor;
  auto next = done.now() + kRetitleTick;
  while (done.now() < deadline) {
    if (!done.sleep(next - done.now())) return;
    next += kRetitleTick;
    for (auto w : platform::processWindows(static_cast<int>(pid))) applyTitle(w, title, icon);
  }
}

}  // namespace klmr::app
