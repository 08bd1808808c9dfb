// The stand-in WebView2 loader as the launcher meets it: found beside the program, it reports a
// runtime, and the real window host runs on it, each navigation written to the file the tests read.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/win32/internal.h"
#include "platform/window_host.h"

namespace klmr::test {
namespace {

namespace win32 = platform::win32;

std::vector<nlohmann::json> readLog(const std::string& path) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

class FakeWebView2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, dir);
    log = std::string(dir) + "klmr-fake-webview2-" + std::to_string(::GetCurrentProcessId()) + ".log";
    std::remove(log.c_str());
    ::SetEnvironmentVariableA("KLMR_FAKE_WEBVIEW2_LOG", log.c_str());
  }
  void TearDown() override {
    ::SetEnvironmentVariableA("KLMR_FAKE_WEBVIEW2_LOG", nullptr);
    std::remove(log.c_str());
  }

  std::string log;
};

TEST_F(FakeWebView2Test, ReportsARuntime) { EXPECT_TRUE(platform::webview2Installed()); }

TEST_F(FakeWebView2Test, EachNavigationIsLoggedWithSettingsFolderAndBounds) {
  const struct {
    bool debug;
    const char* url;
  } cases[] = {
      {false, "http://127.0.0.1:4312/#k=key&lang=vi"},
      {true, "http://127.0.0.1:4313/#k=other&lang=en"},
  };
  std::size_t expected = 0;
  for (const auto& c : cases) {
    auto host = platform::createWindow({c.debug, "C:\\data\\Kalmirova\\WebView2", "Kalmirô", 1000, 640, {}, ""});
    ASSERT_NE(host, nullptr) << c.url;
    host->navigate(c.url);
    RECT client{};
    ::GetClientRect(static_cast<HWND>(host->nativeHandle()), &client);
    host->destroy();
    host->run();

    const auto lines = readLog(log);
    ASSERT_EQ(lines.size(), ++expected) << c.url;
    const auto& line = lines.back();
    EXPECT_EQ(line["event"], "navigate");
    EXPECT_EQ(line["url"], c.url);
    EXPECT_EQ(line["contextMenus"], c.debug) << c.url;
    EXPECT_EQ(line["devTools"], c.debug) << c.url;
    EXPECT_EQ(line["userDataFolder"], "C:\\data\\Kalmirova\\WebView2");
    EXPECT_EQ(line["bounds"], nlohmann::json({client.left, client.top, client.right, client.bottom}));
    EXPECT_GT(client.right, 0);
    EXPECT_EQ(line["pid"], ::GetCurrentProcessId());
  }
}

TEST_F(FakeWebView2Test, NoFileNamedNoLog) {
  ::SetEnvironmentVariableA("KLMR_FAKE_WEBVIEW2_LOG", nullptr);
  auto host = platform::createWindow({false, "C:\\data", "Kalmirô", 800, 600, {}, ""});
  ASSERT_NE(host, nullptr);
  host->navigate("http://127.0.0.1:4312/");
  host->destroy();
  host->run();
  EXPECT_FALSE(std::ifstream(log).good());
}

}  // namespace
}  // namespace klmr::test
