#include <windows.h>

#include "platform/dialogs.h"
#include "platform/win32/internal.h"

namespace klmr::platform {

int nativeMessageBox(const std::string& caption, const std::string& text, unsigned flags) {
  return ::MessageBoxW(nullptr, win32::toWide(text).c_str(), win32::toWide(caption).c_str(), flags);
}

}  // namespace klmr::platform
