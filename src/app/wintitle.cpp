#include "app/wintitle.h"

namespace klmr::app {

void applyTitle(platform::WindowHandle window, const std::string& title, platform::IconHandle icon) {
  if (platform::windowText(window) != title) platform::setWindowText(window, title);
  if (icon != 0) platform::setWindowIcon(window, icon);
}

void retitle(std::int64_t pid, const std::string& title, const Context& done) {
  if (title.empty()) return;
  const platform::IconHandle icon = platform::launcherIcon();
  const auto deadline = Context::Clock::now() + kRetitleFor;
  auto next = Context::Clock::now() + kRetitleTick;
  while (Context::Clock::now() < deadline) {
    if (!done.sleep(next - Context::Clock::now())) return;
    next += kRetitleTick;
    for (auto w : platform::processWindows(static_cast<int>(pid))) applyTitle(w, title, icon);
  }
}

}  // namespace klmr::app
