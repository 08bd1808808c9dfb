// Starting and stopping games through the page's API with the stand-in projector, against the
// simulated service; and the presence hand-over between games.
#include <gtest/gtest.h>

#include <thread>

#include "app/api.h"
#include "app/games/manager.h"
#include "launcher_fixture.h"

namespace klmr::app {
namespace {

using namespace std::chrono_literals;

// Polls `done` for up to five seconds.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

class PlayTest : public test::LauncherFixture {
 protected:
  PlayTest() : record_("KLMR_FAKE_FLASH_RECORD", platform::joinPath(dir.path(), "flash.log")) {}

  void SetUp() override {
    LauncherFixture::SetUp();
    service->addAccount("alice", "secret1");
    service->addAccount("bob", "hunter2");
  }
  void TearDown() override {
    for (const auto& i : app->game->registry().List()) (void)app->game->registry().Stop(i.id);
    app->game->Wait();
    LauncherFixture::TearDown();
  }

  Json play(const std::string& id, bool noLogin = false) { return post("/api/play", {{"id", id}, {"noLogin", noLogin}}); }
  std::vector<std::string> addresses() const {
    auto text = platform::readFile(platform::joinPath(dir.path(), "flash.log"));
    std::vector<std::string> lines;
    if (!text.ok()) return lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text->find('\n', start)) != std::string::npos; start = nl + 1) {
      lines.push_back(text->substr(start, nl - start));
    }
    return lines;
  }
  bool listed(const std::string& id) {
    const Json s = state();
    for (const auto& i : s["instances"]) {
      if (i["id"] == id) return true;
    }
    return false;
  }

 private:
  test::ScopedEnv record_;
};

TEST_F(PlayTest, GuestGameWhenNoAccountWasEverUsed) {
  ASSERT_EQ(post("/api/accounts/save", {{"username", "alice"}, {"password", "secret1"}})["ok"], true);
  EXPECT_EQ(play(""), Json({{"ok", true}, {"id", "guest"}}));
  ASSERT_TRUE(eventually([&] { return addresses().size() == 1; }));
  EXPECT_EQ(addresses()[0].find("&lu="), std::string::npos);
  EXPECT_EQ(addresses()[0].rfind(service->origin(0) + "/s/sv/GameLoaders.swf?&isExpand=true&version=", 0), 0u);
  EXPECT_TRUE(state()["running"].get<bool>()) << "no account used yet: the guest game counts";

  EXPECT_EQ(post("/api/stop", {{"id", "guest"}}), Json({{"ok", true}}));
  ASSERT_TRUE(eventually([&] { return !listed("guest"); }));
  EXPECT_EQ(service->requests(0, "/account/api/launcher/offline").size(), 0u) << "a guest game is never reported";
}

TEST_F(PlayTest, LoggedInGameUsesTheCheckedTokenOnceAndIsReportedAtItsEnd) {
  ASSERT_EQ(post("/api/accounts/save", {{"username", "alice"}, {"password", "secret1"}})["ok"], true);
  const std::size_t tokenCalls = service->requests(0, "/account/api/launcher-token").size();
  EXPECT_EQ(play("owned:alice"), Json({{"ok", true}, {"id", "owned:alice"}}));
  EXPECT_EQ(service->requests(0, "/account/api/launcher-token").size(), tokenCalls) << "the kept token is used";
  ASSERT_TRUE(eventually([&] { return service->character("alice").online; })) << "the game logged in by itself";
  ASSERT_TRUE(eventually([&] { return addresses().size() == 1; }));
  EXPECT_NE(addresses()[0].find("&lu=alice&lt=" + service->tokens("alice").front()), std::string::npos);
  Json s = state();
  EXPECT_EQ(s["lastUsedId"], "owned:alice");
  EXPECT_TRUE(s["running"].get<bool>());
  EXPECT_EQ(s["highlight"], "") << "touching the account is this process's own write";

  EXPECT_EQ(play("owned:alice")["error"], "Tài khoản này đang chạy");
  EXPECT_EQ(post("/api/stop", {{"id", "owned:alice"}}), Json({{"ok", true}}));
  ASSERT_TRUE(eventually([&] { return !listed("owned:alice"); }));
  const auto reports = service->requests(0, "/account/api/launcher/offline");
  ASSERT_EQ(reports.size(), 1u) << "reported before the entry went";
  EXPECT_NE(reports[0].body.find("\"username\":\"alice\""), std::string::npos);

  const Json again = play("");
  EXPECT_EQ(again["id"], "owned:alice") << "an empty id plays the last-used account: " << again.dump();
  EXPECT_EQ(service->requests(0, "/account/api/launcher-token").size(), tokenCalls + 1) << "a new token this time";
}

TEST_F(PlayTest, WrongStoredPasswordAsksForItAgainAndLeavesNoEntry) {
  ASSERT_EQ(post("/api/accounts/save", {{"username", "bob"}, {"password", "hunter2"}})["ok"], true);
  (void)takeVerifiedToken(*app, "owned:bob");
  service->setPassword("bob", "changed");
  const Json r = play("owned:bob");
  EXPECT_EQ(r["code"], "bad_login");
  EXPECT_EQ(r["relogin"], true);
  EXPECT_EQ(r["id"], "owned:bob");
  EXPECT_NE(r["error"].get<std::string>().find("bob"), std::string::npos);
  EXPECT_TRUE(state()["instances"].empty());
  EXPECT_TRUE(addresses().empty());
}

TEST_F(PlayTest, NoLoginStartsAGuestGameAndLeavesTheAccountAlone) {
  ASSERT_EQ(post("/api/accounts/save", {{"username", "bob"}, {"password", "hunter2"}})["ok"], true);
  EXPECT_EQ(play("owned:bob", true)["id"], "guest");
  const Json s = state();
  EXPECT_EQ(s["lastUsedId"], "");
  EXPECT_EQ(s["accounts"][0]["lastUsed"], 0);
}

TEST_F(PlayTest, PageGoingAwayStopsTheTokenCall) {
  ASSERT_EQ(post("/api/accounts/save", {{"username", "alice"}, {"password", "secret1"}})["ok"], true);
  (void)takeVerifiedToken(*app, "owned:alice");  // so the play has to ask the service
  for (int i = 0; i < 3; ++i) service->addFault(i, sim::Fault::hang().at("/account/api/launcher-token"));
  // The save asked for a token too: wait for the play's own call, not that one.
  const std::size_t asked = service->requests(0, "/account/api/launcher-token").size();
  {
    test::HttpConnection page(ui->addr());
    const std::string body = R"({"id":"owned:alice"})";
    page.rawExchange("POST /api/play HTTP/1.1\r\nHost: " + ui->addr() + "\r\nX-Launcher-Key: " + ui->key() +
                         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                     100);
    ASSERT_TRUE(eventually([&] { return service->requests(0, "/account/api/launcher-token").size() > asked; }));
    EXPECT_TRUE(listed("owned:alice")) << "the slot is held while the service is asked";
  }  // the page reloads: its connection goes away
  EXPECT_TRUE(eventually([&] { return !listed("owned:alice"); })) << "the hung call was not given up";
  EXPECT_TRUE(addresses().empty());
}

TEST_F(PlayTest, RefusalsLeaveTheRegistryUnchanged) {
  EXPECT_EQ(play("owned:nobody")["error"], "Không tìm thấy tài khoản");
  EXPECT_EQ(post("/api/stop", {{"id", "owned:nobody"}})["error"], "Tài khoản này không chạy");
  EXPECT_EQ(postText("/api/play", R"({"id": 7})")["ok"], false);
  EXPECT_TRUE(state()["instances"].empty());
}

TEST_F(PlayTest, FiveGamesAtMost) {
  for (const char* u : {"u1", "u2", "u3", "u4", "u5"}) {
    service->addAccount(u, "pw");
    ASSERT_EQ(post("/api/accounts/save", {{"username", u}, {"password", "pw"}})["ok"], true);
  }
  for (const char* id : {"owned:u1", "owned:u2", "owned:u3", "owned:u4", "owned:u5"}) ASSERT_EQ(play(id)["ok"], true) << id;
  EXPECT_EQ(play("", true)["error"], "Đã mở tối đa 5 game cùng lúc, hãy dừng bớt một game");
  EXPECT_TRUE(state()["running"].get<bool>());
  EXPECT_EQ(state()["instances"].size(), 5u);
}

TEST_F(PlayTest, MissingProjector) {
  TestDir empty;
  auto other = newApp(platform::joinPath(empty.path(), "Kalmirova"), platform::joinPath(dir.path(), "data"),
                      ServiceSetup{NewHosts({service->origin(0)}), nullptr, {Duration(5), Duration(5)}});
  EXPECT_FALSE(other->game->FlashFound());
  Request req;
  req.body = R"({"id":""})";
  Response res;
  hPlay(*other, req, res);
  EXPECT_EQ(Json::parse(res.body)["error"],
            "Không tìm thấy FlashPlayer.exe cạnh Kalmirova.exe, hãy giải nén lại toàn bộ file zip");
  EXPECT_EQ(other->game->registry().Count(), 0u);
}

TEST_F(PlayTest, PresenceFollowsTheOldestGame) {
  std::mutex mu;
  std::vector<std::string> events;
  Game& game = *app->game;
  game.runPresence = [&](const Context& ctx, std::int64_t pid) {
    {
      std::lock_guard lock(mu);
      events.push_back("start " + std::to_string(pid));
    }
    ctx.wait();
    std::lock_guard lock(mu);
    events.push_back("stop " + std::to_string(pid));
  };
  auto log = [&] {
    std::lock_guard lock(mu);
    return events;
  };
  ASSERT_FALSE(game.Start("one", "", "http://x/1", "", true));
  ASSERT_FALSE(game.Start("two", "", "http://x/2", "", false));
  const auto pid = [&](const char* id) {
    for (const auto& i : game.registry().List()) {
      if (i.id == id) return std::to_string(i.pid);
    }
    return std::string("?");
  };
  const std::string one = pid("one"), two = pid("two");
  ASSERT_TRUE(eventually([&] { return log().size() == 1; }));
  EXPECT_EQ(log(), std::vector<std::string>{"start " + one}) << "a launch with Discord off leaves the runner alone";

  ASSERT_FALSE(game.registry().Stop("one"));
  ASSERT_TRUE(eventually([&] { return log().size() == 3; }));
  EXPECT_EQ(log(), (std::vector<std::string>{"start " + one, "stop " + one, "start " + two}));
  ASSERT_FALSE(game.registry().Stop("two"));
  game.Wait();
  EXPECT_EQ(log().back(), "stop " + two) << "Wait returns after the runner has stopped";
}

}  // namespace
}  // namespace klmr::app
