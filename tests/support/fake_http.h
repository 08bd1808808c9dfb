// An HttpClient for unit tests: every request goes to a function, and every request is recorded.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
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
    auto result = handler_(ctx, req, sent);
    // Like the real clients: a receiver gets the body (within the limit) instead of the answer.
    if (result.ok() && req.bodySink) {
      std::string body = std::move(result->body);
      result->body.clear();
      if (body.size() > req.sizeLimit) body.resize(req.sizeLimit);
      if (!body.empty() && !req.bodySink(body)) result->readError = Error::New("receiver refused the body");
    }
    return result;
  }
  // Copies send through this fake (which must outlive them), whatever their limit.
  std::shared_ptr<platform::HttpClient> withOverall(std::chrono::milliseconds) const override {
    struct Forward final : platform::HttpClient {
      explicit Forward(FakeHttp* f) : fake(f) {}
      Result<platform::HttpAnswer> send(const Context& c, const platform::HttpRequest& r,
                                        std::atomic<bool>& s) override {
        return fake->send(c, r, s);
      }
      std::shared_ptr<platform::HttpClient> withOverall(std::chrono::milliseconds o) const override {
        return fake->withOverall(o);
      }
      FakeHttp* fake;
    };
    return std::make_shared<Forward>(const_cast<FakeHttp*>(this));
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
