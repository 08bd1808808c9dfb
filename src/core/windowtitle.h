// Titles of game windows: the account's label, cleaned up, or its username.
#pragma once

#include <string>
#include <string_view>

namespace klmr {

inline constexpr std::size_t kMaxTitleChars = 32;

// Single blanks between words, at most 32 characters, no blank at either end.
std::string NormalizeTitle(std::string_view text);
// The normalised title, else the trimmed username, else "Kalmirô".
std::string WindowTitle(std::string_view title, std::string_view username);

}  // namespace klmr
