// Whole HTTP requests into the page server's guard, router and page files, as the connection code hands
// them over (no socket): request line, header lines, a blank line, then the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/ui_server.h"
#include "core/settings.h"
#include "core/url.h"
#include "http/reply.h"

using namespace klmr;
using namespace klmr::app;

namespace {

const http::PageFile kFiles[] = {
    {"index.html", "<!doctype html>"},
    {"assets/index-abc.js", "console.log(1)"},
    {"assets/style-abc.css", "body{}"},
};

const std::string kKey(48, 'a');

Guard& guard() {
  static Guard* g = [] {
    auto* made = new Guard{"127.0.0.1:4567", kKey, http::StaticFiles(kFiles), Router{}};
    made->router.add("GET", "/api/state", [](const Request&, Response& r) { writeOK(r); });
    made->router.add("POST", "/api/settings", [](const Request& q, Response& r) {
      Settings s = DefaultSettings();
      if (Error e = readBody(q, s)) return fail(r, e);
      writeJSON(r, toJSON(Normalize(s)));
    });
    return made;
  }();
  return *g;
}

std::string_view nextLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  Request req;
  std::string_view line = nextLine(rest);
  const std::size_t sp1 = line.find(' ');
  if (sp1 == std::string_view::npos) return 0;
  req.method = std::string(line.substr(0, sp1));
  std::string_view target = line.substr(sp1 + 1);
  target = target.substr(0, target.find(' '));
  req.target = std::string(target);
  auto path = pathUnescape(target.substr(0, target.find('?')));
  if (!path) return 0;  // the connection code refuses such a target before the guard sees it
  req.path = std::move(*path);
  while (!rest.empty()) {
    line = nextLine(rest);
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    req.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  if (rest.size() > http::kMaxRequestBody) {
    req.bodyTooLarge = true;
  } else {
    req.body = std::string(rest);
  }
  Response res;
  guard().serve(req, res);
  // Without the exact Host nothing is served; without the key no API route runs.
  const bool hostOk = req.header("Host") == "127.0.0.1:4567";
  if (!hostOk && res.status != 403) std::abort();
  if (hostOk && req.path.rfind("/api/", 0) == 0 && req.header("X-Launcher-Key") != kKey && res.status != 403) {
    std::abort();
  }
  return 0;
}
