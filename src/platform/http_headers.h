// Header checks both HTTP clients make before sending: a name or value that could split the request
// into two is refused instead of being written to the wire.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "base/error.h"

namespace klmr::platform {

inline bool validHeaderName(std::string_view name) {
  if (name.empty()) return false;
  return std::none_of(name.begin(), name.end(), [](unsigned char c) { return c <= ' ' || c == ':' || c == 0x7f; });
}

inline bool validHeaderValue(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The error for a header that may not be sent, or no error.
inline Error checkHeader(const std::string& name, std::string_view value) {
  if (!validHeaderName(name)) return Error::New("invalid header field name \"" + name + "\"");
  if (!validHeaderValue(value)) return Error::New("invalid header field value for \"" + name + "\"");
  return {};
}

}  // namespace klmr::platform
