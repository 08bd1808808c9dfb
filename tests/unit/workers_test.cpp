#include "app/shell/workers.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "core/update.h"
#include "fake_clock.h"
#include "fake_http.h"
#include "platform/files.h"
#include "test_dir.h"

namespace klmr::app {
namespace {

using namespace std::chrono_literals;
using test::answer;
using test::FakeHttp;

const char* kOrigin = "https://svc.example";

std::unique_ptr<App> appWith(const TestDir& dir, std::shared_ptr<FakeHttp> http) {
  return newApp("Kalmirova", dir.path(), ServiceSetup{NewHosts({kOrigin}), http, {Duration(1), Duration(1)}});
}

std::shared_ptr<FakeHttp> serving(std::function<Result<platform::HttpAnswer>(const std::string& url)> f) {
  return std::make_shared<FakeHttp>(
      [f](const Context&, const platform::HttpRequest& r, std::atomic<bool>&) { return f(r.url); });
}

TEST(Workers, FetchConfigMergesAndRunsTheAnnouncedUpdate) {
  TestDir dir;
  const std::string exe = platform::joinPath(dir.path(), "Kalmirova");
  ASSERT_FALSE(platform::writeFileAtomic(exe, "running"));
  ASSERT_FALSE(platform::writeFileAtomic(exe + ".src", "next"));
  const std::string sha = FileSHA256(exe + ".src").value();
  auto http = serving([&](const std::string& url) -> Result<platform::HttpAnswer> {
    if (url.rfind("https://svc.example/k.exe?t=", 0) == 0) return answer(200, "next");
    EXPECT_EQ(url.rfind("https://svc.example/s/sv/launcher.json?t=", 0), 0u);
    return answer(200, R"({"version":"1.9.0","exeUrl":"https://svc.example/k.exe","sha256":")" + sha +
                           R"(","notice":"Bảo trì lúc 22h","links":{"donate":"https://d"}})");
  });
  auto app = newApp(exe, dir.path(), ServiceSetup{NewHosts({kOrigin}), http, {Duration(1), Duration(1)}});
  fetchConfig(*app, Context::background());
  std::lock_guard lock(app->mu);
  EXPECT_EQ(app->config.notice, "Bảo trì lúc 22h");
  EXPECT_EQ(app->config.links.donate, "https://d");
  EXPECT_EQ(app->config.news, DefaultConfig().news);
  EXPECT_EQ(app->updating, "ready");
  EXPECT_EQ(platform::readFile(exe).value(), "next");
  EXPECT_EQ(http->urls().size(), 2u);
}

TEST(Workers, FetchConfigFailureKeepsTheBuiltInConfiguration) {
  for (const std::string& body : std::vector<std::string>{"{\"notice\": 5}", "<html>", ""}) {
    TestDir dir;
    auto app = appWith(dir, serving([&](const std::string&) -> Result<platform::HttpAnswer> {
      if (body.empty()) return Error::New("refused");
      return answer(200, body);
    }));
    fetchConfig(*app, Context::background());
    std::lock_guard lock(app->mu);
    EXPECT_EQ(app->config, DefaultConfig()) << body;
    EXPECT_EQ(app->updating, "");
  }
}

// The poll's rhythm by a clock the test moves: 30 s after a count, 5 s after a first failure, 30 s
// again once the second failure has switched to "maintenance".
TEST(Workers, PollStatusKeepsItsRhythmUntilStopped) {
  struct Poll {
    std::int64_t online;  // what the service answers; -1: a reply without a count
    std::int64_t shown;   // the count published after it
    std::chrono::milliseconds next;
  };
  const Poll polls[] = {{321, 321, 30s}, {-1, 321, 5s}, {-1, -1, 30s}, {7, 7, 30s}};
  TestDir dir;
  auto clock = test::FakeClock::create();
  auto [stop, raise] = Context::withCancel(clock->background());
  std::atomic<std::size_t> served{0};
  auto app = newApp("Kalmirova", dir.path(),
                    ServiceSetup{NewHosts({kOrigin}), serving([&](const std::string& url) -> Result<platform::HttpAnswer> {
                                   EXPECT_EQ(url.rfind("https://svc.example/status?t=", 0), 0u);
                                   const std::size_t i = served++;
                                   if (i >= std::size(polls) || polls[i].online < 0) return answer(200, R"({"ok":false})");
                                   return answer(200, R"({"ok":true,"online":)" + std::to_string(polls[i].online) + "}");
                                 }),
                                 {Duration(0), Duration(0)}});
  std::thread worker([&, s = stop] { pollStatus(*app, s); });
  std::size_t waits = 1;
  for (std::size_t i = 0; i < std::size(polls); ++i) {
    ASSERT_TRUE(clock->awaitWaits(waits)) << "poll " << i << " then a wait";
    EXPECT_EQ(served.load(), i + 1) << "poll " << i;
    {
      std::lock_guard lock(app->mu);
      EXPECT_EQ(app->online, polls[i].shown) << "poll " << i;
      EXPECT_TRUE(app->onlineOK) << "poll " << i;
    }
    clock->advance(polls[i].next - 1ms);
    ASSERT_TRUE(clock->awaitWaits(++waits));
    EXPECT_EQ(served.load(), i + 1) << "no poll before " << polls[i].next.count() << " ms";
    clock->advance(1ms);
    ++waits;
  }
  raise();
  worker.join();
}

}  // namespace
}  // namespace klmr::app
