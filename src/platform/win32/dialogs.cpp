#include "platform/dialogs.h"

#include <windows.h>

#include <mutex>

#include "platform/win32/internal.h"

namespace klmr::platform {

namespace {
std::mutex hookMu;
MessageBoxHook hook;
}  // namespace

void setMessageBoxHook(MessageBoxHook answer) {
  std::lock_guard lock(hookMu);
  hook = std::move(answer);
}

int showMessageBox(const std::string& caption, const std::string& text, unsigned flags) {
  MessageBoxHook answer;
  {
    std::lock_guard lock(hookMu);
    answer = hook;
  }
  if (answer) return answer(caption, text, flags);
  return ::MessageBoxW(nullptr, win32::toWide(text).c_str(), win32::toWide(caption).c_str(), flags);
}

}  // namespace klmr::platform
