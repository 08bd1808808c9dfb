// Account calls and document fetches through 1,000 drawn fault schedules of the three origins, on a
// virtual clock. For every call: it ends within its limits, a call that must not be repeated reaches
// the service at most once, its result is the reply the failover rules pick (worked out here by a
// model of those rules), and the origin kept afterwards is the one that answered.
//   KLMR_FAILOVER_SEED=n    replays one schedule
//   KLMR_FAILOVER_COUNT=n   draws n schedules (seeds 1..n) instead of 1,000
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/accountapi.h"
#include "core/loginerr.h"
#include "core/remote.h"
#include "core/transport.h"
#include "scheduled_origins.h"

namespace klmr {
namespace {

using namespace std::chrono_literals;
using test::Fault;
using test::Schedule;
using test::Step;
using TimePoint = TimeSource::TimePoint;

const std::array<std::string, 3> kOrigins = {"https://p.test", "https://f1.test", "https://f2.test"};

enum class Call {
  Token,
  ShareCreate,
  AutoStart,
  AutoStatus,
  Session,
  Closed,
  ShareList,
  Config,
  Online,
  Version
};

struct CallInfo {
  Call call;
  const char* name;
  const char* path;
  bool retry;
  Duration perAttempt;
  Duration total;
};

const std::vector<CallInfo> kCalls = {
    {Call::Token, "token", "/account/api/launcher-token", true, 12s, 40s},
    {Call::ShareCreate, "share-create", "/account/api/share/create", false, 12s, 40s},
    {Call::AutoStart, "auto-start", "/account/api/auto/start", false, 12s, 40s},
    {Call::AutoStatus, "auto-status", "/account/api/auto/status", true, 12s, 40s},
    {Call::Session, "session", "/account/api/launcher/session", true, 12s, 40s},
    {Call::Closed, "closed", "/account/api/launcher/offline", true, 12s, 40s},
    {Call::ShareList, "share-list", "/account/api/share/list", true, 12s, 40s},
    {Call::Config, "config", "/s/sv/launcher.json", true, 7s, 30s},
    {Call::Online, "online", "/status", true, 7s, 30s},
    {Call::Version, "version", "/s/sv/version.txt", true, 7s, 15s},
};

std::string n(int number) {
  return std::to_string(number);
}

// The good reply of each call, marked with the attempt's number.
std::string goodReply(const std::string& path, int number) {
  if (path == "/account/api/launcher-token") return R"({"ok":true,"token":"tok)" + n(number) + R"("})";
  if (path == "/account/api/share/create") return R"({"ok":true,"code":"code)" + n(number) + R"("})";
  if (path.rfind("/account/api/auto/", 0) == 0) return R"({"ok":true,"attempt":)" + n(number) + "}";
  if (path == "/account/api/launcher/session")
    return R"({"ok":true,"online":true,"charName":"c)" + n(number) + R"("})";
  if (path == "/account/api/launcher/offline") return R"({"ok":true,"closed":)" + n(number) + "}";
  if (path == "/account/api/share/list")
    return R"({"ok":true,"keys":[{"id":)" + n(number) + R"(,"label":"k"}]})";
  if (path == "/s/sv/launcher.json") return R"({"notice":"notice)" + n(number) + R"("})";
  if (path == "/status") return R"({"ok":true,"online":)" + n(number) + "}";
  if (path == "/s/sv/version.txt") return "fa" + n(number) + "\n";
  return "";
}

// What a call gave, as one text.
struct CallResult {
  bool ok = false;
  std::string value;  // on success
  Error err;
};

CallResult run(const CallInfo& info, const Context& ctx, platform::HttpClient& http,
               const std::shared_ptr<Hosts>& hosts) {
  AccountAPI api;
  api.http = &http;
  api.base = kOrigins[0];
  api.hosts = hosts;
  auto text = [](const auto& r, auto value) {
    return r.ok() ? CallResult{true, value(*r), {}} : CallResult{false, "", r.error()};
  };
  auto same = [](const std::string& s) { return s; };
  const std::string doc = kOrigins[0] + info.path;
  switch (info.call) {
    case Call::Token:
      return text(api.LauncherToken(ctx, "an", "pw", ""), same);
    case Call::ShareCreate:
      return text(api.ShareCreate(ctx, "label", "an", "pw", ""), same);
    case Call::AutoStart:
      return text(api.AutoCall(ctx, "start", Json{{"kind", "fish"}}, "an", "tok"), same);
    case Call::AutoStatus:
      return text(api.AutoCall(ctx, "status", Json::object(), "an", "tok"), same);
    case Call::Session:
      return text(api.Session(ctx, "an", "tok"), [](const GameSession& s) { return s.charName; });
    case Call::Closed:
      return text(api.ReportGameClosed(ctx, "an", 0, "tok"), [](std::int64_t c) { return n(int(c)); });
    case Call::ShareList:
      return text(api.ShareList(ctx, "an", "pw", ""),
                  [](const std::vector<ShareKey>& k) { return k.at(0).id; });
    case Call::Config:
      return text(FetchConfig(ctx, http, hosts.get(), doc), [](const RemoteConfig& c) { return c.notice; });
    case Call::Online: {
      const std::int64_t online = FetchOnline(ctx, http, hosts.get(), doc);
      return online < 0 ? CallResult{false, "", Error::New("no count")}
                        : CallResult{true, n(int(online)), {}};
    }
    case Call::Version:
      return {true, FetchVersion(ctx, http, hosts.get(), doc), {}};
  }
  return {};
}

// The value a call gives when attempt `number` answered it well.
std::string goodValue(Call call, int number) {
  switch (call) {
    case Call::Token:
      return "tok" + n(number);
    case Call::ShareCreate:
      return "code" + n(number);
    case Call::AutoStart:
    case Call::AutoStatus:
      return goodReply("/account/api/auto/", number);
    case Call::Session:
      return "c" + n(number);
    case Call::Config:
      return "notice" + n(number);
    case Call::Version:
      return "fa" + n(number);
    default:
      return n(number);
  }
}

// ---- The model: the failover rules worked through one schedule, attempt by attempt. ----

struct ModelAttempt {
  bool made = true;  // false: the origin's share had ended before the attempt could start
  int origin = -1;
  TimePoint start{}, end{};
  bool sent = false;
  int status = 0;
  std::string err;
  int number = 0;
};

struct ModelCall {
  std::vector<ModelAttempt> attempts;
  std::optional<std::size_t> picked;  // the attempt whose outcome is the reply
  bool success = false;
  std::size_t cur = 0;  // the current origin afterwards
};

class Model {
 public:
  explicit Model(const Schedule& s) : schedule_(s) {}

  ModelCall call(const CallInfo& info, TimePoint now) {
    ModelCall m;
    const TimePoint totalEnd = now + info.total;
    std::vector<std::size_t> order = {cur_};
    for (std::size_t i = 0; i < kOrigins.size(); ++i) {
      if (i != cur_) order.push_back(i);
    }
    std::optional<std::size_t> best;
    bool bestFallback404 = false;
    for (std::size_t i = 0; i < order.size(); ++i) {
      const std::size_t origin = order[i];
      const bool fallback = origin != 0;
      const std::size_t left = order.size() - i;
      const TimePoint shareEnd =
          left >= 2 ? now + (std::max(totalEnd - now, TimePoint::duration(0)) / long(left)) : totalEnd;
      // Up to three attempts on the origin, 500 ms and 1500 ms apart, within its share.
      std::size_t last = 0;
      for (std::size_t k = 0;; ++k) {
        ModelAttempt a = attempt(origin, now, std::min(now + info.perAttempt, shareEnd), shareEnd);
        now = a.made ? a.end : now;
        m.attempts.push_back(a);
        last = m.attempts.size() - 1;
        const bool done = succeeded(a, fallback, info.retry) || (a.err.empty() && a.status == 404) ||
                          (!info.retry && a.sent) || k == 2 || !a.made;
        if (done) break;
        const Duration wait = k == 0 ? 500ms : 1500ms;
        if (now + wait >= shareEnd) {
          now = shareEnd;
          break;
        }
        now += wait;
      }
      const ModelAttempt& a = m.attempts[last];
      if (succeeded(a, fallback, info.retry)) {
        cur_ = origin;
        m.picked = last;
        m.success = true;
        break;
      }
      const bool fallback404 = a.err.empty() && a.status == 404 && fallback;
      if (!best || (bestFallback404 && !fallback404)) {
        best = last;
        bestFallback404 = fallback404;
      }
      if ((!info.retry && a.sent) || now >= totalEnd) break;
    }
    if (!m.success) m.picked = best;
    m.cur = cur_;
    end_ = now;
    return m;
  }
  TimePoint end() const { return end_; }

 private:
  static bool succeeded(const ModelAttempt& a, bool fallback, bool retry) {
    return a.err.empty() && !(a.status == 404 && fallback) && !(a.status >= 500 && retry);
  }

  // One attempt from `now` that must end by `limit`; nothing goes out when the share has ended.
  ModelAttempt attempt(std::size_t origin, TimePoint now, TimePoint limit, TimePoint shareEnd) {
    ModelAttempt a;
    a.origin = int(origin);
    a.start = now;
    if (now >= shareEnd) {
      a.made = false;
      a.err = errDeadlineExceeded.message();
      return a;
    }
    a.number = ++made_;
    const std::string tag = " #" + n(a.number);
    const auto& steps = schedule_.origins[origin];
    const Step st = steps[std::min(next_[origin]++, steps.size() - 1)];
    const std::string timeout = errDeadlineExceeded.message();
    auto endsBy = [&](TimePoint t) { return t < limit; };
    a.sent = st.fault != Fault::Refuse;
    if (st.fault == Fault::Hang || !endsBy(now + st.delay)) {
      a.end = limit;
      a.err = timeout;
      return a;
    }
    a.end = now + st.delay;
    switch (st.fault) {
      case Fault::Refuse:
        a.err = "connection refused" + tag;
        break;
      case Fault::Drop:
        a.err = "connection reset" + tag;
        break;
      case Fault::ServerError:
        a.status = 500 + a.number;
        break;
      case Fault::NotFound:
        a.status = 404;
        break;
      case Fault::CutBody:
        a.status = 200;
        a.err = "transfer closed early" + tag;
        break;
      case Fault::SlowBody:
        a.status = 200;
        if (!endsBy(a.end + st.body)) {
          a.end = limit;
          a.err = timeout;
        } else {
          a.end += st.body;
        }
        break;
      default:
        a.status = 200;
        break;
    }
    return a;
  }

  const Schedule& schedule_;
  std::array<std::size_t, 3> next_{};
  std::size_t cur_ = 0;
  int made_ = 0;
  TimePoint end_{};
};

// ---- The checks. ----

// Service time in nanoseconds, readable in failure messages.
std::int64_t ns(TimePoint t) {
  return std::int64_t(t.time_since_epoch().count());
}
std::int64_t ns(Duration d) {
  return std::int64_t(std::chrono::nanoseconds(d).count());
}

bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The call's result for the picked outcome, as the caller's own rules turn it into a value or error.
void expectResult(const CallInfo& info, const CallResult& got, const ModelAttempt& picked, bool transportOk) {
  const bool good = transportOk && picked.status == 200;
  const bool account = std::string(info.path).rfind("/account/api/", 0) == 0;
  if (info.call == Call::Version) {
    if (good) {
      EXPECT_EQ(got.value, "fa" + n(picked.number));
    } else {
      EXPECT_TRUE(allDigits(got.value)) << "a random version stands in: " << got.value;
    }
    return;
  }
  if (good) {
    ASSERT_TRUE(got.ok) << got.err.message();
    EXPECT_EQ(got.value, goodValue(info.call, picked.number));
    return;
  }
  ASSERT_FALSE(got.ok) << "succeeded with " << got.value;
  if (info.call == Call::Online) return;  // a failed count is -1, nothing more to tell
  const std::string message = got.err.message();
  if (!picked.err.empty()) {
    EXPECT_TRUE(endsWith(message, picked.err)) << message << " / " << picked.err;
    if (account) {
      EXPECT_TRUE(Is(got.err, errNetwork)) << message;
    }
    return;
  }
  if (account) {
    const APIError* api = AsAPIError(got.err);
    ASSERT_NE(api, nullptr) << message;
    EXPECT_EQ(api->status, picked.status);
    if (picked.status == 404) {
      EXPECT_EQ(api->message, "missing #" + n(picked.number));
    }
  } else {
    EXPECT_TRUE(endsWith(message, ": http " + n(picked.status))) << message;
  }
}

std::optional<std::uint64_t> envNumber(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::strtoull(v, nullptr, 10);
}

std::vector<std::string> callNames() {
  std::vector<std::string> out;
  for (const auto& c : kCalls) out.emplace_back(c.name);
  return out;
}

// Runs one schedule; false when any check failed (the failures name the call).
bool runSchedule(std::uint64_t seed) {
  const Schedule schedule = test::drawSchedule(seed, kCalls.size());
  SCOPED_TRACE(test::describe(schedule, callNames()));
  auto clock = test::VirtualClock::create();
  const Context root = clock->background();
  test::ScheduledOrigins origins(schedule, kOrigins, goodReply);
  auto hosts = NewHosts({kOrigins[0], kOrigins[1], kOrigins[2]});
  Model model(schedule);
  const int failuresBefore =
      ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();

  for (std::size_t c = 0; c < schedule.calls.size(); ++c) {
    const CallInfo& info = kCalls[schedule.calls[c]];
    SCOPED_TRACE("call " + n(int(c) + 1) + ": " + info.name);
    const std::size_t before = origins.attempts().size();
    const TimePoint start = clock->now();
    const std::string curBefore = hosts->current();
    const ModelCall want = model.call(info, start);
    const CallResult got = run(info, root, origins, hosts);
    const std::vector<test::Attempt> made(origins.attempts().begin() + long(before),
                                          origins.attempts().end());

    // Limits, in service time.
    EXPECT_LE(ns(clock->now()) - ns(start), ns(info.total)) << "the call outlived its total limit";
    EXPECT_EQ(ns(clock->now()), ns(model.end())) << "the call ended at another time than the rules give";
    for (const auto& a : made) {
      EXPECT_LE(ns(a.end) - ns(a.start), ns(info.perAttempt)) << "an attempt outlived its limit";
    }
    // Requests that must not be repeated.
    if (!info.retry) {
      const auto reached =
          std::count_if(made.begin(), made.end(), [](const test::Attempt& a) { return a.sent; });
      EXPECT_LE(reached, 1) << "a call that is never repeated reached the service " << reached << " times";
      if (reached == 1) {
        EXPECT_TRUE(made.back().sent) << "attempts after one reached the service";
      }
    }
    // The attempts, their order and times, are the ones the rules give.
    std::vector<ModelAttempt> wantMade;
    for (const auto& a : want.attempts) {
      if (a.made) wantMade.push_back(a);
    }
    EXPECT_EQ(made.size(), wantMade.size()) << "number of attempts";
    for (std::size_t i = 0; i < std::min(made.size(), wantMade.size()); ++i) {
      SCOPED_TRACE("attempt " + n(int(i) + 1));
      EXPECT_EQ(made[i].origin, wantMade[i].origin);
      EXPECT_EQ(ns(made[i].start), ns(wantMade[i].start));
      EXPECT_EQ(ns(made[i].end), ns(wantMade[i].end));
      EXPECT_EQ(made[i].status, wantMade[i].status);
      EXPECT_EQ(made[i].err, wantMade[i].err);
      // Every origin is asked for the same path and query.
      EXPECT_EQ(made[i].url.substr(kOrigins[std::size_t(made[i].origin)].size()),
                made[0].url.substr(kOrigins[std::size_t(made[0].origin)].size()));
    }
    if (!made.empty()) {
      EXPECT_EQ(kOrigins[std::size_t(made[0].origin)], curBefore) << "the current origin goes first";
    }
    // The reply is the one the rules pick.
    if (want.picked) expectResult(info, got, want.attempts[*want.picked], want.success);
    // The origin kept is the one that answered last (unchanged when none answered).
    EXPECT_EQ(hosts->current(), kOrigins[want.cur]);
    if (want.success) {
      EXPECT_EQ(hosts->current(), kOrigins[std::size_t(want.attempts[*want.picked].origin)]);
    }
  }
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() ==
         failuresBefore;
}

TEST(FailoverProperty, RandomFaultSchedules) {
  if (auto seed = envNumber("KLMR_FAILOVER_SEED")) {
    EXPECT_TRUE(runSchedule(*seed));
    return;
  }
  const std::uint64_t count = envNumber("KLMR_FAILOVER_COUNT").value_or(1000);
  for (std::uint64_t seed = 1; seed <= count; ++seed) {
    if (!runSchedule(seed)) {
      ADD_FAILURE() << "schedule " << seed << " failed; replay it with KLMR_FAILOVER_SEED=" << seed;
      return;  // one schedule's failures are enough to read
    }
  }
}

}  // namespace
}  // namespace klmr
