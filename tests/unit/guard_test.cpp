#include <gtest/gtest.h>

#include <stdexcept>

#include "app/ui_server.h"

namespace klmr::app {
namespace {

const http::PageFile kFiles[] = {
    {"index.html", "<!doctype html>"},
    {"assets/index-abc.js", "console.log(1)"},
    {"assets/style-abc.css", "body{}"},
};

class GuardTest : public ::testing::Test {
 protected:
  GuardTest() : guard{"127.0.0.1:4567", std::string(48, 'a'), http::StaticFiles(kFiles), Router{}} {
    guard.router.add("GET", "/api/state", [this](const Request&, Response& r) {
      ++apiCalls;
      r.body = "state";
    });
  }

  Response send(const std::string& path, const std::string& host, const std::string* key) {
    Request r;
    r.method = "GET";
    r.path = path;
    r.headers.emplace_back("Host", host);
    if (key) r.headers.emplace_back("X-Launcher-Key", *key);
    Response res;
    guard.serve(r, res);
    return res;
  }

  Guard guard;
  int apiCalls = 0;
};

TEST_F(GuardTest, KeyChecks) {
  const std::string good(48, 'a');
  std::string oneOff = good;
  oneOff[47] = 'b';
  const std::string longer = good + "a";
  const std::string* keys[] = {nullptr, &oneOff, &longer};
  for (const std::string* k : keys) {
    const Response res = send("/api/state", "127.0.0.1:4567", k);
    EXPECT_EQ(res.status, 403);
    EXPECT_EQ(res.body, "forbidden\n");
    EXPECT_EQ(res.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(res.header("X-Content-Type-Options"), "nosniff");
  }
  EXPECT_EQ(apiCalls, 0);
  EXPECT_EQ(send("/api/state", "127.0.0.1:4567", &good).body, "state");
  EXPECT_EQ(apiCalls, 1);
}

TEST_F(GuardTest, HostMustMatchExactly) {
  const std::string good(48, 'a');
  for (const char* host : {"localhost:4567", "127.0.0.1:4568", "127.0.0.1", "", "127.0.0.1:4567 "}) {
    EXPECT_EQ(send("/", host, nullptr).status, 403) << host;
    EXPECT_EQ(send("/api/state", host, &good).status, 403) << host;
  }
  EXPECT_EQ(apiCalls, 0);
}

TEST_F(GuardTest, PageFilesNeedNoKey) {
  const struct {
    const char* path;
    int status;
    const char* type;
    const char* body;
  } cases[] = {
      {"/", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/index.html", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/assets/index-abc.js", 200, "text/javascript; charset=utf-8", "console.log(1)"},
      {"/assets/style-abc.css", 200, "text/css; charset=utf-8", "body{}"},
      {"/assets/", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"/../index.html", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"/api", 404, "text/plain; charset=utf-8", "404 page not found\n"},
  };
  for (const auto& c : cases) {
    const Response res = send(c.path, "127.0.0.1:4567", nullptr);
    EXPECT_EQ(res.status, c.status) << c.path;
    EXPECT_EQ(res.header("Content-Type"), c.type) << c.path;
    EXPECT_EQ(res.body, c.body) << c.path;
    EXPECT_EQ(res.header("X-Content-Type-Options"), "nosniff");
  }
}

TEST_F(GuardTest, ThrowingHandlerGetsAFailureReplyWith500) {
  guard.router.add("GET", "/api/boom", [](const Request&, Response& r) {
    r.body = "half a reply";
    throw std::runtime_error("out of range");
  });
  const std::string good(48, 'a');
  const Response res = send("/api/boom", "127.0.0.1:4567", &good);
  EXPECT_EQ(res.status, 500);
  EXPECT_EQ(res.body, "{\"ok\":false,\"error\":\"launcher: internal error: out of range\",\"network\":false}\n");
  EXPECT_EQ(res.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(res.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(send("/api/state", "127.0.0.1:4567", &good).body, "state");
}

TEST(ConstantTimeEqual, ComparesWholeValues) {
  EXPECT_TRUE(constantTimeEqual("abc", "abc"));
  EXPECT_FALSE(constantTimeEqual("abc", "abd"));
  EXPECT_FALSE(constantTimeEqual("abc", "abcd"));
  EXPECT_FALSE(constantTimeEqual("", "a"));
}

}  // namespace
}  // namespace klmr::app
