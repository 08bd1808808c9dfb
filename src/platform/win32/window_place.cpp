#include "platform/window_place.h"

#include <windows.h>

#include <map>
#include <mutex>

namespace klmr::platform {

namespace {

constexpr DWORD kFrameStyle = WS_OVERLAPPEDWINDOW;

RECT toRECT(const Rect& r) {
  return {static_cast<LONG>(r.left), static_cast<LONG>(r.top), static_cast<LONG>(r.right),
          static_cast<LONG>(r.bottom)};
}

Rect fromRECT(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

// The close actions of hooked windows and the procedures they replaced. Only the window's thread
// touches an entry, but several windows may be hooked from different threads.
struct CloseHook {
  WNDPROC previous = nullptr;
  std::function<void()> action;
};
std::mutex hooksMu;
std::map<HWND, CloseHook> hooks;

LRESULT CALLBACK closeHookProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC previous = nullptr;
  std::function<void()> action;
  {
    std::lock_guard lock(hooksMu);
    auto it = hooks.find(wnd);
    if (it == hooks.end()) return ::DefWindowProcW(wnd, msg, wp, lp);
    previous = it->second.previous;
    if (msg == WM_CLOSE) action = it->second.action;
    if (msg == WM_NCDESTROY) hooks.erase(it);  // the handle may be reused by another window
  }
  if (action) action();
  return ::CallWindowProcW(previous, wnd, msg, wp, lp);
}

}  // namespace

Size outerSize(Size client) {
  RECT r{0, 0, static_cast<LONG>(client.w), static_cast<LONG>(client.h)};
  ::AdjustWindowRect(&r, kFrameStyle, FALSE);
  return {r.right - r.left, r.bottom - r.top};
}

std::optional<Rect> monitorWork(const Rect& r, unsigned flag) {
  const RECT rc = toRECT(r);
  const HMONITOR mon = ::MonitorFromRect(&rc, flag);
  if (mon == nullptr) return std::nullopt;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!::GetMonitorInfoW(mon, &info)) return std::nullopt;
  return fromRECT(info.rcWork);
}

std::optional<int> screenDPI() {
  const HDC dc = ::GetDC(nullptr);
  if (dc == nullptr) return std::nullopt;
  const int dpi = ::GetDeviceCaps(dc, LOGPIXELSX);
  ::ReleaseDC(nullptr, dc);
  return dpi;
}

std::optional<SystemPlacement> getPlacement(void* window) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (!::GetWindowPlacement(static_cast<HWND>(window), &wp)) return std::nullopt;
  return SystemPlacement{wp.flags, wp.showCmd, fromRECT(wp.rcNormalPosition)};
}

void setPlacement(void* window, const SystemPlacement& placement) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  wp.flags = placement.flags;
  wp.showCmd = placement.showCmd;
  wp.rcNormalPosition = toRECT(placement.normal);
  const HWND wnd = static_cast<HWND>(window);
  ::SetWindowPlacement(wnd, &wp);
  // Wine takes the normal rectangle but leaves a shown window unmaximised; Windows is already there.
  if (placement.showCmd == SW_SHOWMAXIMIZED && ::IsWindow(wnd) && !::IsZoomed(wnd)) {
    ::ShowWindow(wnd, SW_SHOWMAXIMIZED);
  }
}

void onClose(void* window, std::function<void()> action) {
  const HWND wnd = static_cast<HWND>(window);
  std::lock_guard lock(hooksMu);
  auto& hook = hooks[wnd];
  hook.action = std::move(action);
  if (hook.previous == nullptr) {
    hook.previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&closeHookProc)));
    if (hook.previous == nullptr) hooks.erase(wnd);  // no such window
  }
}

}  // namespace klmr::platform
