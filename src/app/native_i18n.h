// Texts and message boxes shown outside the page, in the settings' language ("en" English, else
// Vietnamese).
#pragma once

#include <string>

namespace klmr::app {

std::string nativeTitle(const std::string& lang);
// A box without owner window, captioned with nativeTitle; blocks until closed, returns the button.
int messageBox(const std::string& lang, const std::string& text, unsigned flags);
// The text of the fallback shown when the page cannot be displayed.
std::string nativeWebViewMessage(const std::string& lang);

}  // namespace klmr::app
