#include "http/router.h"

namespace klmr::http {

void Router::add(std::string method, std::string path, Handler handler) {
  routes_.push_back({std::move(method), std::move(path), std::move(handler)});
}

void Router::serve(const Request& req, Response& res) const {
  std::string allow;
  for (const auto& r : routes_) {
    if (r.path != req.path) continue;
    if (r.method == req.method || (r.method == "GET" && req.method == "HEAD")) {
      r.handler(req, res);
      return;
    }
    if (!allow.empty()) allow += ", ";
    allow += r.method;
    if (r.method == "GET") allow += ", HEAD";
  }
  if (allow.empty()) {
    plainError(res, 404, "404 page not found");
    return;
  }
  res.setHeader("Allow", allow);
  plainError(res, 405, "Method Not Allowed");
}

}  // namespace klmr::http
