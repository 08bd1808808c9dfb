// Reading and saving the re-login setting through the page's API, and the re-login map of the state.
#include <gtest/gtest.h>

#include "app/games/manager.h"
#include "app/relogin/supervisor.h"
#include "launcher_fixture.h"

namespace klmr::app {
namespace {

class ReloginApiTest : public test::LauncherFixture {
 protected:
  void SetUp() override {
    LauncherFixture::SetUp();
    service->addAccount("alice", "secret1", {{501, "Hoa", 40}, {502, "Lan", 12}});
    ASSERT_EQ(post("/api/accounts/save", {{"username", "alice"}, {"password", "secret1"}})["ok"], true);
  }
  void TearDown() override {
    // A registered game without a process (fakeRunningGame) is only removed.
    for (const auto& i : app->game->registry().List()) {
      if (i.starting) app->game->registry().Remove(i.id);
      else (void)app->game->registry().Stop(i.id);
    }
    app->game->Wait();
    LauncherFixture::TearDown();
  }

  std::string prefsFile() const { return platform::joinPath(app->dataDir, "relogin.json"); }
  // A running game of alice as the registry holds it, without a process behind it.
  std::string fakeRunningGame() {
    const auto token = app->api.LauncherToken(Context::background(), "alice", "secret1", "");
    EXPECT_TRUE(token.ok());
    EXPECT_FALSE(app->game->registry().Reserve("owned:alice", "alice", 1));
    app->game->registry().SetToken("owned:alice", *token);
    return *token;
  }
};

TEST_F(ReloginApiTest, SaveRefusesBadInputAndStoresNothing) {
  const struct {
    const char* body;
    const char* error;  // empty: any decoding error
  } cases[] = {
      {R"({"id": "owned:nobody", "on": true})", "Không tìm thấy tài khoản này trong launcher"},
      {R"({"id": "", "on": true})", "Không tìm thấy tài khoản này trong launcher"},
      {R"({"id": "shared:alice", "on": true})", "Không tìm thấy tài khoản này trong launcher"},
      {R"({"id": "owned:alice", "on": "yes"})", ""},
      {R"({"id": "owned:alice", "charId": "502"})", ""},
      {R"({"id": "owned:alice", "charId": 1.5})", ""},
      {R"({"id": "owned:alice", "lineId": 9223372036854775808})", ""},
      {R"({"id": "owned:alice", "resume": 1})", ""},
      {R"({"id": 5, "on": true})", ""},
      {R"(["owned:alice"])", ""},
      {R"(not json)", ""},
  };
  for (const auto& c : cases) {
    const Json r = postText("/api/relogin/save", c.body);
    EXPECT_EQ(r["ok"], false) << c.body;
    if (*c.error) {
      EXPECT_EQ(r["error"], c.error) << c.body;
    }
    EXPECT_FALSE(r["error"].get<std::string>().empty()) << c.body;
    EXPECT_FALSE(platform::fileExists(prefsFile())) << c.body;
  }
  std::lock_guard lock(app->mu);
  EXPECT_TRUE(app->relogin->prefs.Accounts.empty());
}

TEST_F(ReloginApiTest, SaveClampsAndKeepsTheValuesAsSent) {
  const struct {
    Json request;
    Json stored;
  } cases[] = {
      {{{"on", true}, {"charId", -1}, {"lineId", -7}, {"resume", true}},
       {{"on", true}, {"charId", 0}, {"lineId", 0}, {"resume", true}}},
      {{{"on", true}, {"charId", 9223372036854775807LL}, {"lineId", 2}, {"resume", false}},
       {{"on", true}, {"charId", 9223372036854775807LL}, {"lineId", 2}, {"resume", false}}},
      // Switched off: the character, line and resume choices stay.
      {{{"on", false}, {"charId", 502}, {"lineId", 2}, {"resume", true}},
       {{"on", false}, {"charId", 502}, {"lineId", 2}, {"resume", true}}},
      // Missing keys read as zero.
      {Json::object(), {{"on", false}, {"charId", 0}, {"lineId", 0}, {"resume", false}}},
  };
  for (const auto& c : cases) {
    Json body = c.request;
    body["id"] = "owned:alice";
    const Json r = post("/api/relogin/save", body);
    EXPECT_EQ(r, Json({{"ok", true}, {"setting", c.stored}})) << body;
    const Json got = post("/api/relogin/get", {{"id", "owned:alice"}});
    EXPECT_EQ(got["setting"], c.stored) << body;
    EXPECT_EQ(toJSON(LoadReloginPrefs(app->dataDir).For("owned:alice")), c.stored) << "and in the file";
  }
}

// Fifty settings of accounts deleted long ago, whose ids sort before alice's: they must not take her place.
TEST_F(ReloginApiTest, SaveDropsSettingsOfDeletedAccounts) {
  {
    std::lock_guard lock(app->mu);
    for (int i = 0; i < 50; ++i) {
      app->relogin->prefs.Accounts["owned:aa" + std::to_string(100 + i)] = ReloginSetting{.On = true, .CharID = 7};
    }
  }
  const Json r = post("/api/relogin/save", {{"id", "owned:alice"}, {"on", true}, {"charId", 502}, {"resume", true}});
  ASSERT_EQ(r["ok"], true);
  EXPECT_EQ(r["setting"], Json::parse(R"({"on":true,"charId":502,"lineId":0,"resume":true})"));
  const ReloginPrefs file = LoadReloginPrefs(app->dataDir);
  ASSERT_EQ(file.Accounts.size(), 1u);
  EXPECT_TRUE(file.For("owned:alice").On);
  std::lock_guard lock(app->mu);
  EXPECT_EQ(app->relogin->prefs, file);
}

TEST_F(ReloginApiTest, SaveFailureLeavesTheSettingsInMemory) {
#ifdef _WIN32
  // A folder in the file's place does not make the save fail there the same way; checked on Linux.
  GTEST_SKIP();
#endif
  ASSERT_EQ(post("/api/relogin/save", {{"id", "owned:alice"}, {"on", true}})["ok"], true);
  // A folder where the file should be: the write cannot replace it.
  ASSERT_TRUE(std::filesystem::remove(prefsFile()));
  std::filesystem::create_directories(std::filesystem::path(prefsFile()) / "x");
  const Json r = post("/api/relogin/save", {{"id", "owned:alice"}, {"on", false}});
  EXPECT_EQ(r["ok"], false);
  std::lock_guard lock(app->mu);
  EXPECT_TRUE(app->relogin->prefs.For("owned:alice").On);
}

TEST_F(ReloginApiTest, ReadWithoutARunningGameAsksTheServiceNothing) {
  const std::size_t before = serviceRequests();
  const Json r = post("/api/relogin/get", {{"id", "owned:alice"}});
  EXPECT_EQ(r, Json::parse(R"({"ok":true,"setting":{"on":false,"charId":0,"lineId":0,"resume":false},)"
                           R"("view":{"on":false,"phase":"","note":"","tries":0,"charId":0,"charName":"","lineId":0},)"
                           R"("chars":[],"lines":[],"running":false,"supported":true})"));
  EXPECT_EQ(serviceRequests(), before);
}

TEST_F(ReloginApiTest, ReadOfARunningGameFetchesItsSession) {
  fakeRunningGame();
  service->setCharacter("alice", {.connected = true, .online = true, .charId = 502, .lineId = 2});
  Json r = post("/api/relogin/get", {{"id", "owned:alice"}});
  EXPECT_EQ(r["running"], true);
  EXPECT_EQ(r["supported"], true);
  EXPECT_EQ(r["chars"], Json::parse(R"([{"id":501,"name":"Hoa","level":40,"online":false},)"
                                    R"({"id":502,"name":"Lan","level":12,"online":true}])"));
  EXPECT_EQ(r["lines"][0], Json::parse(R"({"id":1,"name":"Line 1","open":true})"));
  EXPECT_EQ(r["lines"].size(), 3u);

  // The service cannot be reached: not supported, the last lists kept.
  for (int i = 0; i < sim::SimService::kOrigins; ++i) service->addFault(i, sim::Fault::status(503).at("/account/api/launcher/session"));
  r = post("/api/relogin/get", {{"id", "owned:alice"}});
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["running"], true);
  EXPECT_EQ(r["supported"], false);
  EXPECT_EQ(r["chars"].size(), 2u);
}

TEST_F(ReloginApiTest, StateListsAccountsWithReloginOnBeforeAnyWatch) {
  EXPECT_EQ(state()["relogin"], Json::object());
  ASSERT_EQ(post("/api/relogin/save", {{"id", "owned:alice"}, {"on", true}, {"charId", 502}})["ok"], true);
  EXPECT_EQ(state()["relogin"], Json::parse(R"({"owned:alice":{"on":true,"phase":"","note":"","tries":0,)"
                                            R"("charId":0,"charName":"","lineId":0}})"));
  {
    // A track that still shows a note is listed after re-login was switched off.
    std::lock_guard lock(app->mu);
    app->relogin->track("shared:bob").Note = "Đã tự đăng nhập lại";
    app->relogin->track("owned:carl");  // nothing to show
  }
  ASSERT_EQ(post("/api/relogin/save", {{"id", "owned:alice"}, {"on", false}})["ok"], true);
  EXPECT_EQ(state()["relogin"], Json::parse(R"({"shared:bob":{"on":false,"phase":"","note":"Đã tự đăng nhập lại",)"
                                            R"("tries":0,"charId":0,"charName":"","lineId":0}})"));
}

}  // namespace
}  // namespace klmr::app
