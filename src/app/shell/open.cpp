#include "app/api.h"
#include "core/text.h"
#include "core/url.h"
#include "http/reply.h"
#include "platform/shell.h"

namespace klmr::app {

namespace {
struct OpenRequest {
  std::string url;
};

Error decodeJSON(const Json& j, OpenRequest& r) { return FieldReader(j, "OpenRequest").get("url", r.url).error(); }
}  // namespace

Error openBrowser(const std::string& text) {
  auto parsed = parseURL(text);
  if (parsed.ok() && (parsed->scheme == "https" || parsed->scheme == "http") && !parsed->hostname().empty()) {
    return platform::openURL(parsed->String());
  }
  return Error::New("launcher: refused url " + quote(text));
}

void hOpen(App&, const Request& req, Response& res) {
  OpenRequest body;
  if (Error e = readBody(req, body)) {
    fail(res, e);
    return;
  }
  if (Error e = openBrowser(body.url)) {
    fail(res, e);
    return;
  }
  writeOK(res);
}

}  // namespace klmr::app
