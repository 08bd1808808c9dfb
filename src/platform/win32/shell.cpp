#include "platform/shell.h"

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "platform/win32/internal.h"

namespace klmr::platform {

namespace {

// ShellExecuteW's own failure codes, as the Win32 errors they stand for.
DWORD fromShellCode(INT_PTR code) {
  switch (code) {
    case 0:
    case SE_ERR_OOM:
      return ERROR_OUTOFMEMORY;
    case SE_ERR_SHARE:
      return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
      return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND:
      return ERROR_DLL_NOT_FOUND;
    default:  // the rest (file or path not found, access denied, ...) already are Win32 codes
      return static_cast<DWORD>(code);
  }
}

Error shellOpen(const std::string& target) {
  ::SetLastError(ERROR_SUCCESS);
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", win32::toWide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return {};
  // The thread's last error is the more precise reason when the shell set one.
  DWORD code = ::GetLastError();
  if (code == ERROR_SUCCESS) code = fromShellCode(result);
  return win32::systemError("ShellExecute", code);
}

}  // namespace

Error openURL(const std::string& url) {
  return shellOpen(url);
}

// "open" on a folder shows it in Explorer.
Error openFolder(const std::string& folder) {
  return shellOpen(folder);
}

}  // namespace klmr::platform
