// Plain request and response records, so handlers, the guard and the router can be tested without
// sockets. The HTTP server turns the wire format into these and back.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"

namespace klmr::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // percent-decoded path without the query
  Headers headers;
  std::string body;
  bool bodyTooLarge = false;  // the body was past what the server reads; `body` is empty
  Context ctx = Context::background();

  // First value of a header, compared case-insensitively by name; empty when missing.
  std::string_view header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;

  void setHeader(std::string_view name, std::string value);
  std::string_view header(std::string_view name) const;
};

// The server's plain-text error reply: status, text/plain, nosniff, the text and a newline.
void plainError(Response& res, int status, std::string_view text);

}  // namespace klmr::http
