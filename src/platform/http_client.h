// The HTTP client used for the game service: HTTPS, redirects followed as a browser would (at most 10;
// POST becomes GET after 301/302/303), per-request cancellation and time limits through the Context,
// custom headers, a bounded answer body, and a signal for "the whole request was written".
// Linux: Boost.Beast with OpenSSL. Windows: WinHTTP.
//
// Thread-safety: one client may send many requests at once from any threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
  // When set, the answer body goes here piece by piece instead of into HttpAnswer::body (still at most
  // sizeLimit bytes in all). Returning false stops the exchange with an error.
  std::function<bool(std::string_view)> bodySink{};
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
  // The same client with another overall limit (zero: none).
  virtual std::shared_ptr<HttpClient> withOverall(std::chrono::milliseconds overall) const = 0;
};

struct HttpClientOptions {
  // Tests only: the certificate (PEM file) of a server made at test time, trusted in place of the
  // system's store (Windows: the server must present exactly this certificate). The product never
  // sets it and keeps the system's certificate checks.
  std::string extraTrustFile;
};

// A client whose every request also ends after `overall` (zero: no overall limit).
std::shared_ptr<HttpClient> newHttpClient(std::chrono::milliseconds overall, HttpClientOptions options = {});

}  // namespace klmr::platform
