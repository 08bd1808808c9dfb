// The re-login supervisor on the status watch, with the stand-in projector and the simulated service,
// on a clock the test drives.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/auto.h"
#include "app/relogin.h"
#include "launcher_fixture.h"
#include "process_poll.h"

namespace klmr::app {
namespace {

using namespace std::chrono_literals;

using test::eventually;
using test::linesOf;

class ReloginTest : public test::LauncherFixture {
 protected:
  ReloginTest()
      : record_("KLMR_FAKE_FLASH_RECORD", platform::joinPath(dir.path(), "flash.log")),
        targets_("KLMR_FAKE_FLASH_TARGETS", platform::joinPath(dir.path(), "targets.log")) {}

  void SetUp() override {
    LauncherFixture::SetUp();
    app->relogin.clock = [this] { return ReloginTime{} + 10h + std::chrono::seconds(secs.load()); };
    service->addAccount("alice", "secret1", {{501, "Hoa", 40}, {502, "Lan", 12}});
    ASSERT_EQ(post("/api/accounts/save", {{"username", "alice"}, {"password", "secret1"}})["ok"], true);
  }
  void TearDown() override {
    for (const auto& i : app->game->registry().List()) (void)app->game->registry().Stop(i.id);
    app->game->Wait();
    LauncherFixture::TearDown();
  }

  // One watch pass at `t` seconds.
  void passAt(std::int64_t t) {
    secs = t;
    refreshAutoRunning(*app, Context::background());
  }
  Json view() { return state()["relogin"].value("owned:alice", Json()); }
  std::vector<std::string> targets() const { return linesOf(platform::joinPath(dir.path(), "targets.log")); }
  std::vector<std::string> addresses() const { return linesOf(platform::joinPath(dir.path(), "flash.log")); }

  // Alice in game with character 502 on line 2, re-login on.
  void playing(bool resume) {
    ASSERT_EQ(post("/api/relogin/save", {{"id", "owned:alice"}, {"on", true}, {"resume", resume}})["ok"], true);
    ASSERT_EQ(post("/api/play", {{"id", "owned:alice"}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return service->character("alice").online && addresses().size() == 1; }));
    ASSERT_TRUE(service->setCharacter("alice", {.connected = true, .online = true, .charId = 502, .lineId = 2}));
  }

  // Alice in game with character 502 on line 2 and re-login on, in a game as the registry holds it whose
  // process ignores the stop; then dropped, and at 46 s the relaunch fails on the old game not closing.
  void stubbornGameDropped() {
    app->relogin.closeWait = 50ms;
    ASSERT_EQ(post("/api/relogin/save", {{"id", "owned:alice"}, {"on", true}})["ok"], true);
    auto token = app->api.LauncherToken(Context::background(), "alice", "secret1", "");
    ASSERT_TRUE(token.ok());
    Instances& reg = app->game->registry();
    ASSERT_FALSE(reg.Reserve("owned:alice", "alice", 1));
    ASSERT_TRUE(reg.Attach("owned:alice", 4242, [] { return Error(); }));
    ASSERT_TRUE(reg.SetToken("owned:alice", *token));
    ASSERT_TRUE(service->setCharacter("alice", {.connected = true, .online = true, .charId = 502, .lineId = 2}));
    passAt(0);
    ASSERT_TRUE(service->drop("alice"));
    passAt(6);
    passAt(46);
    ASSERT_EQ(view()["tries"], 1);
  }

  std::atomic<std::int64_t> secs{0};

 private:
  test::ScopedEnv record_;
  test::ScopedEnv targets_;
};

TEST_F(ReloginTest, DroppedCharacterComesBackIntoItsCharacterAndLineAndItsTaskResumes) {
  playing(true);
  ASSERT_EQ(post("/api/auto/start", {{"id", "owned:alice"}, {"kind", "quests"}, {"params", {{"skipStory", "1"}}}})["ok"],
            true);
  const std::string token = service->tokens("alice").back();
  passAt(0);
  EXPECT_EQ(view()["charId"], 502);
  EXPECT_EQ(view()["lineId"], 2);

  ASSERT_TRUE(service->drop("alice"));
  passAt(3);
  EXPECT_EQ(view()["phase"], "") << "the session was fetched 3 s ago: no verdict yet";
  passAt(6);
  EXPECT_EQ(view()["phase"], "lost");
  EXPECT_EQ(view()["note"], "Mất kết nối, sắp tự đăng nhập lại");
  const std::size_t fetches = serviceRequests("/account/api/launcher/session");
  passAt(9);
  EXPECT_EQ(serviceRequests("/account/api/launcher/session"), fetches) << "at most one session fetch per 6 s";
  passAt(45);
  EXPECT_EQ(view()["phase"], "lost") << "within the grace time";
  EXPECT_EQ(targets().size(), 1u);

  passAt(48);
  EXPECT_EQ(view()["phase"], "lost") << "the grace time is over, but the next session fetch is not due";
  passAt(51);
  EXPECT_EQ(view()["phase"], "opening");
  EXPECT_EQ(view()["tries"], 1);
  // The stand-in game writes its address line last, after its login and its target line.
  ASSERT_TRUE(eventually([&] { return addresses().size() == 2; }));
  EXPECT_TRUE(service->character("alice").online);
  EXPECT_EQ(targets().at(1), "alice 502 2") << "the new game enters the same character and line";
  EXPECT_NE(addresses().at(1).find("&lt=" + token + "&ar=1&ac=502&al=2"), std::string::npos) << "with the old token";
  EXPECT_EQ(service->tokens("alice").size(), 1u) << "no new token was asked for";
  EXPECT_EQ(app->game->registry().List().size(), 1u);

  passAt(54);
  EXPECT_EQ(view()["phase"], "");
  EXPECT_EQ(view()["note"], "Đã tự đăng nhập lại");
  passAt(73);
  EXPECT_EQ(post("/api/auto/status", {{"id", "owned:alice"}})["status"]["state"], "error") << "not resumed yet";
  passAt(74);
  const Json status = post("/api/auto/status", {{"id", "owned:alice"}});
  EXPECT_EQ(status["status"]["kind"], "quests");
  EXPECT_EQ(status["status"]["state"], "running") << "resumed 20 s after the return";
  EXPECT_EQ(state()["autoQueues"]["owned:alice"]["items"][0]["kind"], "quests");
}

TEST_F(ReloginTest, ClosingTheGameByHandEndsReloginForIt) {
  playing(false);
  passAt(0);
  ASSERT_TRUE(service->drop("alice"));
  passAt(6);
  ASSERT_EQ(view()["phase"], "lost");
  ASSERT_EQ(post("/api/stop", {{"id", "owned:alice"}})["ok"], true);
  ASSERT_TRUE(eventually([&] { return app->game->registry().List().empty(); }));
  passAt(9);
  EXPECT_EQ(view(), Json::parse(R"({"on":true,"phase":"","note":"","tries":0,"charId":0,"charName":"","lineId":0})"));
  passAt(100);
  EXPECT_EQ(targets().size(), 1u) << "nothing reopened";
}

TEST_F(ReloginTest, NoReopenWhileTheSessionCannotBeFetchedOrTheStatusFails) {
  playing(false);
  passAt(0);
  ASSERT_TRUE(service->drop("alice"));
  for (int i = 0; i < sim::SimService::kOrigins; ++i) {
    service->addFault(i, sim::Fault::status(503).at("/account/api/launcher/session"));
  }
  for (int t = 3; t <= 120; t += 3) passAt(t);
  EXPECT_EQ(view()["phase"], "") << "the status alone never counts as a drop";
  for (int i = 0; i < sim::SimService::kOrigins; ++i) service->addFault(i, sim::Fault::status(503));
  passAt(200);
  EXPECT_EQ(view()["phase"], "");
  EXPECT_EQ(targets().size(), 1u);
}

TEST_F(ReloginTest, SwitchedOffMidwayStopsEverything) {
  playing(false);
  passAt(0);
  ASSERT_TRUE(service->drop("alice"));
  passAt(6);
  ASSERT_EQ(view()["phase"], "lost");
  ASSERT_EQ(post("/api/relogin/save", {{"id", "owned:alice"}, {"on", false}})["ok"], true);
  passAt(9);
  passAt(60);
  EXPECT_TRUE(view().is_null()) << state()["relogin"];
  EXPECT_EQ(targets().size(), 1u);
}

TEST_F(ReloginTest, DeletedAccountIsLetGoAtTheReopen) {
  playing(false);
  passAt(0);
  ASSERT_TRUE(service->drop("alice"));
  passAt(6);
  {
    // Gone from the saved accounts (as after a delete in another window), its game still open.
    std::lock_guard lock(app->mu);
    ASSERT_FALSE(app->accounts.Delete("owned:alice"));
    app->relogin.prefs.Accounts["owned:alice"].On = true;
  }
  passAt(46);
  EXPECT_TRUE(app->game->registry().Running("owned:alice")) << "its game is not touched";
  EXPECT_EQ(targets().size(), 1u);
  std::lock_guard lock(app->mu);
  EXPECT_EQ(app->relogin.tracks.count("owned:alice"), 0u);
}

TEST_F(ReloginTest, FailedRelaunchCountsAsATryAndIsRetried) {
  // A launcher of its own whose projector can go missing.
  const std::string home = platform::joinPath(dir.path(), "launcher");
  std::filesystem::create_directories(home);
  const std::string flash = platform::joinPath(home, "FlashPlayer.exe");
  std::filesystem::copy_file(platform::joinPath(dirOf(launcherExe()), "FlashPlayer.exe"), flash);
  ui->stop();
  std::vector<std::string> origins;
  for (int i = 0; i < sim::SimService::kOrigins; ++i) origins.push_back(service->origin(i));
  app = newApp(platform::joinPath(home, "Kalmirova"), platform::joinPath(dir.path(), "data"),
               ServiceSetup{NewHosts(origins), nullptr, {Duration(5), Duration(10)}});
  app->relogin.clock = [this] { return ReloginTime{} + 10h + std::chrono::seconds(secs.load()); };
  auto server = startServer(*app);
  ASSERT_TRUE(server.ok());
  ui = std::move(*server);

  // Windows keeps a running program's file from being deleted, but not from being renamed.
  int moved = 0;
  const auto takeProjectorAway = [&] { std::filesystem::rename(flash, flash + ".away" + std::to_string(++moved)); };

  playing(false);
  passAt(0);
  ASSERT_NO_THROW(takeProjectorAway());
  ASSERT_TRUE(service->drop("alice"));
  passAt(6);
  passAt(46);
  EXPECT_EQ(view()["phase"], "lost");
  EXPECT_EQ(view()["tries"], 1);
  EXPECT_EQ(view()["note"], "Chưa vào lại được, sẽ thử lại (Không tìm thấy FlashPlayer.exe cạnh Kalmirova.exe, "
                            "hãy giải nén lại toàn bộ file zip)");
  EXPECT_TRUE(app->game->registry().List().empty()) << "the old game was closed";
  passAt(60);
  EXPECT_EQ(view()["tries"], 1) << "kept, and waiting for its next try";

  std::filesystem::copy_file(platform::joinPath(dirOf(launcherExe()), "FlashPlayer.exe"), flash);
  passAt(105);
  EXPECT_EQ(view()["tries"], 1) << "the pause after a failed try";
  passAt(106);
  EXPECT_EQ(view()["phase"], "opening");
  EXPECT_EQ(view()["tries"], 2);
  ASSERT_TRUE(eventually([&] { return targets().size() == 2 && service->character("alice").online; }));
  EXPECT_EQ(targets()[1], "alice 502 2");
  passAt(109);
  EXPECT_EQ(view()["note"], "Đã tự đăng nhập lại");

  // Switched off while waiting for a retry, the account is let go.
  ASSERT_TRUE(service->drop("alice"));
  ASSERT_NO_THROW(takeProjectorAway());
  passAt(115);
  passAt(155);
  ASSERT_EQ(view()["tries"], 1);
  ASSERT_EQ(post("/api/relogin/save", {{"id", "owned:alice"}, {"on", false}})["ok"], true);
  passAt(158);
  std::lock_guard lock(app->mu);
  EXPECT_EQ(app->relogin.tracks.count("owned:alice"), 0u);
}

// The launcher stops the dropped game to relaunch it, but the game takes longer than the close wait;
// its entry leaves the registry later. The relaunch stays pending (the page lists it with its note, no
// game of the account running) and is made when its pause is over.
TEST_F(ReloginTest, RelaunchStaysPendingWhenTheOldGameClosesLate) {
  ASSERT_NO_FATAL_FAILURE(stubbornGameDropped());
  const char* const note = "Chưa vào lại được, sẽ thử lại (game cũ chưa đóng được)";
  ASSERT_EQ(view()["note"], note);
  Instances& reg = app->game->registry();
  ASSERT_TRUE(reg.Running("owned:alice"));

  reg.Remove("owned:alice");  // the old game closes at last
  passAt(49);
  const Json s = state();
  EXPECT_EQ(s["instances"], Json::array());
  EXPECT_EQ(s["relogin"]["owned:alice"]["phase"], "lost");
  EXPECT_EQ(s["relogin"]["owned:alice"]["note"], note);
  EXPECT_EQ(s["relogin"]["owned:alice"]["tries"], 1);
  passAt(105);
  EXPECT_TRUE(targets().empty()) << "the pause after a failed try";
  passAt(106);
  EXPECT_EQ(view()["phase"], "opening");
  EXPECT_EQ(view()["tries"], 2);
  ASSERT_TRUE(eventually([&] { return targets().size() == 1; }));
  EXPECT_EQ(targets()[0], "alice 502 2");
}

// Nothing is pending any more once the old game is back without a character: closing it then is the
// player's doing, and nothing is relaunched.
TEST_F(ReloginTest, GameBackWithoutACharacterThenClosedIsLetGo) {
  ASSERT_NO_FATAL_FAILURE(stubbornGameDropped());
  ASSERT_TRUE(service->setCharacter("alice", {.connected = true, .online = false}));
  passAt(52);
  ASSERT_EQ(view()["phase"], "");
  app->game->registry().Remove("owned:alice");
  passAt(55);
  passAt(200);
  EXPECT_TRUE(targets().empty());
  std::lock_guard lock(app->mu);
  EXPECT_EQ(app->relogin.tracks.count("owned:alice"), 0u);
}

}  // namespace
}  // namespace klmr::app
