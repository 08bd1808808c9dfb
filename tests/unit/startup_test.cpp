#include "app/shell/startup.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/shell/native_texts.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/scheme.h"
#include "scoped_env.h"
#include "test_dir.h"

namespace klmr::app {
namespace {

TEST(Startup, ScanCommandLine) {
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> link;
    bool updated;
    bool browser = false;
  } cases[] = {
      {{}, std::nullopt, false},
      {{"klmr://share/a", "klmr://share/b"}, "klmr://share/b", false},
      {{"KLMR://share/X"}, "KLMR://share/X", false},
      {{"--UPDATED"}, std::nullopt, false},
      {{"--updated", "kLmR:abc", "other"}, "kLmR:abc", true},
      {{"--updated=1", "xklmr:"}, std::nullopt, false},
      {{"--browser"}, std::nullopt, false, true},
      {{"klmr:x", "--browser", "--updated"}, "klmr:x", true, true},
      {{"--BROWSER", "--browser=1", "-browser"}, std::nullopt, false, false},
      // What a launcher in the browser passes to itself when an update restarts it.
      {{std::string(kUpdatedBrowser)}, std::nullopt, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
    const CommandLine cmd = scanCommandLine(c.args);
    EXPECT_EQ(cmd.shareLink, c.link);
    EXPECT_EQ(cmd.updated, c.updated);
    EXPECT_EQ(cmd.browser, c.browser);
  }
}

// Where the page goes: the browser when asked for, or under Wine when no page engine is there; the
// fallback box only on a Windows without the engine.
TEST(Startup, ChoosePageHost) {
  const struct {
    bool asked, engine, wine;
    PageHost want;
  } cases[] = {
      {false, true, false, PageHost::window},     {false, false, false, PageHost::fallback},
      {false, false, true, PageHost::browser},    {false, true, true, PageHost::window},
      {true, true, false, PageHost::browser},     {true, false, false, PageHost::browser},
      {true, false, true, PageHost::browser},     {true, true, true, PageHost::browser},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choosePageHost(c.asked, c.engine, c.wine), c.want)
        << "asked " << c.asked << ", engine " << c.engine << ", wine " << c.wine;
  }
}

TEST(Startup, DebugOnlyForExactlyOne) {
  EXPECT_TRUE(debugEnabled("1"));
  for (const char* v : {"true", " 1", "1 ", "0", ""}) EXPECT_FALSE(debugEnabled(std::string(v))) << v;
  EXPECT_FALSE(debugEnabled(std::nullopt));
}

TEST(Startup, DirOf) {
  EXPECT_EQ(platform::dirOf("C:\\Games\\Kalmirova.exe"), "C:\\Games");
  EXPECT_EQ(platform::dirOf("/opt/k/Kalmirova"), "/opt/k");
  EXPECT_EQ(platform::dirOf("C:/mixed\\dir/x.exe"), "C:/mixed\\dir");
  EXPECT_EQ(platform::dirOf("Kalmirova.exe"), ".");
}

TEST(Startup, NativeTexts) {
  EXPECT_EQ(nativeTitle("en"), "Kalmiro");
  EXPECT_EQ(nativeTitle("vi"), "Kalmirô");
  EXPECT_EQ(nativeTitle("EN"), "Kalmirô");
  EXPECT_EQ(nativeWebViewMessage("en").rfind("Microsoft Edge WebView2 Runtime is not installed", 0), 0u);
  EXPECT_NE(nativeWebViewMessage("vi").find("\nCancel: thoát"), std::string::npos);
  // The way around the missing engine, in each language's own words.
  EXPECT_NE(nativeWebViewMessage("en").find("\nOr start Kalmirova.exe --browser to use the launcher in your web "
                                            "browser.\n"),
            std::string::npos);
  EXPECT_NE(nativeWebViewMessage("vi").find("\nHoặc chạy Kalmirova.exe --browser để dùng launcher trong trình duyệt "
                                            "web.\n"),
            std::string::npos);
}

// The English boxes pick their text by the whole Vietnamese message; Vietnamese shows the message itself.
TEST(Startup, NativeErrorTexts) {
  const char* const general = "The launcher could not complete the requested action.";
  const struct {
    Error err;
    const char* english;
  } cases[] = {
      {Error::New("Link chia sẻ không hợp lệ"), "The share link is invalid."},
      {Error::New("Không tìm thấy tài khoản"), "Account not found."},
      {Error::New("Không tìm thấy FlashPlayer.exe cạnh Kalmirova.exe, hãy giải nén lại toàn bộ file zip"),
       "FlashPlayer.exe was not found next to the launcher. Extract the complete launcher archive again."},
      {Error::New("Tài khoản này đang chạy"), "This account is already running."},
      {Error::New("Đã mở tối đa 5 game cùng lúc, hãy dừng bớt một game"),
       "At most 5 games can run at once. Stop one of them first."},
      // Whole texts only: added detail, a wrapped known error, a different case or a part of one.
      {Error::New("Tài khoản này đang chạy: pid 42"), general},
      {Error::WithContext("import", Error::New("Không tìm thấy tài khoản")), general},
      {Error::New("tài khoản này đang chạy"), general},
      {Error::New("Không tìm thấy"), general},
      {Error::New("Đã mở tối đa %d game cùng lúc, hãy dừng bớt một game"), general},
      {Error::New(""), general},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err.message());
    EXPECT_EQ(nativeError("en", c.err), c.english);
    EXPECT_EQ(nativeError("vi", c.err), c.err.message());
    EXPECT_EQ(nativeError("EN", c.err), c.err.message()) << "only \"en\" is English";
  }
  EXPECT_EQ(nativeError("en", Error()), "");
  EXPECT_EQ(nativeError("vi", Error()), "");
  EXPECT_EQ(nativeShareResult("vi", "erin", Error()), "Đã thêm tài khoản được chia sẻ: erin");
  EXPECT_EQ(nativeShareResult("en", "erin", Error()), "Shared account added: erin");
  EXPECT_EQ(nativeShareResult("en", "erin", Error::New("Link chia sẻ không hợp lệ")), "The share link is invalid.");
}

}  // namespace
}  // namespace klmr::app

namespace klmr::app {
namespace {

TEST(Startup, OnlyTheInstalledLauncherRegistersTheScheme) {
  const std::string name = platform::kLauncherFileName;
  const struct {
    std::string exe;
    bool registers;
  } cases[] = {
      {"C:\\Games\\" + name, true},
      {"/opt/games/" + name, true},
      {name, true},
      {"C:\\Games\\" + asciiLower(name), true},
      {"C:\\Games\\" + name + ".new", false},
      {"C:\\Games\\Kalmirova2.exe", false},
      {"C:\\" + name + "\\other", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLauncherFile(c.exe), c.registers) << c.exe;
}

#ifndef _WIN32
TEST(Startup, DesktopEntryForTheScheme) {
  TestDir dir;
  test::ScopedEnv data("XDG_DATA_HOME", dir.path());
  const std::string entryPath = platform::joinPath(dir.path(), "applications/kalmirova-klmr.desktop");
  ASSERT_FALSE(platform::registerScheme("/opt/k 1/Kalmirova"));
  auto entry = platform::readFile(entryPath);
  ASSERT_TRUE(entry.ok());
  EXPECT_NE(entry->find("\nExec=\"/opt/k 1/Kalmirova\" %u\n"), std::string::npos) << *entry;
  EXPECT_NE(entry->find("\nMimeType=x-scheme-handler/klmr;\n"), std::string::npos) << *entry;

  // Moved launcher: the entry follows it; characters special to desktop entries are escaped.
  ASSERT_FALSE(platform::registerScheme("/home/u/50%$x\\y/Kalmirova"));
  entry = platform::readFile(entryPath);
  ASSERT_TRUE(entry.ok());
  EXPECT_NE(entry->find("\nExec=\"/home/u/50%%\\\\$x\\\\\\\\y/Kalmirova\" %u\n"), std::string::npos) << *entry;

  EXPECT_TRUE(platform::registerScheme("/bad\npath"));
}
#endif

}  // namespace
}  // namespace klmr::app
