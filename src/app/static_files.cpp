#include "app/static_files.h"

#include <string>

namespace klmr::app {

std::string_view StaticFiles::contentType(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
      {".png", "image/png"},                 {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},               {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},              {".woff2", "font/woff2"},
      {".woff", "font/woff"},                {".webp", "image/webp"},
      {".txt", "text/plain; charset=utf-8"},
  };
  const auto dot = path.rfind('.');
  if (dot != std::string_view::npos && path.find('/', dot) == std::string_view::npos) {
    const auto ext = path.substr(dot);
    for (const auto& [e, type] : kTypes) {
      if (e == ext) return type;
    }
  }
  return "application/octet-stream";
}

void StaticFiles::serve(const Request& req, Response& res) const {
  if (req.method != "GET" && req.method != "HEAD") {
    res.setHeader("Allow", "GET, HEAD");
    plainError(res, 405, "Method Not Allowed");
    return;
  }
  std::string_view path = req.path;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  for (const auto& f : files_) {
    if (f.path == path) {
      res.status = 200;
      res.setHeader("Content-Type", std::string(contentType(path)));
      res.body = std::string(f.data);
      return;
    }
  }
  plainError(res, 404, "404 page not found");
}

}  // namespace klmr::app
