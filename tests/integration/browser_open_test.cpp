// The Linux window host opening the page: the browser gets the private forwarding page, and when the
// opener fails (xdg-open without a desktop, say) the launcher tells how to open the page by hand
// without ever printing the keyed address; the stop signals end its loop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/files.h"
#include "platform/window_host.h"
#include "scoped_env.h"
#include "test_dir.h"

namespace klmr::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* kURL = "http://127.0.0.1:1/#k=0123456789abcdef0123456789abcdef0123456789abcdef&lang=vi";
constexpr const char* kKey = "0123456789abcdef0123456789abcdef0123456789abcdef";

class BrowserOpenTest : public ::testing::Test {
 protected:
  BrowserOpenTest() : runtime_("XDG_RUNTIME_DIR", dir.path()), browser_("BROWSER", dir.path() + "/browser.sh") {
    ::chmod(dir.path().c_str(), 0700);
  }

  // The browser: a script that records its argument, then runs `then`.
  void browser(const std::string& then) {
    const std::string script = dir.path() + "/browser.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << dir.path() << "/opened.txt'\n" << then << "\n";
    ::chmod(script.c_str(), 0700);
  }
  std::string opened() const {
    auto text = readFile(dir.path() + "/opened.txt");
    return text.ok() ? *text : std::string();
  }

  // What navigate printed, and how long it took.
  std::string navigate(const std::string& hint, std::chrono::milliseconds& took) {
    WindowOptions options;
    options.openHint = hint;
    auto host = createWindow(options);
    EXPECT_NE(host, nullptr);
    std::ostringstream err;
    auto* const old = std::cerr.rdbuf(err.rdbuf());
    const auto started = std::chrono::steady_clock::now();
    if (host) host->navigate(kURL);
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::cerr.rdbuf(old);
    return err.str();
  }

  TestDir dir;

 private:
  test::ScopedEnv runtime_;
  test::ScopedEnv browser_;
};

TEST_F(BrowserOpenTest, AFailedOpenerTellsHowToOpenThePage) {
  const std::string page = dir.path() + "/kalmirova/page.html";
  const std::string hint = "the demo service's account: username demo, password demo123";
  const struct {
    const char* name;
    const char* then;  // what the browser does after recording its argument
    bool told;
  } cases[] = {
      {"no method available", "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3", true},
      {"killed", "kill -9 $$", true},
      {"opened", "exit 0", false},
      {"still running, as a browser in the foreground", "sleep 5", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)removeFile(dir.path() + "/opened.txt");
    browser(c.then);
    std::chrono::milliseconds took{};
    const std::string told = navigate(hint, took);
    EXPECT_EQ(opened(), "file://" + page + "\n") << "the browser gets the forwarding page";
    EXPECT_EQ(told.find(kKey), std::string::npos) << told;
    EXPECT_LT(took, 4s) << "a browser still running is not waited for";
    if (!c.told) {
      EXPECT_EQ(told, "");
      continue;
    }
    EXPECT_NE(told.find("open this file in a browser: " + page + "\n"), std::string::npos) << told;
    EXPECT_NE(told.find(hint), std::string::npos) << told;
  }
}

TEST_F(BrowserOpenTest, AMissingOpenerIsTold) {
  test::ScopedEnv missing("BROWSER", dir.path() + "/no-such-browser");
  std::chrono::milliseconds took{};
  const std::string told = navigate("", took);
  EXPECT_NE(told.find("open this file in a browser: " + dir.path() + "/kalmirova/page.html\n"), std::string::npos)
      << told;
  EXPECT_EQ(told.find(kKey), std::string::npos) << told;
}

// A SIGTERM that comes while the page is still being opened (before the loop runs) is kept for the loop,
// which then ends at once, and does not end the process; once the window is gone the signal's usual
// handling is back.
TEST_F(BrowserOpenTest, AStopSignalBeforeTheLoopRunsEndsTheLoop) {
  auto host = createWindow(WindowOptions{});
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(::raise(SIGTERM), 0);
  const auto started = std::chrono::steady_clock::now();
  host->run();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  host.reset();
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace klmr::platform
