#include "core/autoclick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "platform/files.h"
#include "test_dir.h"

namespace klmr {
namespace {

void writeText(const TestDir& dir, const std::string& text) {
  std::ofstream(platform::joinPath(dir.path(), kClickFile), std::ios::binary) << text;
}

std::string readText(const TestDir& dir) {
  auto text = platform::readFile(platform::joinPath(dir.path(), kClickFile));
  return text.ok() ? *text : std::string("<missing>");
}

TEST(ClickSequence, WaitsAreClamped) {
  const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
      {-5, 1000}, {0, 1000}, {1, 100}, {50, 100}, {100, 100}, {700, 700}, {60000, 60000}, {60001, 60000},
      {std::numeric_limits<std::int64_t>::max(), 60000}, {std::numeric_limits<std::int64_t>::min(), 1000}};
  for (const auto& [in, want] : cases) EXPECT_EQ(NormalizeInterval(in), want) << in;
}

TEST(ClickSequence, LoopsAreClamped) {
  const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {{-1, 0}, {0, 0}, {5, 5}, {9999, 9999}, {20000, 9999}};
  for (const auto& [in, want] : cases) {
    ClickSpot s;
    s.loops = in;
    EXPECT_EQ(Normalize(s).loops, want) << in;
  }
}

TEST(ClickSequence, InvalidPointsAreDroppedAndTheListIsCapped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  ClickSpot s;
  s.steps = {{0.1, 0.1, 500}, {1.5, 0.2, 500}, {0.3, -0.01, 500}, {nan, 0.5, 500}, {0.5, inf, 500}, {1.0, 0.0, 0}};
  EXPECT_EQ(Normalize(s).steps, (std::vector<ClickStep>{{0.1, 0.1, 500}, {1.0, 0.0, 1000}}));

  ClickSpot many;
  for (int i = 0; i < 35; ++i) many.steps.push_back({i / 100.0, 0.5, 200});
  const ClickSpot kept = Normalize(many);
  ASSERT_EQ(kept.steps.size(), 30u);
  EXPECT_DOUBLE_EQ(kept.steps.back().x, 0.29);
  EXPECT_TRUE(kept.Ready());
  EXPECT_FALSE(ClickSpot{}.Ready());
}

TEST(ClickSequence, OlderOnePointForm) {
  ClickSpot old;
  old.x = 0.3;
  old.y = 0.7;
  old.set = true;
  old.intervalMs = 500;
  const ClickSpot n = Normalize(old);
  EXPECT_EQ(n.steps, (std::vector<ClickStep>{{0.3, 0.7, 500}}));
  EXPECT_EQ(n.x, 0);
  EXPECT_FALSE(n.set);
  EXPECT_EQ(n.intervalMs, 0);

  old.steps = {{0.9, 0.9, 2000}};  // a list wins over the older point
  EXPECT_EQ(Normalize(old).steps, (std::vector<ClickStep>{{0.9, 0.9, 2000}}));
}

TEST(ClickSequence, PixelConversion) {
  struct Case {
    ClickStep step;
    std::int64_t w, h;
    std::optional<ClientPoint> want;
  };
  const std::vector<Case> cases = {
      {{1.0, 1.0, 0}, 800, 600, ClientPoint{799, 599}},
      {{0.5, 0.25, 0}, 800, 600, ClientPoint{400, 150}},
      {{0.0, 0.0, 0}, 800, 600, ClientPoint{0, 0}},
      {{0.5, 0.5, 0}, 0, 600, std::nullopt},
      {{0.5, 0.5, 0}, 800, -1, std::nullopt},
      {{1.01, 0.5, 0}, 800, 600, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ClickPoint(c.step, c.w, c.h), c.want) << c.step.x << "," << c.step.y;

  const auto corner = StepFromClient(0, 0, 800, 600);
  ASSERT_TRUE(corner);
  EXPECT_DOUBLE_EQ(corner->x, 0.000625);
  EXPECT_DOUBLE_EQ(corner->y, 0.5 / 600);
  EXPECT_EQ(corner->waitMs, 1000);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {800, 0}, {0, 600}}) {
    EXPECT_FALSE(StepFromClient(x, y, 800, 600)) << x << "," << y;
  }
  EXPECT_FALSE(StepFromClient(0, 0, 0, 0));
  // Every pixel comes back as itself, at odd sizes too.
  for (auto [w, h] : std::vector<std::pair<int, int>>{{800, 600}, {7, 3}, {1, 1}, {1366, 768}}) {
    for (int x = 0; x < w; x += std::max(1, w / 50)) {
      for (int y = 0; y < h; y += std::max(1, h / 50)) {
        EXPECT_EQ(ClickPoint(*StepFromClient(x, y, w, h), w, h), (ClientPoint{x, y})) << w << "x" << h;
      }
    }
  }
}

TEST(ClickSequence, KeysAreTrimmedAndBounded) {
  ClickSpots in;
  in["  owned:an  "] = ClickSpot{0, 0, false, 0, {{0.5, 0.5, 300}}, 2};
  in[std::string(161, 'k')] = ClickSpot{};
  in[std::string(160, 'k')] = ClickSpot{};
  in["   "] = ClickSpot{};
  const ClickSpots out = Normalize(in);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(out.at("owned:an").loops, 2);
  EXPECT_TRUE(out.count(std::string(160, 'k')));

  ClickSpots lots;
  for (int i = 0; i < 60; ++i) lots["shared:u" + std::to_string(i)] = ClickSpot{};
  EXPECT_EQ(Normalize(lots).size(), 50u);
  EXPECT_EQ(Spot(out, "owned:nobody"), ClickSpot{});
}

TEST(ClickFile, RoundTripWritesOnlyStepsAndLoops) {
  TestDir dir;
  writeText(dir, R"({"spots":{"owned:an":{"x":0.3,"y":0.7,"set":true,"intervalMs":500},"guest":{"steps":[],"loops":-4}}})");
  ClickRead read = ReadClickPrefs(dir.path());
  EXPECT_EQ(read.found, ClickFile::Fine);
  ClickSpots spots = read.spots;
  ASSERT_EQ(spots.size(), 2u);
  EXPECT_EQ(spots.at("owned:an").steps, (std::vector<ClickStep>{{0.3, 0.7, 500}}));
  EXPECT_EQ(spots.at("guest").loops, 0);
  ASSERT_FALSE(SaveClickPrefs(dir.path(), spots));
  EXPECT_EQ(readText(dir), "{\n  \"spots\": {\n    \"guest\": {\n      \"steps\": [],\n      \"loops\": 0\n    },\n"
                           "    \"owned:an\": {\n      \"steps\": [\n        {\n          \"x\": 0.3,\n          \"y\": 0.7,\n"
                           "          \"waitMs\": 500\n        }\n      ],\n      \"loops\": 0\n    }\n  }\n}");
  EXPECT_EQ(LoadClickPrefs(dir.path()), spots);
}

TEST(ClickFile, UnreadableFilesGiveNothingAndAreKeptAside) {
  const std::vector<std::string> bad = {"{", "[]", R"({"spots":[]})", R"({"spots":{"a":{"steps":"x"}}})",
                                        R"({"spots":{"a":{"loops":1.5}}})"};
  for (const auto& text : bad) {
    TestDir dir;
    writeText(dir, text);
    const ClickRead read = ReadClickPrefs(dir.path());
    EXPECT_TRUE(read.spots.empty()) << text;
    EXPECT_EQ(read.found, ClickFile::Damaged) << text;
    EXPECT_EQ(readText(dir), text) << "loading never writes";
    ASSERT_FALSE(KeepDamagedClickPrefs(dir.path()));
    const auto names = dir.entries("");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("autoclick.json.bad-", 0), 0u) << names[0];
  }
  TestDir empty;
  const ClickRead none = ReadClickPrefs(empty.path());
  EXPECT_TRUE(none.spots.empty());
  EXPECT_EQ(none.found, ClickFile::Fine);
  EXPECT_FALSE(KeepDamagedClickPrefs(empty.path()));
}

TEST(ClickFile, SavingWithoutAFolderFails) {
  EXPECT_EQ(SaveClickPrefs("", {}).message(), "launcher: no settings dir");
}

}  // namespace
}  // namespace klmr
