#include "core/text.h"

#include <cstdio>

namespace klmr {

namespace {

// Length of the UTF-8 sequence at `s[i]` and its code point, or 0 when the bytes are not valid UTF-8.
std::size_t decodeOne(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::vector<Rune> decodeRunes(std::string_view s) {
  std::vector<Rune> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    std::size_t len = decodeOne(s, i, cp);
    if (len == 0) {
      cp = 0xFFFD;
      len = 1;
    }
    out.push_back({cp, i, len});
    i += len;
  }
  return out;
}

std::size_t runeCount(std::string_view s) { return decodeRunes(s).size(); }

bool isUnicodeSpace(char32_t cp) {
  switch (cp) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string trimSpace(std::string_view s) {
  const auto runes = decodeRunes(s);
  std::size_t first = 0;
  std::size_t last = runes.size();
  while (first < last && isUnicodeSpace(runes[first].cp)) ++first;
  while (last > first && isUnicodeSpace(runes[last - 1].cp)) --last;
  if (first == last) return {};
  const std::size_t begin = runes[first].pos;
  const std::size_t end = runes[last - 1].pos + runes[last - 1].len;
  return std::string(s.substr(begin, end - begin));
}

std::vector<std::string> fields(std::string_view s) {
  std::vector<std::string> out;
  std::string current;
  for (const Rune& r : decodeRunes(s)) {
    if (isUnicodeSpace(r.cp)) {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      current.append(s.substr(r.pos, r.len));
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

namespace {

char32_t lowerRune(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
    return c + 0x20;
  }
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c == 0x130) return 'i';
  if (c == 0x178) return 0xFF;
  const bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) || (c >= 0x1E00 && c <= 0x1E95) ||
                         (c >= 0x1EA0 && c <= 0x1EFF);
  if (evenUpper && c % 2 == 0) return c + 1;
  const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if (oddUpper && c % 2 == 1) return c + 1;
  if (c == 0x1A0 || c == 0x1AF) return c + 1;  // Ơ, Ư
  return c;
}

}  // namespace

std::string encodeRune(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string unicodeLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const Rune& r : decodeRunes(s)) {
    const bool invalidByte = r.len == 1 && r.cp == 0xFFFD;
    const char32_t lower = invalidByte ? r.cp : lowerRune(r.cp);
    if (invalidByte || lower == r.cp) {
      out.append(s.substr(r.pos, r.len));
    } else {
      out += encodeRune(lower);
    }
  }
  return out;
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  char buf[16];
  for (const Rune& r : decodeRunes(s)) {
    if (r.len == 1 && r.cp == 0xFFFD) {  // a byte that is not UTF-8
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[r.pos]));
      out += buf;
      continue;
    }
    switch (r.cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (r.cp < 0x20 || r.cp == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(r.cp));
      out += buf;
    } else if ((r.cp >= 0x80 && r.cp < 0xA0) || r.cp == 0xAD || (r.cp >= 0x2028 && r.cp <= 0x2029) ||
               r.cp == 0xFEFF) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(r.cp));
      out += buf;
    } else {
      out.append(s.substr(r.pos, r.len));
    }
  }
  out += '"';
  return out;
}

}  // namespace klmr
