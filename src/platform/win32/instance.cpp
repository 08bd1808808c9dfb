#include "platform/instance.h"

#include <windows.h>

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
  if (wnd == nullptr) return;
  ::ShowWindow(wnd, ::IsIconic(wnd) ? SW_RESTORE : SW_SHOW);
  ::SetForegroundWindow(wnd);
}

// The running launcher is found by its window; there is nothing to publish.
void announceInstance(const std::string&) {}

}  // namespace klmr::platform
