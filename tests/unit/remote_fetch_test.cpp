// Fetching the public documents, the online-count tracker and the update decision.
#include <gtest/gtest.h>

#include "core/remote.h"
#include "core/status.h"
#include "core/update.h"
#include "fake_http.h"

namespace klmr {
namespace {

using test::answer;
using test::FakeHttp;

const std::array<Duration, 2> kQuick = {Duration(1), Duration(1)};

FakeHttp serving(int status, std::string body) {
  return FakeHttp([status, body](const Context&, const platform::HttpRequest&, std::atomic<bool>&)
                      -> Result<platform::HttpAnswer> { return answer(status, body); });
}

TEST(RemoteFetch, BustAppendsATimeParameter) {
  EXPECT_EQ(bust("https://h/a").rfind("https://h/a?t=", 0), 0u);
  EXPECT_EQ(bust("https://h/a?x=1").rfind("https://h/a?x=1&t=", 0), 0u);
}

TEST(RemoteFetch, GetBodySendsNoCacheAndReportsStatus) {
  FakeHttp http = serving(503, "down");
  auto body = getBody(Context::background(), http, nullptr, "https://h/status", 100, kQuick);
  EXPECT_EQ(body.error().message(), "https://h/status: http 503");
  const auto req = http.requests().front();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.headers, (std::vector<std::pair<std::string, std::string>>{{"Cache-Control", "no-cache"}}));
  EXPECT_EQ(req.sizeLimit, 100u);
  EXPECT_FALSE(req.body.has_value());
}

TEST(RemoteFetch, FetchOnline) {
  const std::pair<std::string, std::int64_t> cases[] = {
      {R"({"ok":true,"online":120})", 120}, {R"({"ok":true,"online":0})", 0},
      {R"({"ok":false,"online":50})", -1},  {R"({"ok":true,"online":"5"})", -1},
      {"not json", -1},                    {R"({"ok":true,"online":-3})", -1},
      {R"({"ok":true,"online":-9223372036854775808})", -1},
  };
  for (const auto& [body, want] : cases) {
    FakeHttp http = serving(200, body);
    EXPECT_EQ(FetchOnline(Context::background(), http, nullptr, "https://h/status", kQuick), want) << body;
  }
}

TEST(RemoteFetch, FetchVersion) {
  const std::pair<std::string, std::string> cases[] = {
      {"0a1b2c\r\nmore lines\n", "0a1b2c"},
      {"  deadbeef  ", "deadbeef"},
      {"0A1B2C\n", ""},
      {"", ""},
      {std::string(65, 'a'), ""},
      {"12 34", ""},
  };
  for (const auto& [body, want] : cases) {
    FakeHttp http = serving(200, body);
    const std::string got = FetchVersion(Context::background(), http, nullptr, "https://h/v.txt", kQuick);
    if (!want.empty()) {
      EXPECT_EQ(got, want);
    } else {
      EXPECT_TRUE(got.size() >= 2 && got.size() <= 10 &&
                  got.find_first_not_of("0123456789") == std::string::npos) << body << " -> " << got;
    }
  }
}

TEST(RemoteFetch, FetchConfigRejectsWhatDoesNotDecode) {
  FakeHttp bad = serving(200, R"({"news": "none"})");
  EXPECT_FALSE(FetchConfig(Context::background(), bad, nullptr, "https://h/l.json", kQuick).ok());
  FakeHttp good = serving(200, R"({"notice":"N","news":[{"title":"T"}]})");
  auto c = FetchConfig(Context::background(), good, nullptr, "https://h/l.json", kQuick);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->notice, "N");
  EXPECT_EQ(c->news.size(), 1u);
}

TEST(StatusTracker, SequencesOfPolls) {
  const struct {
    std::vector<std::int64_t> results;
    std::vector<std::int64_t> shown;
    std::vector<bool> known;
    std::vector<int> waitSeconds;
  } cases[] = {
      {{120, -1, 130}, {120, 120, 130}, {true, true, true}, {30, 5, 30}},
      {{-1, -1}, {-1, -1}, {false, true}, {5, 30}},
      {{-1, -1, -1, 0}, {-1, -1, -1, 0}, {false, true, true, true}, {5, 30, 30, 30}},
  };
  for (const auto& c : cases) {
    StatusTracker t;
    for (std::size_t i = 0; i < c.results.size(); ++i) {
      t.Observe(c.results[i]);
      EXPECT_EQ(t.shown(), c.shown[i]) << i;
      EXPECT_EQ(t.known(), c.known[i]) << i;
      EXPECT_EQ(t.Next(), Duration(c.waitSeconds[i] * 1000)) << i;
    }
  }
}

TEST(Update, VersionsAndAnnouncements) {
  EXPECT_EQ(versionParts(" v1.8.1-beta"), (std::vector<std::int64_t>{1, 8, 1}));
  EXPECT_EQ(versionParts("2..x.99999999999999999999"), (std::vector<std::int64_t>{2, 0, 0, 0}));
  EXPECT_EQ(versionParts(""), std::vector<std::int64_t>{0});
  const struct {
    const char* a;
    const char* b;
    int want;
  } cmp[] = {{"1.8.2", "1.8.1", 1}, {"1.8", "1.8.0", 0}, {"1.10", "1.9", 1}, {"V2", "1", -1}, {"1.8.1+x", "1.8.1", 0}};
  for (const auto& c : cmp) EXPECT_EQ(CompareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;

  RemoteConfig c;
  c.version = "1.9.0";
  c.exeURL = "https://h/k.exe";
  c.sha256 = std::string(64, 'A');
  EXPECT_TRUE(NeedsUpdate("1.8.1", c));
  RemoteConfig older = c;
  older.version = "1.8.1";
  RemoteConfig http = c;
  http.exeURL = "HTTPS://h/k.exe";
  RemoteConfig shortHash = c;
  shortHash.sha256 = std::string(63, 'a');
  RemoteConfig badHash = c;
  badHash.sha256 = std::string(63, 'a') + "g";
  for (const auto& no : {older, http, shortHash, badHash}) EXPECT_FALSE(NeedsUpdate("1.8.1", no));
}

}  // namespace
}  // namespace klmr
