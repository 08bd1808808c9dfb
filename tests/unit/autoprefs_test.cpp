#include "core/autoprefs.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "test_dir.h"

namespace klmr {
namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Each case is a record as the page might send it and the JSON that a save keeps of it.
struct BoundCase {
  const char* name;
  Json in;
  Json kept;  // only the keys named here are compared
};

class Bounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(Bounds, NormalizeKeepsOnlyWhatFits) {
  const auto& c = GetParam();
  AutoPrefs p;
  ASSERT_FALSE(decodeJSON(c.in, p));
  const Json out = toJSON(Normalize(p));
  for (auto it = c.kept.begin(); it != c.kept.end(); ++it) EXPECT_EQ(out[it.key()], it.value()) << it.key();
}

// "p" + std::to_string(i) trips a false -Wrestrict of GCC 12's string inlining in the Windows build.
std::string numbered(const char* prefix, int n) {
  std::string out(prefix);
  out += std::to_string(n);
  return out;
}

Json presetsOf(int n) {
  Json out = Json::array();
  for (int i = 0; i < n; ++i) out.push_back({{"name", numbered("p", i)}, {"kinds", {"a"}}});
  return out;
}

Json paramsOf(int n) {
  Json out = Json::object();
  for (int i = 0; i < n; ++i) out[numbered("k", 10 + i)] = "v";
  return out;
}

Json accountsOf(int n) {
  Json out = Json::object();
  for (int i = 0; i < n; ++i) out[numbered("owned:u", 100 + i)] = Json::array({"a"});
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Prefs, Bounds,
    ::testing::Values(
        BoundCase{"pins_trim_dedupe_length",
                  {{"pins", {"  fishing ", "fishing", std::string(33, 'x'), "", "   "}}},
                  {{"pins", {"fishing"}}}},
        BoundCase{"pins_limit_30", {{"pins", Json(std::vector<std::string>(40, "x"))}}, {{"pins", {"x"}}}},
        BoundCase{"collapsed_limit_32",
                  {{"collapsed", [] {
                      Json a = Json::array();
                      for (int i = 0; i < 40; ++i) a.push_back(numbered("s", i));
                      return a;
                    }()}},
                  {{"collapsed", [] {
                      Json a = Json::array();
                      for (int i = 0; i < 32; ++i) a.push_back(numbered("s", i));
                      return a;
                    }()}}},
        BoundCase{"preset_blank_empty_duplicate",
                  {{"presets",
                    {{{"name", "   "}, {"kinds", {"a"}}},
                     {{"name", "Sáng"}, {"kinds", {"  ", std::string(33, 'k')}}},
                     {{"name", " Sáng "}, {"kinds", {"a", "a", "b"}}},
                     {{"name", "Sáng"}, {"kinds", {"c"}}}}}},
                  {{"presets", {{{"name", "Sáng"}, {"kinds", {"a", "b"}}}}}}},
        BoundCase{"ninth_preset_dropped", {{"presets", presetsOf(9)}}, {{"presets", presetsOf(8)}}},
        BoundCase{"preset_name_cut_then_trimmed",
                  {{"presets", {{{"name", repeat("ạ", 39) + " " + repeat("b", 5)}, {"kinds", {"a"}}}}}},
                  {{"presets", {{{"name", repeat("ạ", 39)}, {"kinds", {"a"}}}}}}},
        BoundCase{"values_kind_trimmed_and_bounds",
                  {{"values",
                    {{"owned:a",
                      {{" fishing ", {{"ok", std::string(400, 'v')}, {"long", std::string(401, 'v')}}},
                       {"empty", {{"long", std::string(401, 'v')}}},
                       {"   ", {{"k", "v"}}}}}}}},
                  {{"values", {{"owned:a", {{"fishing", {{"ok", std::string(400, 'v')}}}}}}}}},
        BoundCase{"values_seventeenth_key_dropped",
                  {{"values", {{"owned:a", {{"sweep", paramsOf(17)}}}}}},
                  {{"values", {{"owned:a", {{"sweep", paramsOf(16)}}}}}}},
        BoundCase{"picks_empty_list_and_bad_id_dropped",
                  {{"picks", {{"owned:a", {"  "}}, {"", {"x"}}, {std::string(161, 'i'), {"x"}}, {"owned:b", {"y"}}}}},
                  {{"picks", {{"owned:b", {"y"}}}}}},
        BoundCase{"picks_limit_50_accounts", {{"picks", accountsOf(55)}}, {{"picks", accountsOf(50)}}},
        BoundCase{"switches_copied",
                  {{"hideLocked", true}, {"logOpen", true}, {"boardClosed", true}, {"histClosed", false}},
                  {{"hideLocked", true}, {"logOpen", true}, {"boardClosed", true}, {"histClosed", false}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(AutoPrefs, EmptyRecordHasEveryListAndMap) {
  EXPECT_EQ(encodeCompact(toJSON(Normalize({}))),
            R"({"collapsed":[],"picks":{},"values":{},"pins":[],"hideLocked":false,"logOpen":false,)"
            R"("presets":[],"boardClosed":false,"histClosed":false})" "\n");
}

TEST(AutoPrefs, SaveThenLoadGivesTheNormalisedRecord) {
  TestDir dir;
  AutoPrefs p;
  p.Pins = {" a ", "a", "b"};
  p.LogOpen = true;
  ASSERT_FALSE(SaveAutoPrefs(dir.path(), p));
  const AutoPrefs back = LoadAutoPrefs(dir.path());
  EXPECT_EQ(back.Pins, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(back.LogOpen);
  EXPECT_EQ(p.Pins.size(), 3u) << "the caller's record is not changed";
  EXPECT_EQ(SaveAutoPrefs("", p).message(), "launcher: no settings dir");
}

TEST(AutoPrefs, DamagedFileGivesDefaultsAndIsKeptAsideOnce) {
  for (const std::string& damaged : {std::string("{\"pins\": [1,"), std::string("{\"pins\": \"x\"}")}) {
    TestDir dir;
    const std::string path = platform::joinPath(dir.path(), kAutoPrefsFile);
    ASSERT_FALSE(platform::writeFileAtomic(path, damaged));
    EXPECT_EQ(toJSON(LoadAutoPrefs(dir.path())), toJSON(Normalize({})));
    EXPECT_EQ(dir.entries(""), std::vector<std::string>{kAutoPrefsFile}) << "loading writes nothing";

    AutoPrefs p;
    p.Pins = {"x"};
    ASSERT_FALSE(SaveAutoPrefs(dir.path(), p));
    const auto names = dir.entries("");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].rfind("auto_ui.json.bad-", 0), 0u);
    EXPECT_EQ(*platform::readFile(platform::joinPath(dir.path(), names[1])), damaged);
    EXPECT_EQ(LoadAutoPrefs(dir.path()).Pins, std::vector<std::string>{"x"});
    ASSERT_FALSE(SaveAutoPrefs(dir.path(), p));
    EXPECT_EQ(dir.entries("").size(), 2u) << "a sound file is replaced, not kept aside";
  }
}

}  // namespace
}  // namespace klmr
