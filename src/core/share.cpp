#include "core/share.h"

#include "core/base64.h"
#include "core/text.h"
#include "core/url.h"

namespace klmr {

const Error errBadShareLink = Error::New("Link chia sẻ không hợp lệ");

namespace {

bool isWrapping(char c) { return c == '"' || c == '\'' || c == '<' || c == '>' || c == ' '; }

}  // namespace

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
