#include "http/static_files.h"

#include <string>

namespace klmr::http {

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

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A q value of zero ("0", "0.0", "0.000") refuses the coding; anything else takes it.
bool refused(std::string_view params) {
  while (!params.empty()) {
    const auto semi = params.find(';');
    std::string_view p = trim(params.substr(0, semi));
    params = semi == std::string_view::npos ? std::string_view{} : params.substr(semi + 1);
    if (p.size() < 2 || (p[0] != 'q' && p[0] != 'Q') || p[1] != '=') continue;
    const std::string_view q = trim(p.substr(2));
    if (q.empty() || q[0] != '0') return false;
    for (char c : q.substr(1)) {
      if (c != '.' && c != '0') return false;
    }
    return true;
  }
  return false;
}

}  // namespace

bool StaticFiles::acceptsGzip(const Headers& headers) {
  // An explicit "gzip" entry decides; else "*" does.
  int gzip = -1;
  int any = -1;
  for (const auto& [name, value] : headers) {
    if (!equalsIgnoringCase(name, "Accept-Encoding")) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      const std::string_view item = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      const auto semi = item.find(';');
      const std::string_view coding = trim(item.substr(0, semi));
      const bool ok = semi == std::string_view::npos || !refused(item.substr(semi + 1));
      if (equalsIgnoringCase(coding, "gzip") || equalsIgnoringCase(coding, "x-gzip")) {
        gzip = gzip == 1 ? 1 : ok;
      } else if (coding == "*") {
        any = any == 1 ? 1 : ok;
      }
    }
  }
  return gzip >= 0 ? gzip == 1 : any == 1;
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
      if (!f.gzip.empty()) {
        res.setHeader("Vary", "Accept-Encoding");
        if (acceptsGzip(req.headers)) {
          res.setHeader("Content-Encoding", "gzip");
          res.body = std::string(f.gzip);
          return;
        }
      }
      res.body = std::string(f.data);
      return;
    }
  }
  plainError(res, 404, "404 page not found");
}

}  // namespace klmr::http
