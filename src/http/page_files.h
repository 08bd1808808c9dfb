// The page's files, compiled into the program from the page build.
#pragma once

#include <span>
#include <string_view>

namespace klmr::http {

struct PageFile {
  std::string_view path;  // relative, "/"-separated: "index.html", "assets/index-1a2b.js"
  std::string_view data;
  std::string_view gzip{};  // the same bytes gzip-compressed, when that saves; else empty
};

std::span<const PageFile> pageFiles();

}  // namespace klmr::http
