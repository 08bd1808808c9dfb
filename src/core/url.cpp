#include "core/url.h"

#include <cctype>

#include "core/text.h"

namespace klmr {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '_' || c == '.' || c == '~'; }

const char kHex[] = "0123456789ABCDEF";

void appendPercent(std::string& out, unsigned char b) {
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

// Keeps everything a browser accepts in an address and escapes the rest (non-ASCII bytes, blanks and
// the few ASCII characters that may not appear unescaped).
std::string escapeLoose(std::string_view s) {
  static constexpr std::string_view kUnsafe = " \"<>\\^`{|}";
  std::string out;
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || kUnsafe.find(c) != std::string_view::npos) {
      appendPercent(out, b);
    } else {
      out += c;
    }
  }
  return out;
}

Error urlError(std::string_view what, std::string_view text) {
  return Error::New("parse " + quote(text) + ": " + std::string(what));
}

// Splits "scheme:" off; empty scheme when the text does not start with one.
Result<std::string> takeScheme(std::string_view& rest, std::string_view text) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (isAlpha(c)) continue;
    if (isDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) return std::string();
      continue;
    }
    if (c == ':') {
      if (i == 0) return urlError("missing protocol scheme", text);
      std::string scheme = asciiLower(rest.substr(0, i));
      rest.remove_prefix(i + 1);
      return scheme;
    }
    return std::string();  // anything else before a ":" means there is no scheme
  }
  return std::string();
}

Error checkHost(std::string_view host, std::string_view text) {
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return urlError("missing ']' in host", text);
    std::string_view after = host.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return urlError("invalid port after host", text);
      port = after.substr(1);
    }
  } else if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
  }
  for (char c : port) {
    if (!isDigit(c)) return urlError("invalid port " + quote(port) + " after host", text);
  }
  return {};
}

}  // namespace

std::string URL::hostname() const {
  std::string_view h = host;
  if (!h.empty() && h.front() == '[') {
    const auto close = h.find(']');
    return std::string(h.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  if (auto colon = h.rfind(':'); colon != std::string_view::npos) h = h.substr(0, colon);
  return std::string(h);
}

std::string URL::String() const {
  std::string out;
  if (!scheme.empty()) {
    out += scheme;
    out += ':';
  }
  if (!opaque.empty()) {
    out += escapeLoose(opaque);
  } else {
    if (hasAuthority) {
      out += "//";
      if (!userinfo.empty()) {
        out += escapeLoose(userinfo);
        out += '@';
      }
      out += escapeLoose(host);
    }
    out += escapeLoose(path);
  }
  if (!rawQuery.empty()) {
    out += '?';
    out += escapeLoose(rawQuery);
  }
  if (!fragment.empty()) {
    out += '#';
    out += escapeLoose(fragment);
  }
  return out;
}

Result<URL> parseURL(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return urlError("invalid control character in URL", text);
  }
  URL u;
  std::string_view rest = text;
  if (auto pos = rest.find('#'); pos != std::string_view::npos) {
    u.fragment = std::string(rest.substr(pos + 1));
    rest = rest.substr(0, pos);
  }
  auto scheme = takeScheme(rest, text);
  if (!scheme.ok()) return scheme.error();
  u.scheme = *scheme;
  if (auto pos = rest.find('?'); pos != std::string_view::npos) {
    u.rawQuery = std::string(rest.substr(pos + 1));
    rest = rest.substr(0, pos);
  }
  if (!u.scheme.empty() && !rest.empty() && rest.front() != '/') {
    u.opaque = std::string(rest);
    return u;
  }
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      u.userinfo = std::string(authority.substr(0, at));
      authority.remove_prefix(at + 1);
    }
    if (Error e = checkHost(authority, text)) return e;
    u.host = std::string(authority);
    u.hasAuthority = true;
  }
  u.path = std::string(rest);
  return u;
}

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

std::string queryEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (isUnreserved(c)) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      appendPercent(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

}  // namespace klmr
