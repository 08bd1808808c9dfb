// UTF-8 text helpers shared by the rules that count characters or trim Unicode white space.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace klmr {

// One decoded character: its code point and where its bytes lie. A byte that is not valid UTF-8 counts
// as one character of its own (code point U+FFFD), so no input is lost or misread.
struct Rune {
  char32_t cp;
  std::size_t pos;
  std::size_t len;
};

std::vector<Rune> decodeRunes(std::string_view s);
std::size_t runeCount(std::string_view s);
bool isUnicodeSpace(char32_t cp);

// White space at both ends removed (Unicode white space).
std::string trimSpace(std::string_view s);
// The pieces between runs of Unicode white space.
std::vector<std::string> fields(std::string_view s);
std::string asciiLower(std::string_view s);
// Lower case for the scripts player names are written in: Latin (Vietnamese included), Greek and
// Cyrillic; other characters stay as they are.
std::string unicodeLower(std::string_view s);
// The UTF-8 bytes of one code point.
std::string encodeRune(char32_t cp);
// The text in double quotes with special characters escaped (as a Go-style %q would).
std::string quote(std::string_view s);

}  // namespace klmr
