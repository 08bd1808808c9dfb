// Web addresses: parsing into parts (scheme lower-cased) and the escaping used in queries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace klmr {

struct URL {
  std::string scheme;    // lower case
  std::string userinfo;  // "user" or "user:password", without the "@"
  std::string host;      // host name or address, with the port when one was given
  std::string path;
  std::string rawQuery;  // without the "?"
  std::string fragment;  // without the "#"
  std::string opaque;    // what follows "scheme:" when it is not "//authority" or "/path"
  bool hasAuthority = false;

  std::string hostname() const;  // host without the port and IPv6 brackets
  // The address written back, with characters a browser would not accept escaped.
  std::string String() const;
};

// Parses an absolute or relative address. Control characters, a scheme-less ":" at the start, a
// malformed port or an unclosed IPv6 bracket are errors.
Result<URL> parseURL(std::string_view text);

// Percent-decoding of one path segment; nullopt when an escape is malformed.
std::optional<std::string> pathUnescape(std::string_view s);

// Query escaping: space as "+", letters, digits and "-_.~" kept, every other byte as %XX.
std::string queryEscape(std::string_view s);

}  // namespace klmr
