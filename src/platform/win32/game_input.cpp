#include "platform/game_input.h"

#include <windows.h>

#include <chrono>

namespace klmr::platform {

const Error errPickCancelled = Error::New("pick cancelled");

namespace {

using namespace std::chrono_literals;

constexpr int kMaxChildDepth = 8;
constexpr auto kPickPoll = 15ms;

HWND toHWND(WindowHandle w) { return reinterpret_cast<HWND>(w); }

// Windows 10 1607 and later; looked up at run time since older systems lack them (and the SDK level
// this is built for does not declare them).
using DpiContext = HANDLE;
using GetWindowDpiFn = DpiContext(WINAPI*)(HWND);
using SetThreadDpiFn = DpiContext(WINAPI*)(DpiContext);

struct DpiFunctions {
  GetWindowDpiFn getWindow = nullptr;
  SetThreadDpiFn setThread = nullptr;
};

template <class F>
F user32Function(const char* name) {
  const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(user32, name)));
}

const DpiFunctions& dpiFunctions() {
  static const DpiFunctions f{user32Function<GetWindowDpiFn>("GetWindowDpiAwarenessContext"),
                              user32Function<SetThreadDpiFn>("SetThreadDpiAwarenessContext")};
  return f;
}

// Runs `work` on this thread with the thread's DPI awareness set to the window's, so sizes, cursor
// positions and child lookups are in the game window's own pixels whatever the launcher's awareness.
template <class Work>
auto onWindowThread(HWND window, Work&& work) {
  struct Restore {
    DpiContext previous = nullptr;
    ~Restore() {
      if (previous != nullptr) dpiFunctions().setThread(previous);
    }
  } restore;
  const DpiFunctions& f = dpiFunctions();
  if (f.getWindow != nullptr && f.setThread != nullptr) {
    if (DpiContext ctx = f.getWindow(window); ctx != nullptr) restore.previous = f.setThread(ctx);
  }
  return work();
}

std::pair<std::int64_t, std::int64_t> clientSizeOf(HWND window) {
  RECT r{};
  if (!::GetClientRect(window, &r)) return {0, 0};
  return {r.right - r.left, r.bottom - r.top};
}

bool keyIsDown(int vk) { return (static_cast<unsigned short>(::GetAsyncKeyState(vk)) & 0x8000) != 0; }

std::optional<ClientPixel> cursorIn(HWND window) {
  POINT p{};
  if (!::GetCursorPos(&p)) return std::nullopt;
  const HWND under = ::WindowFromPoint(p);
  if (under == nullptr) return std::nullopt;
  // The mouse must be over the game window itself, not over a window covering it.
  if (::GetAncestor(under, GA_ROOT) != window) return std::nullopt;
  if (!::ScreenToClient(window, &p)) return std::nullopt;
  const auto [w, h] = clientSizeOf(window);
  if (w <= 0 || h <= 0 || p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) return std::nullopt;
  return ClientPixel{p.x, p.y, w, h};
}

}  // namespace

bool gameInputAvailable() { return true; }

std::pair<std::int64_t, std::int64_t> clientSize(WindowHandle window) { return clientSizeOf(toHWND(window)); }

bool postClick(WindowHandle handle, const PlaceFn& place) {
  const HWND window = toHWND(handle);
  if (!::IsWindow(window) || ::IsIconic(window)) return false;
  return onWindowThread(window, [&] {
    const auto [w, h] = clientSizeOf(window);
    const auto at = place(w, h);
    if (!at) return false;
    HWND target = window;
    POINT point{static_cast<LONG>(at->first), static_cast<LONG>(at->second)};
    for (int depth = 0; depth < kMaxChildDepth; ++depth) {
      const HWND child = ::ChildWindowFromPointEx(target, point, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
      if (child == nullptr || child == target) break;
      ::MapWindowPoints(target, child, &point, 1);
      target = child;
    }
    const auto lparam = static_cast<LPARAM>((static_cast<DWORD>(point.y & 0xFFFF) << 16) |
                                            static_cast<DWORD>(point.x & 0xFFFF));
    ::PostMessageW(target, WM_MOUSEMOVE, 0, lparam);
    ::PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, lparam);
    return ::PostMessageW(target, WM_LBUTTONUP, 0, lparam) != FALSE;
  });
}

std::optional<ClientPixel> cursorPixel(WindowHandle handle) {
  const HWND window = toHWND(handle);
  return onWindowThread(window, [&] { return cursorIn(window); });
}

Result<ClientPixel> pickPixel(const Context& ctx, WindowHandle handle) {
  const HWND window = toHWND(handle);
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  (void)::SetForegroundWindow(window);
  return onWindowThread(window, [&]() -> Result<ClientPixel> {
    bool previous = keyIsDown(VK_LBUTTON);  // a button already held does not count
    while (ctx.sleep(kPickPoll)) {
      if (keyIsDown(VK_ESCAPE)) return errPickCancelled;
      const bool down = keyIsDown(VK_LBUTTON);
      if (down && !previous) {
        // A press outside the client area, or over a window covering it, is ignored.
        if (auto p = cursorIn(window)) return *p;
      }
      previous = down;
    }
    return ctx.err();
  });
}

bool keyDown(int vk) { return keyIsDown(vk); }

std::int64_t foregroundPID() {
  const HWND window = ::GetForegroundWindow();
  if (window == nullptr) return 0;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  return pid;
}

}  // namespace klmr::platform
