// The fallback without a page: the three answers of its box, with the stand-in projector for "No".
#include <gtest/gtest.h>

#include <thread>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/games/manager.h"
#include "app/shell/startup.h"
#include "build_config.h"
#include "launcher_fixture.h"
#include "platform/dialogs.h"

namespace klmr::app {
namespace {

struct Box {
  std::string caption;
  std::string text;
  unsigned flags;
};

class FallbackTest : public test::LauncherFixture {
 protected:
  FallbackTest()
      : record_("KLMR_FAKE_FLASH_RECORD", platform::joinPath(dir.path(), "flash.log")),
        lifetime_("KLMR_FAKE_FLASH_LIFETIME_MS", "400"),
        browser_("BROWSER", platform::joinPath(dir.path(), "browser.sh")) {
    std::ofstream(platform::joinPath(dir.path(), "browser.sh"))
        << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << platform::joinPath(dir.path(), "browser.log") << "'\n";
    std::filesystem::permissions(platform::joinPath(dir.path(), "browser.sh"),
                                 std::filesystem::perms::owner_all);
  }
  void TearDown() override {
    platform::setMessageBoxHook({});
    LauncherFixture::TearDown();
  }

  // Answers the first box with `answer` and every later one with OK; records them all.
  void answer(int first) {
    platform::setMessageBoxHook(
        [this, first](const std::string& caption, const std::string& text, unsigned flags) {
          boxes.push_back({caption, text, flags});
          return boxes.size() == 1 ? first : platform::kAnswerOK;
        });
  }
  void setLanguage(const std::string& lang) {
    std::lock_guard lock(app->mu);
    app->settings.lang = lang;
  }
  std::string fileText(const char* name) const {
    auto text = platform::readFile(platform::joinPath(dir.path(), name));
    return text.ok() ? *text : std::string();
  }

  // The browser is started without waiting for it: its record shows up a moment later.
  std::string awaitFileText(const char* name) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text = fileText(name);
    while (text.empty() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      text = fileText(name);
    }
    return text;
  }

  std::vector<Box> boxes;

 private:
  test::ScopedEnv record_;
  test::ScopedEnv lifetime_;
  test::ScopedEnv browser_;
};

TEST_F(FallbackTest, AsksInTheSettingsLanguage) {
  const std::string page = build::kWebView2Download;  // the one part that is a build setting
  const struct {
    const char* lang;
    const char* caption;
    std::string text;
  } cases[] = {
      {"vi", "Kalmirô",
       "Máy tính chưa có Microsoft Edge WebView2 Runtime nên launcher không hiển thị được.\n"
       "\n"
       "Tải miễn phí tại:\n" +
           page +
           "\n"
           "Hoặc chạy Kalmirova.exe --browser để dùng launcher trong trình duyệt web.\n"
           "\n"
           "Yes: mở trang tải WebView2\n"
           "No: vào game ngay (không tự đăng nhập)\n"
           "Cancel: thoát"},
      {"en", "Kalmiro",
       "Microsoft Edge WebView2 Runtime is not installed, so the launcher cannot display its window.\n"
       "\n"
       "Download it free from:\n" +
           page +
           "\n"
           "Or start Kalmirova.exe --browser to use the launcher in your web browser.\n"
           "\n"
           "Yes: open the WebView2 download page\n"
           "No: start the game now (without auto-login)\n"
           "Cancel: quit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    boxes.clear();
    setLanguage(c.lang);
    answer(platform::kAnswerCancel);
    noWebView(Context::background(), *app);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].flags, 51u);
  }
}

TEST_F(FallbackTest, CancelOrClosedDoesNothing) {
  for (int result : {platform::kAnswerCancel, 0, platform::kAnswerOK}) {
    boxes.clear();
    answer(result);
    noWebView(Context::background(), *app);
    EXPECT_EQ(boxes.size(), 1u) << result;
  }
  EXPECT_EQ(fileText("browser.log"), "");
  EXPECT_EQ(fileText("flash.log"), "");
  EXPECT_EQ(service->requests(0, "/s/sv/version.txt").size(), 0u);
}

#ifndef _WIN32  // the browser is a script here; on Windows it would be the real one
TEST_F(FallbackTest, YesOpensTheDownloadPage) {
  answer(platform::kAnswerYes);
  noWebView(Context::background(), *app);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(awaitFileText("browser.log"), std::string(build::kWebView2Download) + "\n");
  EXPECT_EQ(fileText("flash.log"), "");
}
#endif

TEST_F(FallbackTest, NoStartsAGuestGameAndWaitsForIt) {
  setLanguage("en");
  {
    std::lock_guard lock(app->mu);
    app->settings.fps = 60;
  }
  answer(platform::kAnswerNo);
  const auto started = std::chrono::steady_clock::now();
  noWebView(Context::background(), *app);
  // Returned only after the projector ended by itself.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
  EXPECT_TRUE(app->game->registry().List().empty());
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(service->requests(0, "/s/sv/version.txt").size(), 1u);

  const std::string line = fileText("flash.log");
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.rfind(service->origin(0) + "/s/sv/en/GameLoaders.swf?", 0), 0u) << line;
  EXPECT_NE(line.find("&fps=60"), std::string::npos) << line;
  EXPECT_NE(line.find("&lang=en\n"), std::string::npos) << line;
  EXPECT_EQ(line.find("lu="), std::string::npos) << "a guest game carries no login: " << line;
  EXPECT_EQ(line.find("lt="), std::string::npos) << line;
}

TEST_F(FallbackTest, NoWithoutProjectorWarns) {
  const struct {
    const char* lang;
    const char* text;
  } cases[] = {
      {"vi", "Không tìm thấy FlashPlayer.exe cạnh Kalmirova.exe, hãy giải nén lại toàn bộ file zip"},
      {"en",
       "FlashPlayer.exe was not found next to the launcher. Extract the complete launcher archive again."},
  };
  // A launcher in a folder of its own, without the projector beside it.
  const std::string lonely = platform::joinPath(dir.path(), "lonely");
  ASSERT_FALSE(platform::createDirectories(lonely));
  std::vector<std::string> origins;
  for (int i = 0; i < sim::SimService::kOrigins; ++i) origins.push_back(service->origin(i));
  auto alone = newApp(platform::joinPath(lonely, "Kalmirova"), platform::joinPath(dir.path(), "data2"),
                      ServiceSetup{NewHosts(origins), nullptr, {Duration(5), Duration(10)}});
  for (const auto& c : cases) {
    boxes.clear();
    {
      std::lock_guard lock(alone->mu);
      alone->settings.lang = c.lang;
    }
    answer(platform::kAnswerNo);
    noWebView(Context::background(), *alone);
    ASSERT_EQ(boxes.size(), 2u) << c.lang;
    EXPECT_EQ(boxes[1].caption, std::string(c.lang) == "en" ? "Kalmiro" : "Kalmirô");
    EXPECT_EQ(boxes[1].text, c.text);
    EXPECT_EQ(boxes[1].flags, 48u);
  }
  EXPECT_TRUE(alone->game->registry().List().empty());
}

}  // namespace
}  // namespace klmr::app
