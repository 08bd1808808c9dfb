#include "platform/dialogs.h"

#include <iostream>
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
  // Without a desktop dialog the text goes to stderr; a question counts as "cancel".
  std::cerr << caption << ": " << text << std::endl;
  return (flags & 0x0f) == 0 ? kAnswerOK : kAnswerCancel;
}

}  // namespace klmr::platform
