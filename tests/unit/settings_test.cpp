#include "core/settings.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "test_dir.h"

namespace klmr {
namespace {

Settings loadFrom(const TestDir& dir, const std::string& text) {
  EXPECT_FALSE(platform::writeFileAtomic(platform::joinPath(dir.path(), "settings.json"), text));
  return LoadSettings(dir.path());
}

Settings with(std::int64_t fps, bool discord, std::string lang, std::int64_t scale,
              std::optional<WindowPlace> window = std::nullopt) {
  return Settings{fps, discord, std::move(lang), scale, window};
}

TEST(Settings, LoadNormalisesOrFallsBack) {
  const struct {
    const char* file;
    Settings want;
  } cases[] = {
      {R"({"fps": 50})", with(30, true, "vi", 0)},
      {R"({"discord": false})", with(30, false, "vi", 0)},
      {R"({"lang": "fr", "uiScale": 79})", with(30, true, "vi", 0)},
      {R"({"lang": "EN", "uiScale": 200})", with(30, true, "vi", 200)},
      {R"({"fps": 45, "lang": "en", "uiScale": 201})", with(45, true, "en", 0)},
      {R"({"window": {"x": 1, "y": 1, "w": 0, "h": 10}})", with(30, true, "vi", 0)},
      {R"({"window": {"x": 20000, "y": 1, "w": 10, "h": 10}})", with(30, true, "vi", 0)},
      {R"({"window": {"x": 1, "y": -20000, "w": 10, "h": 10}})", with(30, true, "vi", 0)},
      {R"({"window": {"x": -19999, "y": 0, "w": 1, "h": 1, "max": true}})",
       with(30, true, "vi", 0, WindowPlace{-19999, 0, 1, 1, true})},
      {R"({"fps": "60", "discord": false})", DefaultSettings()},
      {R"(not json)", DefaultSettings()},
      {R"({"fps": 60} {"fps": 24})", DefaultSettings()},
      {R"([])", DefaultSettings()},
  };
  for (const auto& c : cases) {
    TestDir dir;
    EXPECT_EQ(loadFrom(dir, c.file), c.want) << c.file;
  }
}

TEST(Settings, MissingFileGivesDefaults) {
  TestDir dir;
  EXPECT_EQ(LoadSettings(dir.path()), with(30, true, "vi", 0));
}

TEST(Settings, SaveWritesTheExactFileForm) {
  TestDir dir;
  ASSERT_FALSE(SaveSettings(dir.path(), with(60, true, "en", 110, WindowPlace{120, 80, 1016, 679, true})));
  EXPECT_EQ(*platform::readFile(platform::joinPath(dir.path(), "settings.json")),
            "{\n  \"fps\": 60,\n  \"discord\": true,\n  \"lang\": \"en\",\n  \"uiScale\": 110,\n  \"window\": {\n"
            "    \"x\": 120,\n    \"y\": 80,\n    \"w\": 1016,\n    \"h\": 679,\n    \"max\": true\n  }\n}");

  ASSERT_FALSE(SaveSettings(dir.path(), with(61, false, "de", 0, WindowPlace{0, 0, 0, 0, false})));
  EXPECT_EQ(*platform::readFile(platform::joinPath(dir.path(), "settings.json")),
            "{\n  \"fps\": 30,\n  \"discord\": false,\n  \"lang\": \"vi\"\n}")
      << "saving normalises; zero scale and an invalid window are left out";
}

TEST(Settings, SaveWithoutFolderFailsAndWritesNothing) {
  EXPECT_EQ(SaveSettings("", DefaultSettings()).message(), "launcher: no settings dir");
}

}  // namespace
}  // namespace klmr
