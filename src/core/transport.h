// Requests to the game service over its three origins: the origin that answered last is tried first,
// each origin gets up to three attempts with short waits, and the others follow when one cannot be
// reached, fails with a server error or (a fallback) does not know the path.
//
// Thread-safety: any thread may send; Hosts guards its own state and is never locked during traffic.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "platform/http_client.h"

namespace klmr {

using Duration = std::chrono::milliseconds;

// Waits before the second and the third attempt on one origin.
inline constexpr std::array<Duration, 2> retryBackoff = {Duration(500), Duration(1500)};

class Hosts {
 public:
  explicit Hosts(std::vector<std::string> origins);  // already cleaned, see NewHosts

  struct Candidates {
    std::vector<std::string> origins;  // "" when the URL is on none of the origins
    std::vector<std::string> urls;
  };
  Candidates candidates(const std::string& url) const;
  void mark(const std::string& origin);

  const std::vector<std::string>& list() const { return list_; }  // never changes
  std::string current() const;
  // A fallback is a non-empty origin other than the configured primary.
  bool isFallback(const std::string& origin) const;

 private:
  mutable std::mutex mu_;
  const std::vector<std::string> list_;
  std::size_t cur_ = 0;  // mu_
};

// Trailing "/" removed, empty entries dropped, order kept.
std::shared_ptr<Hosts> NewHosts(const std::vector<std::string>& origins);
// The origins the product was built with: primary, fallback 1, fallback 2.
std::shared_ptr<Hosts> defaultHosts();

struct ServiceRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  bool retry = true;            // false: never send again once it may have reached the service
  Duration perAttempt{0};
  Duration total{0};
  std::size_t sizeLimit = 0;    // below 1: 1 MiB
};

struct ServiceReply {
  int status = 0;
  std::string body;
  Error err;  // transport, time-out or read error of the best failed attempt
};

// One attempt's result.
struct Outcome {
  int status = 0;
  std::string body;
  Error err;
  bool sent = false;  // the request was completely written, so the service may have acted on it
};

// Sends with retries and failover; see the header comment.
ServiceReply doRequest(const Context& ctx, platform::HttpClient& client, Hosts* hosts, const ServiceRequest& req,
                       const std::array<Duration, 2>& backoff = retryBackoff);

// The share of the remaining time for one of `remaining` candidates: the last one gets all that is left.
std::pair<Context, Canceller> shareOf(const Context& total, std::size_t remaining);

Outcome tryOrigin(const Context& ctx, platform::HttpClient& client, const ServiceRequest& req, const std::string& url,
                  bool fallback, const std::array<Duration, 2>& backoff);
Outcome once(const Context& ctx, platform::HttpClient& client, const ServiceRequest& req, const std::string& url);

// The platform's default client without an overall limit, for callers that pass none.
platform::HttpClient& defaultClient();

}  // namespace klmr
