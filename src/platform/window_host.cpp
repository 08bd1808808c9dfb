// The part of the window host both platforms share.
#include "platform/window_host.h"

namespace klmr::platform {

namespace {

// "scheme://authority/" of an absolute address; "" when it has none.
std::string originPrefix(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos || scheme == 0) return {};
  const auto end = url.find_first_of("/?#", scheme + 3);
  if (end == scheme + 3) return {};
  return url.substr(0, end == std::string::npos ? url.size() : end) + "/";
}

}  // namespace

bool staysOnPage(const std::string& pageURL, const std::string& target) {
  const std::string origin = originPrefix(pageURL);
  return !origin.empty() && originPrefix(target) == origin;
}

}  // namespace klmr::platform
