#include <iostream>

#include "platform/dialogs.h"

namespace klmr::platform {

// Without a desktop dialog the text goes to stderr; a question counts as "cancel".
int nativeMessageBox(const std::string& caption, const std::string& text, unsigned flags) {
  std::cerr << caption << ": " << text << std::endl;
  return (flags & 0x0f) == 0 ? kAnswerOK : kAnswerCancel;
}

}  // namespace klmr::platform
