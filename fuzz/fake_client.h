// A service that answers every request with the fuzzer's status and body, never touching the network.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "platform/http_client.h"

namespace klmr::fuzz {

class FakeClient : public platform::HttpClient {
 public:
  FakeClient(int status, std::string body) : status_(status), body_(std::move(body)) {}
  Result<platform::HttpAnswer> send(const Context&, const platform::HttpRequest& req, std::atomic<bool>& sent) override {
    sent = true;
    platform::HttpAnswer a;
    a.status = status_;
    a.body = body_.substr(0, req.sizeLimit);
    return a;
  }
  std::shared_ptr<platform::HttpClient> withOverall(std::chrono::milliseconds) const override {
    return std::make_shared<FakeClient>(status_, body_);
  }

 private:
  int status_;
  std::string body_;
};

// The statuses the service's callers tell apart; the fuzzer picks one with a byte.
inline int pickStatus(unsigned char b) {
  static const int kStatuses[] = {200, 200, 200, 200, 204, 301, 400, 401, 403, 404, 409, 429, 500, 502, 503, 504};
  return kStatuses[b % (sizeof kStatuses / sizeof kStatuses[0])];
}

}  // namespace klmr::fuzz
