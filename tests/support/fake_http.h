// An HttpClient for unit tests: every request goes to a function, and every request is recorded.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http_client.h"

namespace klmr::test {

class FakeHttp final : public platform::HttpClient {
 public:
  using Handler =
      std::function<Result<platform::HttpAnswer>(const Context&, const platform::HttpRequest&, std::atomic<bool>& sent)>;

  explicit FakeHttp(Handler h) : handler_(std::move(h)) {}

  Result<platform::HttpAnswer> send(const Context& ctx, const platform::HttpRequest& req,
                                    std::atomic<bool>& sent) override {
    {
      std::lock_guard lock(mu_);
      requests_.push_back(req);
    }
    return handler_(ctx, req, sent);
  }

  std::vector<platform::HttpRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  std::vector<std::string> urls() const {
    std::vector<std::string> out;
    for (const auto& r : requests()) out.push_back(r.url);
    return out;
  }

 private:
  Handler handler_;
  mutable std::mutex mu_;
  std::vector<platform::HttpRequest> requests_;
};

inline platform::HttpAnswer answer(int status, std::string body = {}) { return {status, std::move(body), {}}; }

}  // namespace klmr::test
