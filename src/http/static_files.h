// Read-only file tree served at the root of the page's address.
#pragma once

#include <span>
#include <string_view>

#include "http/message.h"
#include "http/page_files.h"

namespace klmr::http {

class StaticFiles {
 public:
  explicit StaticFiles(std::span<const PageFile> files) : files_(files) {}

  bool empty() const { return files_.empty(); }
  // "/" gives "index.html"; a missing file (or a folder) gives 404. A file with a gzip form goes out
  // in that form to a client whose Accept-Encoding takes gzip, else as it is.
  void serve(const Request& req, Response& res) const;

  // Whether Accept-Encoding values (every such header of a request) allow gzip.
  static bool acceptsGzip(const Headers& headers);

  static std::string_view contentType(std::string_view path);

 private:
  std::span<const PageFile> files_;
};

}  // namespace klmr::http
