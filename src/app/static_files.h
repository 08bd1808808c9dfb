// Read-only file tree served at the root of the page's address.
#pragma once

#include <span>
#include <string_view>

#include "app/http.h"
#include "app/page_files.h"

namespace klmr::app {

class StaticFiles {
 public:
  explicit StaticFiles(std::span<const PageFile> files) : files_(files) {}

  bool empty() const { return files_.empty(); }
  // "/" gives "index.html"; a missing file (or a folder) gives 404.
  void serve(const Request& req, Response& res) const;

  static std::string_view contentType(std::string_view path);

 private:
  std::span<const PageFile> files_;
};

}  // namespace klmr::app
