// The HTTP client used for the game service: HTTPS, redirects followed as a browser would (at most 10;
// POST becomes GET after 301/302/303), per-request cancellation and time limits through the Context,
// custom headers, a bounded answer body, and a signal for "the whole request was written".
// Linux: libcurl. Windows: WinHTTP.
//
// Thread-safety: one client may send many requests at once from any threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/result.h"

namespace klmr::platform {

struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // a name may appear several times
  std::optional<std::string> body;                           // none: no body at all
  std::size_t sizeLimit = 1 << 20;  // answer bytes read; the rest is dropped without error
};

struct HttpAnswer {
  int status = 0;
  std::string body;  // at most sizeLimit bytes
  Error readError;   // the body could not be read completely (the status stays valid)
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends the request and waits for the answer until `ctx` ends (its deadline bounds the whole
  // exchange). `sent` becomes true once the whole request was written to a connection without error,
  // even when the exchange fails afterwards. Transport failures (refused, reset, DNS, TLS, time-out,
  // cancellation) are the returned error.
  virtual Result<HttpAnswer> send(const Context& ctx, const HttpRequest& req, std::atomic<bool>& sent) = 0;
};

// A client whose every request also ends after `overall` (zero: no overall limit).
std::shared_ptr<HttpClient> newHttpClient(std::chrono::milliseconds overall);

}  // namespace klmr::platform
