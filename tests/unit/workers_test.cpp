#include "app/workers.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "core/update.h"
#include "platform/files.h"
#include "fake_http.h"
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

TEST(Workers, PollStatusPublishesTheCountUntilStopped) {
  TestDir dir;
  std::atomic<int> polls{0};
  auto [stop, raise] = Context::withCancel(Context::background());
  auto app = appWith(dir, serving([&, r = raise](const std::string& url) -> Result<platform::HttpAnswer> {
    EXPECT_EQ(url.rfind("https://svc.example/status?t=", 0), 0u);
    ++polls;
    r();  // one poll is enough: the worker must then end instead of waiting 30 s
    return answer(200, R"({"ok":true,"online":321})");
  }));
  const auto start = Context::Clock::now();
  pollStatus(*app, stop);
  EXPECT_LT(Context::Clock::now() - start, 5s);
  EXPECT_EQ(polls.load(), 1);
  std::lock_guard lock(app->mu);
  EXPECT_EQ(app->online, 321);
  EXPECT_TRUE(app->onlineOK);
}

}  // namespace
}  // namespace klmr::app
