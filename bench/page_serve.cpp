// Serves the embedded page and a minimal page side by side, each on a loopback port of its own, through
// the launcher's own HTTP server and page guard; prints "page URL" and "minimal URL" and serves until
// its standard input closes. bench/page_paint.sh loads both in Chromium.
//   page_serve [DIST]   with DIST, the built page in that folder (NAME.gz as NAME's gzip form) instead
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "app/ui_server.h"
#include "http/server.h"

namespace {

const klmr::http::PageFile kMinimal[] = {
    {"index.html",
     "<!doctype html><html lang=\"vi\"><head><meta charset=\"utf-8\"><title>Kalmir\xc3\xb4</title></head>"
     "<body><p>Kalmir\xc3\xb4 Launcher</p></body></html>"},
};

// The files of a built page folder, kept in memory as the embedded ones are.
struct Folder {
  std::vector<std::unique_ptr<std::string>> texts;
  std::vector<klmr::http::PageFile> files;
};

Folder readFolder(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  Folder out;
  const auto read = [&](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    out.texts.push_back(std::make_unique<std::string>(all.str()));
    return std::string_view(*out.texts.back());
  };
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() == ".gz") continue;
    out.texts.push_back(std::make_unique<std::string>(fs::relative(e.path(), dir).generic_string()));
    const std::string_view name = *out.texts.back();
    const std::string_view data = read(e.path());
    fs::path gz = e.path();
    gz += ".gz";
    out.files.push_back({name, data, fs::exists(gz) ? read(gz) : std::string_view{}});
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace klmr::app;
  using namespace klmr::http;
  Folder folder;
  std::span<const PageFile> page = pageFiles();
  if (argc > 1) {
    folder = readFolder(argv[1]);
    page = folder.files;
  }
  struct Served {
    std::unique_ptr<HttpServer> http;
    std::unique_ptr<Guard> guard;
  };
  std::vector<Served> served;
  for (auto files : {page, std::span<const PageFile>(kMinimal)}) {
    auto http = HttpServer::listen("127.0.0.1");
    if (!http.ok()) {
      std::fprintf(stderr, "page_serve: %s\n", http.error().message().c_str());
      return 1;
    }
    auto guard = std::make_unique<Guard>(Guard{(*http)->address(), std::string(48, '0'), StaticFiles(files), Router{}});
    (*http)->serve([g = guard.get()](const Request& q, Response& r) { g->serve(q, r); });
    served.push_back({std::move(*http), std::move(guard)});
  }
  std::printf("page http://%s/\nminimal http://%s/\n", served[0].guard->addr.c_str(), served[1].guard->addr.c_str());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  for (auto& s : served) s.http->stop();
  return 0;
}
