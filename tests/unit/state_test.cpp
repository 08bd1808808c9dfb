// The state reply written as text against the same reply built as a JSON tree, byte for byte, with
// enough in it to exercise every kind of value: 50 accounts, running games, the assistant maps, text
// that needs escaping or is not valid UTF-8.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "app/api.h"
#include "app/app.h"
#include "app/games/manager.h"
#include "core/json.h"
#include "platform/files.h"
#include "test_dir.h"

namespace klmr::app {
namespace {

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = newApp("Kalmirova", platform::joinPath(dir.path(), "data"));
    Json accounts = Json::array();
    for (int i = 0; i < 50; ++i) {
      accounts.push_back({{"username", "Người chơi " + std::to_string(i)},
                          {"kind", i % 3 ? "owned" : "shared"},
                          {"title", i % 2 ? "Tiêu đề \"" + std::to_string(i) + "\"\\" : ""},
                          {"secret", "c2VjcmV0"},
                          {"addedAt", 1700000000 + i},
                          {"lastUsed", i == 7 ? 1800000000 : i}});
    }
    ASSERT_FALSE(writeJSONAtomic(platform::joinPath(app->dataDir, "accounts.json"), {{"accounts", accounts}}));

    std::lock_guard lock(app->mu);
    app->settings.window = WindowPlace{-5, 20, 1016, 679, true};
    app->settings.uiScale = 125;
    app->config.notice = "Bảo trì\n\t<b>22:00</b> \x01";
    app->config.noticeEN = "broken \xff\xfe text";
    app->config.news.push_back({"01/02", "Tin \xE1\xBA", "News", "https://example.com/?a=1&b=\"2\""});
    app->config.news.push_back({"03/04", "Chỉ tiếng Việt", "", "https://example.com/vi"});
    app->online = 1234;
    app->onlineOK = true;
    app->updating = "downloading";
    for (int i = 0; i < 50; ++i) {
      const std::string id = "owned:người chơi " + std::to_string(i);
      app->autoRun[id] = "Săn boss";
      app->autoChar[id] = "Nhân vật\u00a0" + std::to_string(i);
      app->autoStep[id] = "Bước \"" + std::to_string(i) + "\"\n";
    }
    ASSERT_FALSE(app->game->registry().Reserve("shared:người chơi 0", "người chơi 0", 1700000500));
    ASSERT_FALSE(app->game->registry().Reserve("guest", "", 1700000600));
  }

  TestDir dir;
  std::unique_ptr<App> app;
};

// "running": the last-used account's game is registered, or every slot is taken; read from the same
// registry snapshot as "instances".
TEST_F(StateTest, TextMatchesTheTreeAndRunningFollowsTheRegistry) {
  const std::string lastUsed = "owned:người chơi 7";
  Instances& reg = app->game->registry();
  const auto other = [](int i) { return "owned:người chơi " + std::to_string(i); };
  struct Step {
    const char* name;
    std::function<void()> change;
    bool running;
    std::size_t instances;
  };
  const std::vector<Step> steps = {
      {"two other games", [] {}, false, 2},
      {"every slot taken by other games",
       [&] {
         for (int i = 1; i <= 3; ++i) ASSERT_FALSE(reg.Reserve(other(i), "x", 1700000700 + i));
       },
       true, 5},
      {"slots free again", [&] { reg.Remove(other(2)), reg.Remove(other(3)); }, false, 3},
      {"the last-used account's game", [&] { ASSERT_FALSE(reg.Reserve(lastUsed, "người chơi 7", 1700000800)); },
       true, 4},
  };
  for (const Step& step : steps) {
    step.change();
    const std::string text = stateReplyText(*app) + "\n";
    const Json tree = stateReply(*app);
    EXPECT_EQ(text, encodeCompact(tree)) << step.name;
    EXPECT_EQ(tree["running"], step.running) << step.name;
    EXPECT_EQ(tree["instances"].size(), step.instances) << step.name;
    EXPECT_EQ(tree["lastUsedId"], lastUsed) << step.name;
    EXPECT_EQ(tree["accounts"].size(), 50u) << step.name;
  }
}

// The text form keeps the account list and the configuration between polls: every change must show.
TEST_F(StateTest, TextFollowsEveryChangeToTheAccountsAndTheConfiguration) {
  const auto expectSame = [&](const char* step) {
    const std::string text = stateReplyText(*app) + "\n";
    EXPECT_EQ(text, encodeCompact(stateReply(*app))) << step;
    return text;
  };
  std::string before = expectSame("first poll");
  const std::string id = "owned:người chơi 4";
  const std::vector<std::pair<const char*, std::function<Error()>>> changes = {
      {"touch", [&] { return app->accounts.Touch(id, 1900000000); }},
      {"title", [&] { return app->accounts.SetTitle(id, "Tên mới"); }},
      {"add", [&] { return app->accounts.Upsert("owned", "người mới", "mật khẩu", "", 1900000001).error(); }},
      {"delete", [&] { return app->accounts.Delete(id); }},
      {"notice", [&] { return (app->config.notice = "Thông báo mới", Error{}); }},
      {"news", [&] { return (app->config.news.at(1).title = "Tin mới", Error{}); }},
  };
  for (const auto& [step, change] : changes) {
    {
      std::lock_guard lock(app->mu);
      const Error e = change();
      ASSERT_FALSE(e) << step << ": " << e.message();
    }
    const std::string after = expectSame(step);
    EXPECT_NE(after, before) << step;
    before = after;
  }
  EXPECT_EQ(expectSame("unchanged"), before);
}

}  // namespace
}  // namespace klmr::app
