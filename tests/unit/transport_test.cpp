#include "core/transport.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_clock.h"
#include "fake_http.h"

namespace klmr {
namespace {

using namespace std::chrono_literals;
using test::answer;
using test::FakeHttp;

const std::array<Duration, 2> kQuick = {Duration(1), Duration(2)};
const char* P = "https://p.example";
const char* F1 = "https://f1.example";
const char* F2 = "https://f2.example";

std::shared_ptr<Hosts> threeHosts() { return NewHosts({std::string(P) + "//", F1, "", F2}); }

ServiceRequest get(const std::string& url, bool retry = true) {
  ServiceRequest r;
  r.method = "GET";
  r.url = url;
  r.retry = retry;
  r.perAttempt = Duration(2000);
  r.total = Duration(6000);
  return r;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

TEST(Hosts, CandidatesFollowTheCurrentOrigin) {
  auto hosts = threeHosts();
  EXPECT_EQ(hosts->list(), (std::vector<std::string>{P, F1, F2}));

  auto c = hosts->candidates(std::string(P) + "/status?t=1");
  EXPECT_EQ(c.urls, (std::vector<std::string>{"https://p.example/status?t=1", "https://f1.example/status?t=1",
                                              "https://f2.example/status?t=1"}));
  hosts->mark(F1);
  c = hosts->candidates(P);
  EXPECT_EQ(c.origins, (std::vector<std::string>{F1, P, F2})) << "a URL that is exactly an origin matches";
  EXPECT_EQ(c.urls, c.origins);

  c = hosts->candidates(std::string(F2) + "?x");
  EXPECT_EQ(c.origins.front(), F1) << "any origin of the list matches, the order is the same";

  for (const std::string other : {"https://p.example.evil/x", "https://elsewhere/x", "p.example/x"}) {
    c = hosts->candidates(other);
    EXPECT_EQ(c.origins, std::vector<std::string>{""}) << other;
    EXPECT_EQ(c.urls, std::vector<std::string>{other});
  }
  hosts->mark("https://unknown");
  EXPECT_EQ(hosts->current(), F1);
  EXPECT_FALSE(hosts->isFallback(P));
  EXPECT_TRUE(hosts->isFallback(F2));
  EXPECT_FALSE(hosts->isFallback(""));
}

TEST(Transport, RefusedPrimaryFailsOverAndTheFallbackBecomesCurrent) {
  FakeHttp http([](const Context&, const platform::HttpRequest& r, std::atomic<bool>&) -> Result<platform::HttpAnswer> {
    if (startsWith(r.url, P)) return Error::New("connection refused");
    return answer(200, "ok");
  });
  auto hosts = threeHosts();
  ServiceReply reply = doRequest(Context::background(), http, hosts.get(), get(std::string(P) + "/a"), kQuick);
  EXPECT_FALSE(reply.err);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "ok");
  EXPECT_EQ(http.urls(), (std::vector<std::string>{"https://p.example/a", "https://p.example/a", "https://p.example/a",
                                                   "https://f1.example/a"}));
  EXPECT_EQ(hosts->current(), F1);

  (void)doRequest(Context::background(), http, hosts.get(), get(std::string(P) + "/b"), kQuick);
  EXPECT_EQ(http.urls().back(), "https://f1.example/b") << "the next call starts with the fallback";
}

TEST(Transport, FallbackNotFoundLosesToThePrimarysTransportError) {
  FakeHttp http([](const Context&, const platform::HttpRequest& r, std::atomic<bool>&) -> Result<platform::HttpAnswer> {
    if (startsWith(r.url, P)) return Error::New("reset by peer");
    return answer(404, "nope");
  });
  auto hosts = threeHosts();
  ServiceReply reply = doRequest(Context::background(), http, hosts.get(), get(std::string(P) + "/a"), kQuick);
  EXPECT_EQ(reply.err.message(), "reset by peer");
  EXPECT_EQ(http.requests().size(), 5u) << "a fallback's 404 is not asked again";
  EXPECT_EQ(hosts->current(), P);
}

TEST(Transport, PrimaryNotFoundIsAnAnswer) {
  FakeHttp http([](const Context&, const platform::HttpRequest&, std::atomic<bool>&) -> Result<platform::HttpAnswer> {
    return answer(404, "missing");
  });
  ServiceReply reply = doRequest(Context::background(), http, threeHosts().get(), get(std::string(P) + "/a"), kQuick);
  EXPECT_FALSE(reply.err);
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(http.requests().size(), 1u);
}

TEST(Transport, ServerErrorsAreRetriedThreeTimesPerOrigin) {
  FakeHttp http([](const Context&, const platform::HttpRequest& r, std::atomic<bool>& sent) -> Result<platform::HttpAnswer> {
    sent = true;
    return answer(503, r.url);
  });
  ServiceReply reply = doRequest(Context::background(), http, threeHosts().get(), get(std::string(P) + "/a"), kQuick);
  EXPECT_FALSE(reply.err);
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(reply.body, "https://p.example/a") << "the first origin's last answer";
  EXPECT_EQ(http.requests().size(), 9u);

  FakeHttp noRetry([](const Context&, const platform::HttpRequest&, std::atomic<bool>& sent) -> Result<platform::HttpAnswer> {
    sent = true;
    return answer(503);
  });
  reply = doRequest(Context::background(), noRetry, threeHosts().get(), get(std::string(P) + "/a", false), kQuick);
  EXPECT_EQ(reply.status, 503) << "without retrying a 5xx is the answer";
  EXPECT_EQ(noRetry.requests().size(), 1u);
}

TEST(Transport, NonRetryRequestIsSentAtMostOnce) {
  // The connection breaks after the whole request was written: the service may have acted on it.
  FakeHttp written([](const Context&, const platform::HttpRequest&, std::atomic<bool>& sent) -> Result<platform::HttpAnswer> {
    sent = true;
    return Error::New("EOF");
  });
  ServiceReply reply = doRequest(Context::background(), written, threeHosts().get(), get(std::string(P) + "/c", false), kQuick);
  EXPECT_EQ(reply.err.message(), "EOF");
  EXPECT_EQ(written.requests().size(), 1u);

  // Refused before anything was written: retried and failed over like any request.
  FakeHttp refused([](const Context&, const platform::HttpRequest&, std::atomic<bool>&) -> Result<platform::HttpAnswer> {
    return Error::New("connection refused");
  });
  reply = doRequest(Context::background(), refused, threeHosts().get(), get(std::string(P) + "/c", false), kQuick);
  EXPECT_EQ(reply.err.message(), "connection refused");
  EXPECT_EQ(refused.requests().size(), 9u);
}

TEST(Transport, UnknownOriginGoesOutUnchanged) {
  FakeHttp http([](const Context&, const platform::HttpRequest&, std::atomic<bool>&) -> Result<platform::HttpAnswer> {
    return Error::New("refused");
  });
  auto hosts = threeHosts();
  (void)doRequest(Context::background(), http, hosts.get(), get("https://other.example/x"), kQuick);
  EXPECT_EQ(http.urls(), std::vector<std::string>(3, "https://other.example/x"));
  EXPECT_EQ(hosts->current(), P);
}

TEST(Transport, EachOriginGetsItsShareOfTheTotal) {
  std::vector<Context::Clock::duration> budgets;
  std::mutex mu;
  FakeHttp http([&](const Context& ctx, const platform::HttpRequest&, std::atomic<bool>&) -> Result<platform::HttpAnswer> {
    {
      std::lock_guard lock(mu);
      budgets.push_back(*ctx.deadline() - ctx.now());
    }
    return Error::New("refused");
  });
  ServiceRequest r = get(std::string(P) + "/a");
  r.perAttempt = Duration(100000);
  r.total = Duration(3000);
  const std::array<Duration, 2> none = {Duration(0), Duration(0)};
  // The clock stands still, so the shares are exact.
  auto clock = test::FakeClock::create();
  (void)doRequest(clock->background(), http, threeHosts().get(), r, none);
  ASSERT_EQ(budgets.size(), 9u);
  EXPECT_EQ(budgets[0], 1000ms) << "the first of three origins gets a third";
  EXPECT_EQ(budgets[3], 1500ms) << "the second gets half of what is left";
  EXPECT_EQ(budgets[6], 3000ms) << "the last gets the rest";
}

TEST(Transport, CancelDuringBackoffEndsAtOnce) {
  auto clock = test::FakeClock::create();
  auto [ctx, cancel] = Context::withCancel(clock->background());
  FakeHttp http([](const Context&, const platform::HttpRequest&, std::atomic<bool>&) -> Result<platform::HttpAnswer> {
    return Error::New("refused");
  });
  // Cancelled while it waits 0.5 s before its second attempt; the clock never gets there.
  std::thread canceller([&clock, c = cancel] {
    EXPECT_TRUE(clock->awaitWaits(1));
    c();
  });
  ServiceReply reply = doRequest(ctx, http, threeHosts().get(), get(std::string(P) + "/a"));
  canceller.join();
  EXPECT_EQ(reply.err.message(), "refused") << "the last outcome";
  EXPECT_EQ(http.requests().size(), 1u);
  EXPECT_EQ(retryBackoff, (std::array<Duration, 2>{Duration(500), Duration(1500)}));
}

}  // namespace
}  // namespace klmr
