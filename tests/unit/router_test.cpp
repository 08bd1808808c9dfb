#include "http/router.h"

#include <gtest/gtest.h>

#include "http/reply.h"

namespace klmr::http {
namespace {

Request req(std::string method, std::string path) {
  Request r;
  r.method = std::move(method);
  r.path = std::move(path);
  return r;
}

TEST(Router, MatchesExactlyAndAnswersHeadForGet) {
  Router router;
  std::string hit;
  router.add("GET", "/api/state", [&](const Request& q, Response&) { hit = "state " + q.method; });
  router.add("POST", "/api/settings", [&](const Request&, Response&) { hit = "settings"; });

  const struct {
    const char* method;
    const char* path;
    int status;
    const char* hit;
    const char* allow;
  } cases[] = {
      {"GET", "/api/state", 200, "state GET", ""},
      {"HEAD", "/api/state", 200, "state HEAD", ""},
      {"POST", "/api/state", 405, "", "GET, HEAD"},
      {"GET", "/api/settings", 405, "", "POST"},
      {"GET", "/api/state/", 404, "", ""},
      {"GET", "/api/State", 404, "", ""},
      {"POST", "/api/nothing", 404, "", ""},
  };
  for (const auto& c : cases) {
    hit.clear();
    Response res;
    router.serve(req(c.method, c.path), res);
    EXPECT_EQ(res.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(hit, c.hit);
    EXPECT_EQ(res.header("Allow"), c.allow);
  }
}

}  // namespace
}  // namespace klmr::http

namespace klmr::http {
namespace {

struct Named {
  std::string name;
};
Error decodeJSON(const Json& j, Named& n) { return FieldReader(j, "Named").get("name", n.name).error(); }

// A body the server skipped for its size and one whose value runs past 64 KiB are the same error,
// the one value callers recognise.
TEST(ReadBody, TooLargeIsOneErrorByIdentity) {
  const std::string longValue = "{\"name\":\"" + std::string(kMaxRequestBody, 'x') + "\"}";
  const struct {
    std::string body;
    bool skipped;
    bool tooLarge;
  } cases[] = {
      {"", true, true},
      {longValue, false, true},
      {"{\"name\":\"erin\"}", false, false},
      {"{\"name\":", false, false},
  };
  for (const auto& c : cases) {
    Request r = req("POST", "/api/x");
    r.body = c.body;
    r.bodyTooLarge = c.skipped;
    Named n;
    const Error e = readBody(r, n);
    EXPECT_EQ(Is(e, errBodyTooLarge), c.tooLarge) << c.body.substr(0, 20) << ": " << e.message();
  }
}

}  // namespace
}  // namespace klmr::http
