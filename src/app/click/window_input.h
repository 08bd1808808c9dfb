// The clicker's only way to the desktop: find a game process's window, click a stored point in it,
// read the mouse as a point, let the player pick a point, read keys, find the foreground process.
// `win32Click` is the system's; tests give the clicker one of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "core/autoclick.h"
#include "platform/game_windows.h"

namespace klmr::app {

using platform::WindowHandle;

inline constexpr int kVkF7 = 118;
inline constexpr int kVkF8 = 119;

class ClickWin {
 public:
  virtual ~ClickWin() = default;
  // The click was posted.
  virtual bool click(WindowHandle window, const ClickStep& step) = 0;
  // The mouse position as a point, when it is inside the window's client area.
  virtual std::optional<ClickStep> cursorStep(WindowHandle window) = 0;
  // 0 when there is no foreground window.
  virtual std::int64_t foregroundPID() = 0;
  virtual bool keyDown(int vk) = 0;
  // The point the player clicked; "Đã huỷ chọn điểm" on Esc, the time-out message when `ctx` ends.
  virtual Result<ClickStep> pick(const Context& ctx, WindowHandle window) = 0;
  virtual std::optional<WindowHandle> window(std::int64_t pid) = 0;
  // Whether this system lets the launcher drive game windows at all.
  virtual bool available() const { return true; }
};

extern const Error errPickCancelled;  // "Đã huỷ chọn điểm"
extern const Error errPickTimeout;    // "Hết thời gian chọn điểm, hãy bấm 🎯 Thêm điểm lại"

// The game window among a process's windows (with their client sizes, in enumeration order): the
// first with the largest positive area.
std::optional<WindowHandle> chooseGameWindow(
    const std::vector<std::pair<WindowHandle, std::pair<std::int64_t, std::int64_t>>>& windows);

// The system's game-window input.
std::shared_ptr<ClickWin> win32Click();

}  // namespace klmr::app
