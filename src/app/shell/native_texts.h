// Texts and message boxes shown outside the page, in the settings' language ("en" English, else
// Vietnamese).
#pragma once

#include <string>

#include "base/error.h"

namespace klmr::app {

std::string nativeTitle(const std::string& lang);
// A box without owner window, captioned with nativeTitle; blocks until closed, returns the button.
int messageBox(const std::string& lang, const std::string& text, unsigned flags);
// "" without error; the error's own (Vietnamese) text unless the language is "en"; in English a fixed text
// chosen by the whole message.
std::string nativeError(const std::string& lang, const Error& err);
// The outcome of importing a share link from the command line.
std::string nativeShareResult(const std::string& lang, const std::string& username, const Error& err);

// The text of the fallback shown when the page cannot be displayed.
std::string nativeWebViewMessage(const std::string& lang);

}  // namespace klmr::app
