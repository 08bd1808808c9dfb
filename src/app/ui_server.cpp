#include "app/ui_server.h"

#include "app/api.h"
#include "app/assistant/assistant.h"
#include "app/relogin/supervisor.h"
#include "base/log.h"
#include "http/page_files.h"
#include "http/reply.h"
#include "platform/random.h"
#include "platform/shell.h"

namespace klmr::app {

namespace {

constexpr std::size_t kKeyBytes = 24;

std::string hexEncode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

void forbidden(Response& res) { plainError(res, 403, "forbidden"); }

}  // namespace

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

void Guard::serve(const Request& req, Response& res) const {
  if (req.header("Host") != addr) {
    log::warn(log::Area::Page, "refused ", log::Path(req.path), ": wrong host");
    forbidden(res);
    return;
  }
  res.setHeader("X-Content-Type-Options", "nosniff");
  if (req.path.rfind("/api/", 0) != 0) {
    files.serve(req, res);
    return;
  }
  if (!constantTimeEqual(req.header("X-Launcher-Key"), key)) {
    log::warn(log::Area::Page, "refused ", log::Path(req.path), ": no or wrong key");
    forbidden(res);
    return;
  }
  try {
    router.serve(req, res);
  } catch (const std::exception& e) {
    // A fault in one handler costs that request, not the launcher.
    // Not the exception's text: a parser's may quote the request body.
    log::error(log::Area::Page, log::Path(req.path), " failed with an internal error");
    res = Response{};
    fail(res, Error::New(std::string("launcher: internal error: ") + e.what()));
    res.status = 500;
    res.setHeader("X-Content-Type-Options", "nosniff");
  }
}

std::string UiServer::url(const std::string& lang) const {
  return "http://" + guard_->addr + "/#k=" + guard_->key + "&lang=" + lang;
}

void routes(Router& router, App& app) {
  router.add("GET", "/api/state", [&app](const Request& q, Response& r) { hState(app, q, r); });
  router.add("POST", "/api/settings", [&app](const Request& q, Response& r) { hSettings(app, q, r); });
  router.add("POST", "/api/play", [&app](const Request& q, Response& r) { hPlay(app, q, r); });
  router.add("POST", "/api/stop", [&app](const Request& q, Response& r) { hStop(app, q, r); });
  router.add("POST", "/api/open", [&app](const Request& q, Response& r) { hOpen(app, q, r); });
  router.add("POST", "/api/quit", [&app](const Request& q, Response& r) { hQuit(app, q, r); });
  router.add("POST", "/api/support",
             [&app](const Request& q, Response& r) { hSupport(app, q, r, platform::openFolder); });
  router.add("POST", "/api/accounts/save", [&app](const Request& q, Response& r) { hAccountSave(app, q, r); });
  router.add("POST", "/api/accounts/delete", [&app](const Request& q, Response& r) { hAccountDelete(app, q, r); });
  router.add("POST", "/api/accounts/import", [&app](const Request& q, Response& r) { hAccountImport(app, q, r); });
  router.add("POST", "/api/share/create", [&app](const Request& q, Response& r) { hShareCreate(app, q, r); });
  router.add("POST", "/api/share/list", [&app](const Request& q, Response& r) { hShareList(app, q, r); });
  router.add("POST", "/api/share/revoke", [&app](const Request& q, Response& r) { hShareRevoke(app, q, r); });
  autoRoutes(router, app);
  clickRoutes(router, app);
  reloginRoutes(router, app);
}

Result<std::unique_ptr<UiServer>> startServer(App& app) {
  auto http = http::HttpServer::listen("127.0.0.1");
  if (!http.ok()) return http.error();
  auto random = platform::randomBytes(kKeyBytes);
  if (!random.ok()) return random.error();
  http::StaticFiles files(http::pageFiles());
  if (files.empty()) return Error::New("launcher: the page files are missing");

  auto server = std::unique_ptr<UiServer>(new UiServer());
  server->guard_ = std::make_unique<Guard>(Guard{(*http)->address(), hexEncode(*random), files, Router{}});
  routes(server->guard_->router, app);
  server->http_ = std::move(*http);
  // Reads answer from memory at once; the commands may wait on the service or a process.
  server->http_->serve([g = server->guard_.get()](const Request& q, Response& r) { g->serve(q, r); },
                       [](const Request& q) { return q.method != "GET" && q.method != "HEAD"; });
  return server;
}

}  // namespace klmr::app
