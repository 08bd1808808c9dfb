// Addresses as the HTTP client needs them: an absolute http(s) address split into what the connection
// and the request line use, and a redirect's Location resolved against the address it answered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace klmr::platform {

struct HttpAddress {
  bool https = false;
  std::string host;       // without IPv6 brackets
  std::string port;       // explicit or the scheme's default
  std::string authority;  // host and port as written, for the Host header
  std::string target;     // path and query, never empty

  std::string scheme() const { return https ? "https" : "http"; }
};

// Nullopt unless `url` is an absolute http or https address with a host and nothing a request line or
// Host header could not carry (spaces, control characters).
std::optional<HttpAddress> parseHttpAddress(std::string_view url);

// The absolute address a Location value names, resolved against `base` as a browser does (dot segments
// removed, the fragment dropped).
std::string resolveLocation(const HttpAddress& base, std::string_view location);

}  // namespace klmr::platform
