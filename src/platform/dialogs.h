// Native message boxes. Windows: MessageBoxW. Linux: the text on stderr and a programmable answer.
#pragma once

#include <functional>
#include <string>

namespace klmr::platform {

// MessageBoxW flags and results used by the launcher.
inline constexpr unsigned kBoxWarning = 48;          // OK, warning icon
inline constexpr unsigned kBoxInformation = 64;      // OK, information icon
inline constexpr unsigned kBoxYesNoCancelWarn = 51;  // Yes/No/Cancel, warning icon
inline constexpr int kAnswerOK = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// Shows a box without owner window and blocks until it is closed; returns the chosen button.
int showMessageBox(const std::string& caption, const std::string& text, unsigned flags);

// The platform's own box, without the hook (each platform's dialogs file).
int nativeMessageBox(const std::string& caption, const std::string& text, unsigned flags);

// Tests replace the user: every box goes to `answer` instead (empty restores the default).
using MessageBoxHook = std::function<int(const std::string& caption, const std::string& text, unsigned flags)>;
void setMessageBoxHook(MessageBoxHook answer);

}  // namespace klmr::platform
