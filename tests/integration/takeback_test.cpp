// A launcher that ends without stopping its games (as a SIGKILL would leave them) and the next
// launcher on the same data folder, which takes the games back from its file: listed with their
// accounts, counted, stopped, followed by the re-login supervisor.
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/auto.h"
#include "app/relogin.h"
#include "app/workers.h"
#include "core/instancefile.h"
#include "launcher_fixture.h"
#include "process_poll.h"

namespace klmr::app {
namespace {

using namespace std::chrono_literals;

using test::eventually;
using test::linesOf;

class TakeBackTest : public test::LauncherFixture {
 protected:
  TakeBackTest()
      : record_("KLMR_FAKE_FLASH_RECORD", platform::joinPath(dir.path(), "flash.log")),
        targets_("KLMR_FAKE_FLASH_TARGETS", platform::joinPath(dir.path(), "targets.log")) {}

  void SetUp() override {
    LauncherFixture::SetUp();
    // The first launcher, as its start-up leaves it: nothing to take back, its games kept on file.
    ASSERT_EQ(takeBackGames(*app), 0u);
    for (const char* name : {"alice", "bob", "carl", "dan", "eve", "fay"}) {
      service->addAccount(name, std::string(name) + "-pw", {{501, "Hoa", 40}, {502, "Lan", 12}});
      ASSERT_EQ(post("/api/accounts/save", {{"username", name}, {"password", std::string(name) + "-pw"}})["ok"], true);
    }
  }

  void TearDown() override {
    for (const auto& i : app->game->registry().List()) (void)app->game->registry().Stop(i.id);
    app->game->Wait();
    if (old_) {
      // Its games were all ended through the new launcher; its exit waiters have seen that.
      old_->game->Wait();
      old_.reset();
    }
    LauncherFixture::TearDown();
  }

  void play(const std::string& name) {
    ASSERT_EQ(post("/api/play", {{"id", "owned:" + name}})["ok"], true) << name;
  }
  std::size_t recorded() { return LoadInstanceRecords(platform::joinPath(dir.path(), "data")).records.size(); }

  // The launcher is gone without a word to its games; a new one starts on the same data folder.
  void restart() {
    ui->stop();
    // A dead launcher writes nothing more. (Its record stays in this process until the end, and its
    // exit waiters with it: the games are this test program's children.)
    app->game->keepRecords("");
    old_ = std::move(app);
    app = newLauncher();
    app->relogin.clock = [this] { return ReloginTime{} + 10h + std::chrono::seconds(secs.load()); };
    tookBack = takeBackGames(*app);
    auto server = startServer(*app);
    ASSERT_TRUE(server.ok()) << server.error().message();
    ui = std::move(*server);
  }

  void passAt(std::int64_t t) {
    secs = t;
    refreshAutoRunning(*app, Context::background());
  }
  std::vector<std::string> targets() const { return linesOf(platform::joinPath(dir.path(), "targets.log")); }
  std::vector<std::string> addresses() const { return linesOf(platform::joinPath(dir.path(), "flash.log")); }

  std::unique_ptr<App> old_;
  std::size_t tookBack = 0;
  std::atomic<std::int64_t> secs{0};

 private:
  test::ScopedEnv record_;
  test::ScopedEnv targets_;
};

TEST_F(TakeBackTest, GamesOfTheLastLauncherAreListedCountedAndStoppable) {
  for (const char* name : {"alice", "bob", "carl"}) play(name);
  ASSERT_TRUE(eventually([&] { return addresses().size() == 3; }));
  ASSERT_EQ(recorded(), 3u);
  std::map<std::string, std::int64_t> pids;
  for (const Instance& i : app->game->registry().List()) pids[i.id] = i.pid;

  restart();
  EXPECT_EQ(tookBack, 3u);
  const Json s = state();
  EXPECT_EQ(s["tookBack"], 3);
  ASSERT_EQ(s["instances"].size(), 3u) << s["instances"];
  for (const Json& i : s["instances"]) {
    const std::string id = i["id"];
    EXPECT_EQ(i["pid"], pids.at(id));
    EXPECT_EQ("owned:" + i["username"].get<std::string>(), id);
    EXPECT_EQ(i["starting"], false);
  }
  EXPECT_EQ(s["running"], true) << "the last-used account runs";

  // They count: two more make five, a sixth is refused, and so is a second game of a taken-back account.
  play("dan");
  play("eve");
  const Json sixth = post("/api/play", {{"id", "owned:fay"}});
  EXPECT_EQ(sixth.value("ok", true), false);
  EXPECT_EQ(sixth.value("error", ""), "Đã mở tối đa 5 game cùng lúc, hãy dừng bớt một game");
  const Json again = post("/api/play", {{"id", "owned:alice"}});
  EXPECT_EQ(again.value("ok", true), false);
  EXPECT_EQ(again.value("error", ""), "Tài khoản này đang chạy");

  // Stop reaches the process through the new launcher; the entry leaves once it has ended.
  const std::size_t reportsBefore = serviceRequests("/account/api/launcher/offline");
  ASSERT_EQ(post("/api/stop", {{"id", "owned:bob"}})["ok"], true);
  ASSERT_TRUE(eventually([&] { return !app->game->registry().Running("owned:bob"); }));
  EXPECT_TRUE(eventually([&] { return ::kill(static_cast<pid_t>(pids.at("owned:bob")), 0) != 0; }))
      << "the process has ended";
  // Both records in this process report the end: the dropped one (its waiter reaps our child) and the new one.
  EXPECT_TRUE(eventually([&] { return serviceRequests("/account/api/launcher/offline") == reportsBefore + 2; }));
  play("fay");
  EXPECT_EQ(app->game->registry().Count(), 5u);
  EXPECT_EQ(recorded(), 5u) << "the file follows the new launcher's registry";
}

TEST_F(TakeBackTest, ARecordWhoseGameEndedMeanwhileIsDropped) {
  play("alice");
  play("bob");
  ASSERT_TRUE(eventually([&] { return addresses().size() == 2; }));
  ASSERT_EQ(recorded(), 2u);
  // Bob's game ends while no launcher runs: the old launcher's file still lists it.
  app->game->keepRecords("");
  ASSERT_FALSE(app->game->registry().Stop("owned:bob"));
  ASSERT_TRUE(eventually([&] { return !app->game->registry().Running("owned:bob"); }));
  ASSERT_EQ(recorded(), 2u);

  restart();
  EXPECT_EQ(tookBack, 1u);
  const Json s = state();
  ASSERT_EQ(s["instances"].size(), 1u);
  EXPECT_EQ(s["instances"][0]["id"], "owned:alice");
  EXPECT_EQ(recorded(), 1u) << "rewritten from the registry";
  EXPECT_EQ(post("/api/play", {{"id", "owned:bob"}})["ok"], true);
}

TEST_F(TakeBackTest, ReloginBringsATakenBackGameBackIntoItsCharacterAndLine) {
  ASSERT_EQ(post("/api/relogin/save", {{"id", "owned:alice"}, {"on", true}})["ok"], true);
  play("alice");
  ASSERT_TRUE(eventually([&] { return service->character("alice").online && addresses().size() == 1; }));
  ASSERT_TRUE(service->setCharacter("alice", {.connected = true, .online = true, .charId = 502, .lineId = 2}));
  // The first launcher's supervisor sees the character in game and keeps it in the file.
  refreshAutoRunning(*app, Context::background());
  const auto before = LoadInstanceRecords(platform::joinPath(dir.path(), "data")).records;
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].charId, 502);
  EXPECT_EQ(before[0].lineId, 2);
  const std::string token = service->tokens("alice").back();

  // The character drops while no launcher runs.
  ASSERT_TRUE(service->drop("alice"));
  restart();
  ASSERT_EQ(tookBack, 1u);
  passAt(0);
  EXPECT_EQ(state()["relogin"]["owned:alice"]["phase"], "lost");
  passAt(6);
  passAt(42);
  EXPECT_EQ(state()["relogin"]["owned:alice"]["phase"], "opening");
  ASSERT_TRUE(eventually([&] { return addresses().size() == 2; }));
  EXPECT_EQ(targets().at(1), "alice 502 2") << "the new game enters the same character and line";
  EXPECT_NE(addresses().at(1).find("&lt=" + token + "&ar=1&ac=502&al=2"), std::string::npos)
      << "with the token kept in the file";
  EXPECT_EQ(service->tokens("alice").size(), 1u) << "no new token was asked for";
  EXPECT_TRUE(service->character("alice").online);
  passAt(45);
  EXPECT_EQ(state()["relogin"]["owned:alice"]["note"], "Đã tự đăng nhập lại");
}

TEST_F(TakeBackTest, ATokenToFetchAgainWaitsForTheWorkersNotTheStartUp) {
  play("alice");
  ASSERT_TRUE(eventually([&] { return addresses().size() == 1 && recorded() == 1; }));
  // The kept token no longer opens (another user key): the record comes back without one.
  const std::string data = platform::joinPath(dir.path(), "data");
  auto records = LoadInstanceRecords(data).records;
  const std::string oldToken = records.at(0).token;
  records.at(0).token.clear();
  ASSERT_FALSE(SaveInstanceRecords(data, records));
  // A service that does not answer token requests.
  constexpr std::string_view kTokenPath = "/account/api/launcher-token";
  for (int i = 0; i < sim::SimService::kOrigins; ++i) service->addFault(i, sim::Fault::hang().at(std::string(kTokenPath)));
  const std::size_t asked = serviceRequests(kTokenPath);

  const auto began = std::chrono::steady_clock::now();
  restart();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 3s) << "the start-up waited for the service";
  ASSERT_EQ(tookBack, 1u);
  EXPECT_EQ(serviceRequests(kTokenPath), asked) << "the start-up asked for a token";
  EXPECT_EQ(state()["instances"].size(), 1u);
  EXPECT_FALSE(app->game->registry().Token("owned:alice"));

  // The workers, started once the window is up, take it.
  service->clearFaults();
  auto [stop, raiseStop] = Context::withCancel(Context::background());
  Workers workers = background(*app, stop);
  EXPECT_TRUE(eventually([&] { return app->game->registry().Token("owned:alice").has_value(); }));
  raiseStop();
  workers.join();
  const auto login = app->game->registry().Token("owned:alice");
  ASSERT_TRUE(login);
  EXPECT_NE(login->token, oldToken);
  EXPECT_EQ(login->token, service->tokens("alice").back());
  EXPECT_EQ(LoadInstanceRecords(data).records.at(0).token, login->token) << "kept in the file";
}

}  // namespace
}  // namespace klmr::app
