#include "app/startup.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/native_i18n.h"

namespace klmr::app {
namespace {

TEST(Startup, ScanCommandLine) {
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> link;
    bool updated;
  } cases[] = {
      {{}, std::nullopt, false},
      {{"klmr://share/a", "klmr://share/b"}, "klmr://share/b", false},
      {{"KLMR://share/X"}, "KLMR://share/X", false},
      {{"--UPDATED"}, std::nullopt, false},
      {{"--updated", "kLmR:abc", "other"}, "kLmR:abc", true},
      {{"--updated=1", "xklmr:"}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const CommandLine cmd = scanCommandLine(c.args);
    EXPECT_EQ(cmd.shareLink, c.link);
    EXPECT_EQ(cmd.updated, c.updated);
  }
}

TEST(Startup, DebugOnlyForExactlyOne) {
  EXPECT_TRUE(debugEnabled("1"));
  for (const char* v : {"true", " 1", "1 ", "0", ""}) EXPECT_FALSE(debugEnabled(std::string(v))) << v;
  EXPECT_FALSE(debugEnabled(std::nullopt));
}

TEST(Startup, DirOf) {
  EXPECT_EQ(dirOf("C:\\Games\\Kalmirova.exe"), "C:\\Games");
  EXPECT_EQ(dirOf("/opt/k/Kalmirova"), "/opt/k");
  EXPECT_EQ(dirOf("C:/mixed\\dir/x.exe"), "C:/mixed\\dir");
  EXPECT_EQ(dirOf("Kalmirova.exe"), ".");
}

TEST(Startup, NativeTexts) {
  EXPECT_EQ(nativeTitle("en"), "Kalmiro");
  EXPECT_EQ(nativeTitle("vi"), "Kalmirô");
  EXPECT_EQ(nativeTitle("EN"), "Kalmirô");
  EXPECT_EQ(nativeWebViewMessage("en").rfind("Microsoft Edge WebView2 Runtime is not installed", 0), 0u);
  EXPECT_NE(nativeWebViewMessage("vi").find("\nCancel: thoát"), std::string::npos);
}

}  // namespace
}  // namespace klmr::app
