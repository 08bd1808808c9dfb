#include "core/instancefile.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "scoped_env.h"
#include "test_dir.h"

namespace klmr {
namespace {

class InstanceFileTest : public ::testing::Test {
 protected:
  // Each test gets its own protection key (Linux keeps it under XDG_DATA_HOME).
  InstanceFileTest() : keyHome_("XDG_DATA_HOME", platform::joinPath(keys_.path(), "a")) {}

  std::string file() const { return platform::joinPath(dir.path(), kInstancesFile); }
  void writeFile(const std::string& text) { ASSERT_FALSE(platform::writeFileAtomic(file(), text)); }

  static InstanceRecord alice() {
    return {"owned:alice", "alice", 4321, 987654, "/games/FlashPlayer.exe", "Hoa - alice", 1700000000,
            "tok-secret-1", 502, "Lan", 2};
  }
  static InstanceRecord guest() {
    InstanceRecord r;
    r.id = "guest";
    r.pid = 4400;
    r.processStart = 987700;
    r.exe = "/games/FlashPlayer.exe";
    r.title = "Kalmirô";
    r.startedAt = 1700000050;
    return r;
  }

  TestDir dir;

 private:
  TestDir keys_;
  test::ScopedEnv keyHome_;
};

TEST_F(InstanceFileTest, RecordsComeBackAsWrittenWithTheTokenSealed) {
  ASSERT_FALSE(SaveInstanceRecords(dir.path(), {alice(), guest()}));
  const std::string text = *platform::readFile(file());
  EXPECT_EQ(text.find("tok-secret-1"), std::string::npos) << text;
  EXPECT_NE(text.find("\"processStart\": 987654"), std::string::npos) << text;

  const InstanceRecordsLoad got = LoadInstanceRecords(dir.path());
  EXPECT_FALSE(got.keptAside);
  ASSERT_EQ(got.records.size(), 2u);
  EXPECT_EQ(got.records[0], alice());
  EXPECT_EQ(got.records[1], guest());
}

TEST_F(InstanceFileTest, MissingFileGivesNothing) {
  const InstanceRecordsLoad got = LoadInstanceRecords(dir.path());
  EXPECT_TRUE(got.records.empty());
  EXPECT_FALSE(got.keptAside);
  EXPECT_TRUE(dir.entries("").empty());
}

TEST_F(InstanceFileTest, DamagedFileIsKeptAsideAndIgnored) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"cut short", R"({"games":[{"id":"owned:alice","pid":43)"},
      {"not JSON", "\x01\x02garbage"},
      {"an array", R"([{"id":"owned:alice","pid":4321}])"},
      {"games not a list", R"({"games":{"id":"owned:alice"}})"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir folder;
    const std::string path = platform::joinPath(folder.path(), kInstancesFile);
    ASSERT_FALSE(platform::writeFileAtomic(path, c.text));
    const InstanceRecordsLoad got = LoadInstanceRecords(folder.path());
    EXPECT_TRUE(got.records.empty());
    EXPECT_TRUE(got.keptAside);
    const auto names = folder.entries("");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("instances.json.bad-", 0), 0u) << names[0];
    EXPECT_EQ(*platform::readFile(platform::joinPath(folder.path(), names[0])), c.text);
    // The next save starts a fresh file beside the one kept aside.
    EXPECT_FALSE(SaveInstanceRecords(folder.path(), {guest()}));
    EXPECT_EQ(LoadInstanceRecords(folder.path()).records.size(), 1u);
  }
}

TEST_F(InstanceFileTest, BadRecordsAreLeftOutAndAForeignTokenIsForgotten) {
  writeFile(R"({"games":[
    {"id":"","pid":10,"processStart":1},
    {"id":"owned:bob","pid":0,"processStart":1},
    {"id":"owned:carl","pid":"12","processStart":1},
    "not a record",
    {"id":"owned:dan","username":"dan","pid":13,"processStart":7,"token":"c2VhbGVkIGJ5IHNvbWVvbmUgZWxzZQ"},
    {"id":"owned:eve","username":"eve","pid":14,"processStart":8,"token":"%%%"}
  ]})");
  const InstanceRecordsLoad got = LoadInstanceRecords(dir.path());
  EXPECT_FALSE(got.keptAside);
  ASSERT_EQ(got.records.size(), 2u);
  EXPECT_EQ(got.records[0].id, "owned:dan");
  EXPECT_EQ(got.records[0].pid, 13);
  EXPECT_EQ(got.records[0].token, "") << "a token that does not open is not used";
  EXPECT_EQ(got.records[1].id, "owned:eve");
  EXPECT_EQ(got.records[1].token, "");
}

}  // namespace
}  // namespace klmr
