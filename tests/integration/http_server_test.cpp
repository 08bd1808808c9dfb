// The HTTP server's lifetimes and limits over real loopback connections: request contexts that end with
// the connection, handlers that throw, stop() with open connections, time limits, the connection cap,
// duplicate Host headers and accept errors.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "http/server.h"
#include "test_http.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>
#endif

namespace klmr::http {
namespace {

using namespace std::chrono_literals;
using test::HttpConnection;

// Polls `cond` for up to five seconds; the limits under test are a few hundred milliseconds.
bool eventually(const std::function<bool()>& cond) {
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < until) {
    if (cond()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return cond();
}

std::string rawRequest(const std::string& addr, const std::string& extraHeaders = "") {
  return "GET /x HTTP/1.1\r\nHost: " + addr + "\r\n" + extraHeaders + "\r\n";
}

class HttpServerTest : public ::testing::Test {
 protected:
  void start(HttpServer::Handler handler, HttpServer::Predicate waits = {}, HttpServer::Limits limits = {}) {
    auto listened = HttpServer::listen("127.0.0.1", limits);
    ASSERT_TRUE(listened.ok()) << listened.error().message();
    server = std::move(*listened);
    server->serve(std::move(handler), std::move(waits));
  }
  void TearDown() override {
    if (server) server->stop();
  }
  const std::string& addr() const { return server->address(); }

  std::unique_ptr<HttpServer> server;
};

void ok(const Request&, Response& res) { res.body = "ok"; }
bool always(const Request&) { return true; }

TEST_F(HttpServerTest, PeerGoingAwayEndsTheRequestContext) {
  std::promise<Error> ended;
  std::atomic<bool> slowDone{false};
  start(
      [&](const Request& req, Response& res) {
        if (req.path == "/slow") {  // answers in time; its context must stay alive
          EXPECT_TRUE(req.ctx.sleep(100ms));
          slowDone = true;
          res.body = "slow";
          return;
        }
        req.ctx.sleep(30s);
        ended.set_value(req.ctx.err());
      },
      always);

  HttpConnection stays(addr());
  const auto reply = stays.request("POST", "/slow", {}, "{}");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "slow");
  EXPECT_TRUE(slowDone);

  auto result = ended.get_future();
  {
    HttpConnection leaves(addr());
    leaves.rawExchange("POST /play HTTP/1.1\r\nHost: " + addr() + "\r\nContent-Length: 2\r\n\r\n{}", 100);
  }  // closed while the handler waits
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready) << "the handler's context never ended";
  EXPECT_TRUE(Is(result.get(), errCanceled));
}

TEST_F(HttpServerTest, ThrowingHandlerGets500AndTheConnectionCarriesOn) {
  start(
      [](const Request& req, Response& res) {
        if (req.path == "/boom") throw std::runtime_error("boom");
        if (req.path == "/int") throw 42;
        res.body = "fine";
      },
      [](const Request& req) { return req.method == "POST"; });

  HttpConnection c(addr());
  for (const char* method : {"GET", "POST"}) {
    for (const char* path : {"/boom", "/int"}) {
      const auto bad = c.request(method, path);
      EXPECT_EQ(bad.status, 500) << method << " " << path;
      EXPECT_EQ(bad.body, "internal error\n");
      const auto good = c.request(method, "/after");
      EXPECT_EQ(good.status, 200) << method << " " << path;
      EXPECT_EQ(good.body, "fine");
    }
  }
}

TEST_F(HttpServerTest, StopFinishesEveryConnectionAndHandler) {
  std::atomic<int> running{0};
  std::atomic<int> finished{0};
  std::promise<void> busyStarted[2];
  start(
      [&](const Request& req, Response& res) {
        ++running;
        if (req.path == "/listens") {  // returns when its context ends
          busyStarted[0].set_value();
          req.ctx.sleep(30s);
        } else {  // ignores its context: stop() has to wait for it
          busyStarted[1].set_value();
          std::this_thread::sleep_for(300ms);
        }
        res.body = "late";
        --running;
        ++finished;
      },
      always);

  HttpConnection idle(addr());
  HttpConnection halfHeader(addr());
  halfHeader.rawExchange("GET / HTTP/1.1\r\nHo", 10);
  HttpConnection busy1(addr());
  HttpConnection busy2(addr());
  busy1.rawExchange("POST /listens HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 10);
  busy2.rawExchange("POST /ignores HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 10);
  for (auto& p : busyStarted) ASSERT_EQ(p.get_future().wait_for(5s), std::future_status::ready);
  ASSERT_TRUE(eventually([&] { return server->openConnections() == 4; }));

  const auto t0 = std::chrono::steady_clock::now();
  server->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  EXPECT_EQ(running.load(), 0) << "a handler still ran after stop() returned";
  EXPECT_EQ(finished.load(), 2);
  EXPECT_EQ(server->openConnections(), 0u);
  EXPECT_EQ(idle.request("GET", "/").status, 0);
}

TEST_F(HttpServerTest, TimeLimits) {
  struct Case {
    const char* name;
    std::chrono::milliseconds readTimeout, idleTimeout;
    bool afterARequest;  // else a header that never ends
    bool closed;
  };
  const Case cases[] = {
      {"header never finished", 200ms, 60s, false, true},
      {"idle keep-alive", 60s, 200ms, true, true},
      {"idle within its limit", 200ms, 60s, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpServer::Limits limits;
    limits.readTimeout = c.readTimeout;
    limits.idleTimeout = c.idleTimeout;
    start(ok, {}, limits);
    HttpConnection conn(addr());
    if (c.afterARequest) {
      ASSERT_EQ(conn.request("GET", "/").status, 200);
    } else {
      conn.rawExchange("GET / HTTP/1.1\r\nHost: x\r\n", 10);
    }
    if (c.closed) {
      EXPECT_TRUE(eventually([&] { return server->openConnections() == 0; }));
    } else {
      std::this_thread::sleep_for(600ms);
      EXPECT_EQ(server->openConnections(), 1u);
      EXPECT_EQ(conn.request("GET", "/").status, 200);
    }
    server->stop();
    server.reset();
  }
}

TEST_F(HttpServerTest, ConnectionCap) {
  HttpServer::Limits limits;
  limits.maxConnections = 2;
  start(ok, {}, limits);
  // Both places are taken by connections that are in the middle of a request: a third is refused.
  HttpConnection busy1(addr());
  HttpConnection busy2(addr());
  (void)busy1.rawExchange("GET / HTTP/1.1\r\n", 0);
  (void)busy2.rawExchange("GET / HTTP/1.1\r\n", 0);
  ASSERT_TRUE(eventually([&] { return server->openConnections() == 2; }));
  std::this_thread::sleep_for(50ms);  // both have read their first bytes
  HttpConnection third(addr());
  const auto refused = third.request("GET", "/");
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.headers.at("connection"), "close");
  EXPECT_EQ(server->openConnections(), 2u);

  // Once one of them is gone, a newcomer is served.
  busy1.shutdownSend();
  ASSERT_TRUE(eventually([&] { return server->openConnections() == 1; }));
  HttpConnection fourth(addr());
  EXPECT_EQ(fourth.request("GET", "/").status, 200);
}

TEST_F(HttpServerTest, FullServerClosesTheLongestIdleConnectionForANewOne) {
  HttpServer::Limits limits;
  limits.maxConnections = 2;
  start(ok, {}, limits);
  HttpConnection first(addr());
  HttpConnection second(addr());
  ASSERT_EQ(first.request("GET", "/").status, 200);
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(second.request("GET", "/").status, 200);

  // Both wait for their next request: the one idle longest makes room, the newcomer is served.
  HttpConnection third(addr());
  EXPECT_EQ(third.request("GET", "/").status, 200);
  ASSERT_TRUE(eventually([&] { return server->openConnections() == 2; }));
  EXPECT_EQ(first.request("GET", "/").status, 0) << "the longest idle connection was closed";
  EXPECT_EQ(second.request("GET", "/").status, 200);
  EXPECT_TRUE(eventually([&] { return server->openConnections() == 2; }));
}

// A full server takes a place back from a header that has run past its grace before an idle
// connection; while half-sent first headers hold most places, an answered connection keeps its own.
TEST_F(HttpServerTest, UnfinishedHeadersGiveUpTheirPlace) {
  const std::string half = "GET / HTTP/1.1\r\nHost: x\r\n";  // the blank line that ends it never comes
  const struct {
    const char* name;
    std::chrono::milliseconds grace;
    std::string places;  // oldest first: 'a' answered and waiting for its next request, 'h' half a header
    std::string closed;  // per place: 'x' closed for the newcomer, '.' still open
    int newcomer;        // the newcomer's status
  } cases[] = {
      {"a header past its grace goes before an idle connection", 100ms, "ah", ".x", 200},
      {"a header within its grace stays, the idle connection goes", 60s, "ah", "x.", 200},
      {"half headers hold most places: the answered one stays", 60s, "ahh", "...", 503},
      {"and once past their grace, the oldest goes", 100ms, "ahh", ".x.", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpServer::Limits limits;
    limits.maxConnections = c.places.size();
    limits.headerGrace = c.grace;
    start(ok, {}, limits);
    std::vector<std::unique_ptr<HttpConnection>> places;
    for (char kind : c.places) {
      places.push_back(std::make_unique<HttpConnection>(addr()));
      if (kind == 'a') {
        ASSERT_EQ(places.back()->request("GET", "/").status, 200);
      } else {
        (void)places.back()->rawExchange(half, 0);
      }
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(eventually([&] { return server->openConnections() == c.places.size(); }));
    std::this_thread::sleep_for(150ms);  // past the short grace; all have read what was sent

    HttpConnection newcomer(addr());
    EXPECT_EQ(newcomer.request("GET", "/").status, c.newcomer);
    ASSERT_TRUE(eventually([&] { return server->openConnections() == c.places.size(); }));
    // An open connection still gets its request answered; a closed one gets nothing.
    for (std::size_t i = 0; i < places.size(); ++i) {
      const bool closed = c.places[i] == 'a' ? places[i]->request("GET", "/").status == 0
                                              : places[i]->rawExchange("\r\n", 500).empty();
      EXPECT_EQ(closed, c.closed[i] == 'x') << "place " << i;
    }
    server->stop();
    server.reset();
  }
}

// Many keep-alive clients on a few places, making room for each other all the time: every request
// is either answered or finds its connection closed, and the server stays within its cap and serving.
TEST_F(HttpServerTest, IdleConnectionsMakingRoomUnderChurn) {
  HttpServer::Limits limits;
  limits.maxConnections = 4;
  start(ok, {}, limits);
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&] {
      auto conn = std::make_unique<HttpConnection>(addr());
      for (int i = 0; i < 40; ++i) {
        const int status = conn->request("GET", "/").status;
        if (status == 200) {
          ++answered;
        } else {
          EXPECT_TRUE(status == 0 || status == 503) << status;
          conn = std::make_unique<HttpConnection>(addr());
        }
        if (i % 8 == 0) std::this_thread::sleep_for(2ms);
      }
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_GT(answered, 8 * 40 / 4);
  HttpConnection after(addr());
  EXPECT_EQ(after.request("GET", "/").status, 200);
  EXPECT_LE(server->openConnections(), 5u);
}

// Connections that end at once, many in a row from several clients, while others are accepted: the
// server keeps accepting and answering.
TEST_F(HttpServerTest, ShortConnectionsInARowLeaveItServing) {
  start(ok);
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        HttpConnection c(addr());
        if (i % 2) c.rawExchange("NOT HTTP\r\n\r\n", 0);
      }
    });
  }
  for (auto& c : clients) c.join();
  HttpConnection after(addr());
  EXPECT_EQ(after.request("GET", "/").status, 200);
  EXPECT_TRUE(eventually([&] { return server->openConnections() == 1; }));
}

TEST_F(HttpServerTest, TwoHostHeadersAre400BeforeAnyHandler) {
  std::atomic<int> calls{0};
  start([&](const Request&, Response& res) {
    ++calls;
    res.body = "ok";
  });
  const std::string cases[] = {
      "Host: " + addr() + "\r\n",                       // the same value twice
      "Host: localhost\r\n",                            // another value
      "host: " + addr() + "\r\n",                       // another spelling of the name
  };
  for (const auto& second : cases) {
    HttpConnection c(addr());
    const std::string reply = c.rawExchange(rawRequest(addr(), second), 2000);
    EXPECT_EQ(reply.rfind("HTTP/1.1 400", 0), 0u) << second << reply;
  }
  EXPECT_EQ(calls.load(), 0);
  HttpConnection c(addr());
  EXPECT_EQ(c.rawExchange(rawRequest(addr(), "Connection: close\r\n"), 2000).rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_EQ(calls.load(), 1);
}

#if !defined(_WIN32)
// Out of descriptors, accept fails again and again: the server has to wait between attempts and pick
// the connection up once descriptors are free.
TEST_F(HttpServerTest, AcceptErrorsBackOff) {
#ifdef __SANITIZE_ADDRESS__
  // With every descriptor taken, UBSan's memory check (it needs a pipe) reports false errors; the TSan
  // build runs this test.
  GTEST_SKIP() << "needs a build without ASan/UBSan";
#endif
  start(ok);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  const std::string ip = addr().substr(0, addr().rfind(':'));
  sa.sin_port = htons(static_cast<std::uint16_t>(std::stoi(addr().substr(addr().rfind(':') + 1))));
  ASSERT_EQ(inet_pton(AF_INET, ip.c_str(), &sa.sin_addr), 1);
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(client, 0);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int probe = ::dup(0);
  ASSERT_GE(probe, 0);
  ::close(probe);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(probe) + 8;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<int> fillers;  // every descriptor below the limit taken
  for (int fd; (fd = ::dup(0)) >= 0;) fillers.push_back(fd);

  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);  // waits in the backlog
  std::this_thread::sleep_for(400ms);
  const std::size_t errors = server->acceptErrors();

  for (int fd : fillers) ::close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_GE(errors, 1u);
  EXPECT_LE(errors, 12u) << "accept retried without waiting";

  const std::string req = rawRequest(addr(), "Connection: close\r\n");
  ASSERT_EQ(::send(client, req.data(), req.size(), 0), static_cast<ssize_t>(req.size()));
  std::string reply;
  char buf[512];
  for (ssize_t n; (n = ::recv(client, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
  ::close(client);
  EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
}
#endif

}  // namespace
}  // namespace klmr::http
