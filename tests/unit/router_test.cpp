#include "app/router.h"

#include <gtest/gtest.h>

namespace klmr::app {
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
}  // namespace klmr::app
