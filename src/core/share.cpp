#include "core/share.h"

#include "core/base64.h"
#include "core/text.h"

namespace klmr {

const Error errBadShareLink = Error::New("Link chia sẻ không hợp lệ");

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isWrapping(char c) { return c == '"' || c == '\'' || c == '<' || c == '>' || c == ' '; }

}  // namespace

std::optional<std::string> pathUnescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hexValue(s[i + 1]);
    const int lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

Result<ParsedShare> ParseShare(std::string_view input) {
  std::string text = trimSpace(input);
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && isWrapping(text[b])) ++b;
  while (e > b && isWrapping(text[e - 1])) --e;
  text = text.substr(b, e - b);

  if (asciiLower(text.substr(0, 5)) == "klmr:") {
    std::size_t pos = 5;
    while (pos < text.size() && text[pos] == '/') ++pos;
    if (asciiLower(text.substr(pos, 6)) != "share/") return errBadShareLink;
    text = text.substr(pos + 6);
  }
  text = text.substr(0, text.find_first_of("?#"));
  while (!text.empty() && text.back() == '/') text.pop_back();
  if (auto unescaped = pathUnescape(text)) text = std::move(*unescaped);

  if (text.empty() || text.size() > kMaxShareCode) return errBadShareLink;
  std::string unpadded = text;
  while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
  auto decoded = base64URLDecode(unpadded);
  if (!decoded.ok()) return errBadShareLink;
  const auto colon = decoded->find(':');
  if (colon == std::string::npos || colon + 1 == decoded->size()) return errBadShareLink;
  const std::string username = decoded->substr(0, colon);
  if (trimSpace(username).empty()) return errBadShareLink;
  return ParsedShare{std::move(text), username};
}

}  // namespace klmr
