#include "platform/instance.h"

#include <windows.h>

#include "platform/files.h"
#include "platform/win32/forward_page.h"
#include "platform/win32/internal.h"

namespace klmr::platform {

InstanceAcquire acquireInstance() {
  // Opened without taking ownership: the mutex only marks that a launcher of this session runs.
  const HANDLE h = ::CreateMutexW(nullptr, FALSE, L"Local\\KalmirovaLauncher");
  if (h != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(h);
    return {0, false};
  }
  // A mutex that cannot be created at all must not keep the launcher from starting.
  return {reinterpret_cast<InstanceHandle>(h), true};
}

void closeInstance(InstanceHandle handle) {
  if (handle != 0) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

void focusExisting() {
  // Class and title are those the launcher's window host gives its window.
  const HWND wnd = ::FindWindowW(L"webview", win32::toWide("Kalmirô").c_str());
  if (wnd == nullptr) {
    // A launcher in browser mode has no window: its page opens again, through its forwarding page.
    auto folder = win32::forwardPageFolder();
    if (folder.ok() && fileExists(*folder + "\\page.html")) (void)win32::openPage(*folder + "\\page.html");
    return;
  }
  ::ShowWindow(wnd, ::IsIconic(wnd) ? SW_RESTORE : SW_SHOW);
  ::SetForegroundWindow(wnd);
}

// The running launcher is found by its window, or in browser mode by the forwarding page it writes.
void announceInstance(const std::string&) {}

}  // namespace klmr::platform
