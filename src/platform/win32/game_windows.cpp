#include "platform/game_windows.h"

#include <windows.h>

#include <mutex>

#include "platform/win32/internal.h"

namespace klmr::platform {

namespace {

// EnumWindows hands its callback no state of ours beyond one integer, so the target and the findings
// live here, and the lock makes it one enumeration at a time across all title workers.
struct Enumeration {
  std::mutex mu;
  DWORD target = 0;         // guarded by mu
  std::vector<HWND> found;  // guarded by mu
};

Enumeration& enumeration() {
  static Enumeration e;
  return e;
}

BOOL CALLBACK collect(HWND window, LPARAM) {
  Enumeration& e = enumeration();
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  // Owned windows are the projector's dialogs; they keep their own titles.
  if (pid == e.target && ::IsWindowVisible(window) && ::GetWindow(window, GW_OWNER) == nullptr) {
    e.found.push_back(window);
  }
  return TRUE;
}

HWND toHWND(WindowHandle w) { return reinterpret_cast<HWND>(w); }

}  // namespace

std::vector<WindowHandle> processWindows(int pid) {
  Enumeration& e = enumeration();
  std::vector<HWND> found;
  {
    std::lock_guard lock(e.mu);
    e.target = static_cast<DWORD>(pid);
    e.found.clear();
    ::EnumWindows(collect, 0);
    found.swap(e.found);
  }
  std::vector<WindowHandle> out;
  out.reserve(found.size());
  for (HWND w : found) out.push_back(reinterpret_cast<WindowHandle>(w));
  return out;
}

std::string windowText(WindowHandle window) {
  wchar_t buf[256];
  const int n = ::GetWindowTextW(toHWND(window), buf, 256);
  if (n <= 0) return {};
  return win32::toUTF8(std::wstring_view(buf, static_cast<std::size_t>(n)));
}

void setWindowText(WindowHandle window, const std::string& title) {
  ::SetWindowTextW(toHWND(window), win32::toWide(title).c_str());
}

IconHandle launcherIcon() {
  const HMODULE self = ::GetModuleHandleW(nullptr);
  if (self == nullptr) return 0;
  return reinterpret_cast<IconHandle>(::LoadIconW(self, MAKEINTRESOURCEW(1)));
}

void setWindowIcon(WindowHandle window, IconHandle icon) {
  const auto lparam = static_cast<LPARAM>(icon);
  ::SendMessageW(toHWND(window), WM_SETICON, ICON_SMALL, lparam);
  ::SendMessageW(toHWND(window), WM_SETICON, ICON_BIG, lparam);
}

}  // namespace klmr::platform
