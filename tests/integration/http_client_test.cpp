// The platform HTTP client against a scripted loopback server: what goes over the wire, how answers,
// cut bodies and broken connections come back, and how time limits and cancellation end an exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "platform/http_client.h"
#include "scripted_server.h"

namespace klmr::platform {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using test::Behaviour;
using test::Fields;
using test::ScriptedServer;

struct Outcome {
  Result<HttpAnswer> result;
  bool sent;
  milliseconds took;
};

Outcome exchange(const HttpRequest& req, const Context& ctx = Context::background(),
                 milliseconds overall = 0ms) {
  const auto client = newHttpClient(overall);
  std::atomic<bool> sent{false};
  const auto start = Context::Clock::now();
  auto result = client->send(ctx, req, sent);
  const auto took = std::chrono::duration_cast<milliseconds>(Context::Clock::now() - start);
  return {std::move(result), sent.load(), took};
}

// Bytes that differ from position to position, so a shifted or shortened copy does not compare equal.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

bool iequal(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

TEST(HttpClient, RequestsGoOutAsGivenAndAnswersComeBack) {
  struct Case {
    const char* name;
    std::string method;
    std::string target;
    Fields headers;
    std::optional<std::string> body;
    Behaviour answer;
  };
  const Case cases[] = {
      {"GET with a repeated header",
       "GET",
       "/feed/launcher.json?v=2",
       {{"Cache-Control", "no-cache"}, {"X-Tag", "one"}, {"X-Tag", "two"}},
       std::nullopt,
       Behaviour::reply(200, "{\"version\":\"1.8.1\"}")},
      {"POST with a JSON body",
       "POST",
       "/api/login",
       {{"Content-Type", "application/json"}, {"Accept", "application/json"}},
       "{\"user\":\"An\"}",
       Behaviour::reply(201, "{}")},
      // Large enough that curl would otherwise ask for "100-continue" and write it in many pieces.
      {"POST with a 2 MiB body and no type",
       "POST",
       "/upload",
       {},
       pattern(2 << 20),
       Behaviour::reply(200, "ok")},
      {"a server error passes through", "GET", "/busy", {}, std::nullopt, Behaviour::reply(503, "busy")},
  };
  // Headers the transport itself may add; anything else would be a default we did not ask for
  // (Accept, Expect, Accept-Encoding, a form Content-Type).
  const std::vector<std::string> transport = {"Host", "Content-Length", "Connection", "User-Agent"};

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({c.answer});
    HttpRequest req{c.method, server.url(c.target), c.headers, c.body};
    const Outcome out = exchange(req);

    ASSERT_TRUE(out.result.ok()) << out.result.error().message();
    EXPECT_EQ(out.result->status, c.answer.status);
    EXPECT_EQ(out.result->body, c.answer.body);
    EXPECT_FALSE(out.result->readError);
    EXPECT_TRUE(out.sent);

    const auto got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, c.method);
    EXPECT_EQ(got[0].target, c.target);
    EXPECT_EQ(got[0].body, c.body.value_or(""));
    for (const auto& [name, value] : c.headers) {
      std::vector<std::string> want;
      for (const auto& [n, v] : c.headers) {
        if (n == name) want.push_back(v);
      }
      EXPECT_EQ(got[0].values(name), want) << name;
    }
    for (const auto& [name, value] : got[0].headers) {
      const bool asked = std::any_of(c.headers.begin(), c.headers.end(),
                                     [&](const auto& h) { return iequal(h.first, name); });
      const bool known =
          std::any_of(transport.begin(), transport.end(), [&](const auto& t) { return iequal(t, name); });
      EXPECT_TRUE(asked || known) << "unexpected header " << name << ": " << value;
    }
    const auto length = got[0].values("Content-Length");
    if (c.body) {
      EXPECT_EQ(length, std::vector<std::string>{std::to_string(c.body->size())});
    } else {
      EXPECT_TRUE(length.empty());
    }
  }
}

TEST(HttpClient, AnswerIsCutAtTheSizeLimitWithoutError) {
  struct Case {
    std::size_t length;
    std::size_t limit;
  };
  const Case cases[] = {{100, 10}, {100, 100}, {100, 101}, {100, 0}, {3 << 20, 1 << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " bytes, limit " + std::to_string(c.limit));
    const std::string body = pattern(c.length);
    ScriptedServer server({Behaviour::reply(200, body)});
    HttpRequest req{"GET", server.url("/big"), {}, std::nullopt, c.limit};
    const Outcome out = exchange(req);
    ASSERT_TRUE(out.result.ok()) << out.result.error().message();
    EXPECT_EQ(out.result->status, 200);
    EXPECT_EQ(out.result->body, body.substr(0, std::min(c.length, c.limit)));
    EXPECT_FALSE(out.result->readError) << out.result->readError.message();
  }
}

TEST(HttpClient, BrokenExchangesTellWhetherTheRequestWentOut) {
  struct Case {
    const char* name;
    std::optional<Behaviour> script;  // none: nothing listens on the port
    std::size_t bodySize;
    bool wantSent;
    int wantStatus;  // 0: the send itself fails
    std::string wantBody;
  };
  const Case cases[] = {
      {"connection refused", std::nullopt, 10, false, 0, ""},
      // More than the loopback socket buffers hold, so the close interrupts the writing.
      {"dropped while the body is written", Behaviour::dropEarly(), 16 << 20, false, 0, ""},
      {"dropped after reading the request", Behaviour::drop(), 10, true, 0, ""},
      {"body cut short", Behaviour::cutBody("0123456789", 4), 10, true, 200, "0123"},
      {"headers without the body", Behaviour::cutBody("0123456789", 0), 10, true, 200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ScriptedServer> server;
    if (c.script) server.emplace(std::vector<Behaviour>{*c.script});
    const std::string url = server ? server->url("/api/buy") : test::refusedURL("/api/buy");
    const Outcome out = exchange({"POST", url, {}, pattern(c.bodySize)});

    EXPECT_EQ(out.sent, c.wantSent);
    if (c.wantStatus == 0) {
      ASSERT_FALSE(out.result.ok());
      EXPECT_FALSE(out.result.error().message().empty());
      EXPECT_FALSE(Is(out.result.error(), errCanceled) || Is(out.result.error(), errDeadlineExceeded));
    } else {
      ASSERT_TRUE(out.result.ok()) << out.result.error().message();
      EXPECT_EQ(out.result->status, c.wantStatus);
      EXPECT_EQ(out.result->body, c.wantBody);
      EXPECT_TRUE(out.result->readError);
    }
    if (server) {
      EXPECT_EQ(server->requests().size(), 1u);
    }
  }
}

TEST(HttpClient, TimeLimitsAndCancellationEndTheExchange) {
  enum class End { Deadline, CancelDuring, CancelledBefore, ClientLimit };
  struct Case {
    const char* name;
    Behaviour script;
    End end;
    milliseconds after;  // the Context's time-out, the cancel, or the client's own limit
    const Error* want;   // null: the client's own time-out, which is not the caller's Context ending
    bool answered;       // the status arrived, so the end shows as a read error
  };
  const Case cases[] = {
      {"deadline while the server says nothing", Behaviour::hang(), End::Deadline, 200ms,
       &errDeadlineExceeded, false},
      // Longer, so that the head and the first bytes are in even on a busy machine.
      {"deadline in the middle of the body", Behaviour::stall("0123456789", 3), End::Deadline, 500ms,
       &errDeadlineExceeded, true},
      {"cancelled from another thread", Behaviour::hang(), End::CancelDuring, 100ms, &errCanceled, false},
      {"cancelled before sending", Behaviour::hang(), End::CancelledBefore, 0ms, &errCanceled, false},
      {"the client's own limit", Behaviour::hang(), End::ClientLimit, 200ms, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({c.script});
    // A broken client fails the case at this outer limit instead of hanging the suite.
    const Context safety = Context::withTimeout(Context::background(), 3s).first;
    auto [ctx, cancel] =
        c.end == End::Deadline ? Context::withTimeout(safety, c.after) : Context::withCancel(safety);
    std::thread canceller;
    if (c.end == End::CancelledBefore) cancel();
    if (c.end == End::CancelDuring) {
      canceller = std::thread([&ctx = ctx, cancel = cancel, after = c.after] {
        if (ctx.sleep(after)) cancel();
      });
    }
    const Outcome out = exchange({"POST", server.url("/api/login"), {}, "{}"}, ctx,
                                 c.end == End::ClientLimit ? c.after : 0ms);
    if (canceller.joinable()) canceller.join();

    EXPECT_GE(out.took, c.after * 3 / 4);
    EXPECT_LT(out.took, c.after + 800ms);
    EXPECT_EQ(out.sent, c.end != End::CancelledBefore);
    EXPECT_EQ(server.requests().size(), c.end == End::CancelledBefore ? 0u : 1u);
    Error err;
    if (c.answered) {
      ASSERT_TRUE(out.result.ok()) << out.result.error().message();
      EXPECT_EQ(out.result->status, 200);
      EXPECT_EQ(out.result->body, "012");
      err = out.result->readError;
    } else {
      ASSERT_FALSE(out.result.ok());
      err = out.result.error();
    }
    ASSERT_TRUE(err);
    if (c.want != nullptr) {
      EXPECT_TRUE(Is(err, *c.want)) << err.message();
    } else {
      EXPECT_FALSE(Is(err, errCanceled) || Is(err, errDeadlineExceeded)) << err.message();
    }
  }
}

TEST(HttpClient, RedirectsAreFollowedAsABrowserWould) {
  struct Case {
    int code;
    const char* wantMethod;
    bool bodyKept;
  };
  const Case cases[] = {{301, "GET", false}, {302, "GET", false}, {303, "GET", false}, {307, "POST", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ScriptedServer server(
        {Behaviour::redirect(c.code, "/landed?from=start"), Behaviour::reply(200, "landed")});
    const Outcome out = exchange({"POST", server.url("/start"), {}, "{\"a\":1}"});
    ASSERT_TRUE(out.result.ok()) << out.result.error().message();
    EXPECT_EQ(out.result->status, 200);
    EXPECT_EQ(out.result->body, "landed");
    EXPECT_TRUE(out.sent);

    const auto got = server.requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[1].method, c.wantMethod);
    EXPECT_EQ(got[1].target, "/landed?from=start");
    EXPECT_EQ(got[1].body, c.bodyKept ? "{\"a\":1}" : "");
  }
}

TEST(HttpClient, RedirectLocationsAreResolvedAgainstTheRequest) {
  struct Case {
    std::string location;  // OTHER stands for the host and port of a second server
    std::string wantTarget;
  };
  const Case cases[] = {
      {"http://OTHER/absolute?k=v", "/absolute?k=v"},
      {"//OTHER/same-scheme", "/same-scheme"},
      {"/rooted", "/rooted"},
      {"sibling", "/dir/sub/sibling"},
      {"./here/", "/dir/sub/here/"},
      {"../up?a=b", "/dir/up?a=b"},
      {"../../../../top", "/top"},
      {"?page=2", "/dir/sub/start?page=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    ScriptedServer other({Behaviour::reply(200, "landed")});
    std::string location = c.location;
    if (const auto at = location.find("OTHER"); at != std::string::npos) {
      location.replace(at, 5, other.url("").substr(std::string("http://").size()));
    }
    ScriptedServer server({Behaviour::redirect(302, location), Behaviour::reply(200, "landed")});
    const Outcome out = exchange({"GET", server.url("/dir/sub/start?x=1"), {}, std::nullopt});
    ASSERT_TRUE(out.result.ok()) << out.result.error().message();
    EXPECT_EQ(out.result->body, "landed");

    auto landed = other.requests();
    const auto here = server.requests();
    landed.insert(landed.end(), here.begin() + 1, here.end());
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].target, c.wantTarget);
  }
}

TEST(HttpClient, RedirectLoopEndsAfterTenFollows) {
  ScriptedServer server({Behaviour::redirect(302, "/again")});
  const Outcome out = exchange({"GET", server.url("/again"), {}, std::nullopt});
  EXPECT_FALSE(out.result.ok());
  EXPECT_EQ(server.requests().size(), 11u);
}

TEST(HttpClient, HeadersThatWouldSplitTheRequestAreRefused) {
  ScriptedServer server({Behaviour::reply(200)});
  const Fields bad[] = {{{"X-Note", "a\r\nX-Injected: 1"}}, {{"Bad Name", "v"}}, {{"", "v"}}};
  for (const auto& headers : bad) {
    const Outcome out = exchange({"GET", server.url("/"), headers, std::nullopt});
    EXPECT_FALSE(out.result.ok()) << headers[0].first;
    EXPECT_FALSE(out.sent);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, OneClientServesSeveralThreadsAtOnce) {
  ScriptedServer server({Behaviour::reply(200, "same").after(20ms)});
  const auto client = newHttpClient(5000ms);
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      std::atomic<bool> sent{false};
      auto r = client->send(Context::background(),
                            {"GET", server.url("/n/" + std::to_string(i)), {}, std::nullopt}, sent);
      if (r.ok() && r->status == 200 && r->body == "same" && sent) ++good;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 4);
  EXPECT_EQ(server.requests().size(), 4u);
}

}  // namespace
}  // namespace klmr::platform
