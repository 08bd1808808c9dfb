#include "platform/posix/http_url.h"

#include <algorithm>
#include <cctype>

namespace klmr::platform {

namespace {

bool schemeChar(char c, bool first) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalpha(u) || (!first && (std::isdigit(u) || c == '+' || c == '-' || c == '.'));
}

// The length of "scheme:" at the start of `s`, or 0.
std::size_t schemeLength(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ':') return i > 0 ? i + 1 : 0;
    if (!schemeChar(s[i], i == 0)) return 0;
  }
  return 0;
}

// RFC 3986 5.2.4: "." and ".." segments taken out of an absolute path.
std::string removeDots(std::string_view in) {
  std::string out;
  while (!in.empty()) {
    if (in.substr(0, 3) == "../") {
      in.remove_prefix(3);
    } else if (in.substr(0, 2) == "./") {
      in.remove_prefix(2);
    } else if (in.substr(0, 3) == "/./") {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.substr(0, 4) == "/../" || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      const auto cut = out.rfind('/');
      out.erase(cut == std::string::npos ? 0 : cut);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      const auto next = in.find('/', 1);
      const auto segment = in.substr(0, next);
      out += segment;
      in.remove_prefix(segment.size());
    }
  }
  return out;
}

}  // namespace

std::optional<HttpAddress> parseHttpAddress(std::string_view url) {
  if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; })) {
    return std::nullopt;
  }
  const std::size_t s = schemeLength(url);
  if (s == 0) return std::nullopt;
  std::string scheme(url.substr(0, s - 1));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (scheme != "http" && scheme != "https") return std::nullopt;
  url.remove_prefix(s);
  if (url.substr(0, 2) != "//") return std::nullopt;
  url.remove_prefix(2);

  HttpAddress a;
  a.https = scheme == "https";
  const auto end = std::min(url.find_first_of("/?#"), url.size());
  std::string_view authority = url.substr(0, end);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view rest = url.substr(end);
  rest = rest.substr(0, rest.find('#'));

  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    const auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) || port.size() > 5) {
    return std::nullopt;
  }
  if (!port.empty() && std::stoi(std::string(port)) > 65535) return std::nullopt;
  a.host = host;
  a.port = port.empty() ? (a.https ? "443" : "80") : std::string(port);
  a.authority = authority;
  if (!port.empty() && a.port == (a.https ? "443" : "80")) a.authority.resize(a.authority.size() - port.size() - 1);
  a.target = rest.empty() || rest.front() == '?' ? "/" + std::string(rest) : std::string(rest);
  return a;
}

std::string resolveLocation(const HttpAddress& base, std::string_view location) {
  location = location.substr(0, location.find('#'));
  if (schemeLength(location) > 0) return std::string(location);
  if (location.substr(0, 2) == "//") return base.scheme() + ":" + std::string(location);
  const std::string origin = base.scheme() + "://" + base.authority;
  if (location.empty()) return origin + base.target;
  const std::string_view target = base.target;
  const std::string_view basePath = target.substr(0, target.find('?'));
  if (location.front() == '?') return origin + std::string(basePath) + std::string(location);

  const auto queryAt = location.find('?');
  const std::string_view path = location.substr(0, queryAt);
  const std::string_view query = queryAt == std::string_view::npos ? std::string_view() : location.substr(queryAt);
  std::string merged;
  if (!path.empty() && path.front() == '/') {
    merged = path;
  } else {
    merged = basePath.substr(0, basePath.rfind('/') + 1);
    merged += path;
  }
  return origin + removeDots(merged) + std::string(query);
}

}  // namespace klmr::platform
