#include <gtest/gtest.h>

#include "app/assistant/assistant.h"
#include "core/loginerr.h"
#include "core/text.h"

namespace klmr::app {
namespace {

std::string runes(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(AutoText, CleanCharNameAndStep) {
  struct Case {
    std::string in, name, step;
  };
  const Case cases[] = {
      {"  Hồng Liên  ", "Hồng Liên", "Hồng Liên"},
      {runes("ấ", 30), runes("ấ", 24), runes("ấ", 30)},
      {" \t Đang   làm\n nhiệm  vụ ", "Đang   làm\n nhiệm  vụ", "Đang làm nhiệm vụ"},
      {runes("a ", 70), runes("a ", 12), runes("a ", 60)},  // cut, not trimmed again
      {"\u00a0\u3000", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanCharName(c.in), c.name) << c.in;
    EXPECT_EQ(CleanStep(c.in), c.step) << c.in;
  }
  EXPECT_EQ(runeCount(CleanStep(runes("ư", 130))), 120u);
}

TEST(AutoStatus, ProbeFromReadsRepliesAndErrors) {
  struct Case {
    const char* name;
    Result<std::string> reply;
    AutoStatus want;
  };
  const Case cases[] = {
      {"not in game", Result<std::string>(Error::API(400, "Nhân vật chưa vào game")), {.NotInGame = true}},
      {"other service error", Result<std::string>(Error::API(400, "Nhân vật chưa vào game.")), {.Failed = true}},
      {"same text, no service error", Result<std::string>(Error::New("Nhân vật chưa vào game")), {.Failed = true}},
      {"network", Result<std::string>(networkError(Error::New("refused"))), {.Failed = true}},
      {"not JSON", Result<std::string>(std::string("{")), {.Failed = true}},
      {"wrong type", Result<std::string>(std::string(R"({"status":{"startedAt":"1"}})")), {.Failed = true}},
      {"no status", Result<std::string>(std::string(R"({"ok":true,"char":"Liên","x":1})")), {.Char = "Liên"}},
      {"null status", Result<std::string>(std::string(R"({"char":"A","status":null})")), {.Char = "A"}},
      {"status",
       Result<std::string>(std::string(
           R"({"char":"A","status":{"kind":"k","name":"N","state":"running","startedAt":9007199254740993,"error":"e","step":"s","more":[]}})")),
       {.HasStatus = true, .Kind = "k", .Name = "N", .State = "running", .StartedAt = 9007199254740993, .Error = "e",
        .Char = "A", .Step = "s"}},
  };
  for (const auto& c : cases) {
    const AutoStatus s = probeFrom(c.reply);
    EXPECT_EQ(s.Failed, c.want.Failed) << c.name;
    EXPECT_EQ(s.NotInGame, c.want.NotInGame) << c.name;
    EXPECT_EQ(s.HasStatus, c.want.HasStatus) << c.name;
    EXPECT_EQ(s.Kind, c.want.Kind) << c.name;
    EXPECT_EQ(s.Name, c.want.Name) << c.name;
    EXPECT_EQ(s.State, c.want.State) << c.name;
    EXPECT_EQ(s.StartedAt, c.want.StartedAt) << c.name;
    EXPECT_EQ(s.Error, c.want.Error) << c.name;
    EXPECT_EQ(s.Char, c.want.Char) << c.name;
    EXPECT_EQ(s.Step, c.want.Step) << c.name;
  }
}

}  // namespace
}  // namespace klmr::app
