// The part of the message boxes both platforms share: the hook that lets tests answer instead of a user.
#include "platform/dialogs.h"

#include <mutex>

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
  return nativeMessageBox(caption, text, flags);
}

}  // namespace klmr::platform
