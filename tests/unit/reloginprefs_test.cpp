#include "core/reloginprefs.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "test_dir.h"

namespace klmr {
namespace {

std::string filePath(const TestDir& dir) { return platform::joinPath(dir.path(), "relogin.json"); }

ReloginPrefs loadFrom(const TestDir& dir, const std::string& text) {
  EXPECT_FALSE(platform::writeFileAtomic(filePath(dir), text));
  return LoadReloginPrefs(dir.path());
}

ReloginPrefs prefsOf(std::map<std::string, ReloginSetting> m) { return ReloginPrefs{std::move(m)}; }

TEST(ReloginPrefs, LoadNormalisesOrFallsBackToEmpty) {
  const std::string longId(161, 'a');
  const std::string maxId(160, 'b');
  const struct {
    std::string file;
    ReloginPrefs want;
  } cases[] = {
      {R"({"accounts": {"owned:an": {"on": true, "charId": 7, "lineId": 2, "resume": true}}})",
       prefsOf({{"owned:an", {true, 7, 2, true}}})},
      {R"({"accounts": {"owned:an": {"on": true, "charId": -5, "lineId": -1}}})",
       prefsOf({{"owned:an", {true, 0, 0, false}}})},
      {R"({"accounts": {"": {"on": true}, "shared:b": {"resume": true}}})", prefsOf({{"shared:b", {false, 0, 0, true}}})},
      {R"({"accounts": {")" + longId + R"(": {"on": true}, ")" + maxId + R"(": {"on": true}}})",
       prefsOf({{maxId, {true, 0, 0, false}}})},
      {R"({"accounts": {"owned:an": {"on": "yes"}}})", {}},
      {R"({"accounts": {"owned:an": {"charId": 1.5}}})", {}},
      {R"({"accounts": {"owned:an": {"charId": 9223372036854775808}}})", {}},
      {R"({"accounts": []})", {}},
      {R"({"accounts": null})", {}},
      {R"({})", {}},
      {R"([])", {}},
      {R"(not json)", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    TestDir dir;
    EXPECT_EQ(loadFrom(dir, c.file), c.want) << c.file;
  }
}

TEST(ReloginPrefs, MissingFileOrFolderGivesEmpty) {
  TestDir dir;
  EXPECT_TRUE(LoadReloginPrefs(dir.path()).Accounts.empty());
  EXPECT_TRUE(LoadReloginPrefs("").Accounts.empty());
}

TEST(ReloginPrefs, AtMostFiftyAccountsAreKept) {
  std::string file = R"({"accounts": {)";
  for (int i = 0; i < 60; ++i) {
    if (i > 0) file += ",";
    file += "\"owned:u";
    file += std::to_string(100 + i);
    file += "\": {\"on\": true}";
  }
  file += "}}";
  TestDir dir;
  const ReloginPrefs got = loadFrom(dir, file);
  EXPECT_EQ(got.Accounts.size(), 50u);

  ASSERT_FALSE(SaveReloginPrefs(dir.path(), got));
  EXPECT_EQ(LoadReloginPrefs(dir.path()), got) << "what was kept survives a save and a load";
}

TEST(ReloginPrefs, ForGivesTheZeroSettingForUnknownAccounts) {
  const ReloginPrefs p = prefsOf({{"owned:an", {true, 3, 4, true}}});
  EXPECT_EQ(p.For("owned:an"), (ReloginSetting{true, 3, 4, true}));
  EXPECT_EQ(p.For("owned:bo"), ReloginSetting{});
}

TEST(ReloginPrefs, SaveWritesTheNormalisedFile) {
  TestDir dir;
  ASSERT_FALSE(SaveReloginPrefs(dir.path(), prefsOf({{"owned:an", {true, -5, 2, true}}, {"", {true, 1, 1, true}}})));
  EXPECT_EQ(*platform::readFile(filePath(dir)),
            "{\n  \"accounts\": {\n    \"owned:an\": {\n      \"on\": true,\n      \"charId\": 0,\n"
            "      \"lineId\": 2,\n      \"resume\": true\n    }\n  }\n}");

  ASSERT_FALSE(SaveReloginPrefs(dir.path(), {}));
  EXPECT_EQ(*platform::readFile(filePath(dir)), "{\n  \"accounts\": {}\n}") << "the map is never absent";
}

TEST(ReloginPrefs, SaveWithoutFolderFails) {
  EXPECT_EQ(SaveReloginPrefs("", {}).message(), "launcher: no settings dir");
}

TEST(ReloginPrefs, DamagedFileIsKeptAsideBeforeItIsReplaced) {
  const struct {
    const char* file;
    bool keptAside;
  } cases[] = {
      {"{\"accounts\": {\"owned:an\": {\"on\": tr", true},
      {R"({"accounts": {"owned:an": {"on": 1}}})", true},
      {R"({"accounts": {"owned:an": {"on": true, "charId": -3}}})", false},
  };
  for (const auto& c : cases) {
    TestDir dir;
    ASSERT_FALSE(platform::writeFileAtomic(filePath(dir), c.file));
    EXPECT_TRUE(LoadReloginPrefs(dir.path()).Accounts.size() <= 1);
    EXPECT_EQ(*platform::readFile(filePath(dir)), c.file) << "loading never writes";

    ASSERT_FALSE(SaveReloginPrefs(dir.path(), prefsOf({{"owned:bo", {true, 0, 0, true}}})));
    const auto names = dir.entries("");
    if (!c.keptAside) {
      EXPECT_EQ(names, std::vector<std::string>{"relogin.json"}) << c.file;
      continue;
    }
    ASSERT_EQ(names.size(), 2u) << c.file;
    EXPECT_EQ(names[0], "relogin.json");
    EXPECT_EQ(names[1].rfind("relogin.json.bad-", 0), 0u);
    EXPECT_EQ(*platform::readFile(platform::joinPath(dir.path(), names[1])), c.file);
    EXPECT_EQ(LoadReloginPrefs(dir.path()).For("owned:bo"), (ReloginSetting{true, 0, 0, true}));
  }
}

}  // namespace
}  // namespace klmr
