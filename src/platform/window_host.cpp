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

std::string htmlAttribute(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string forwardPage(const std::string& url) {
  const std::string href = htmlAttribute(url);
  return "<!doctype html>\n<meta charset=\"utf-8\">\n<meta http-equiv=\"refresh\" content=\"0;url=" + href +
         "\">\n<title>Kalmirô</title>\n<a href=\"" + href + "\">Kalmirô</a>\n";
}

bool staysOnPage(const std::string& pageURL, const std::string& target) {
  const std::string origin = originPrefix(pageURL);
  return !origin.empty() && originPrefix(target) == origin;
}

}  // namespace klmr::platform
