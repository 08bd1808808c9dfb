// The assistant against the simulated service: the proxy, the queue driver and endpoints, the status
// watch. Watch passes are run by hand and the service's clock is moved, so nothing waits for real.
#include <gtest/gtest.h>

#include <thread>

#include "app/assistant/assistant.h"
#include "app/games/manager.h"
#include "base/clock.h"
#include "launcher_fixture.h"

namespace klmr::app {
namespace {

using namespace std::chrono_literals;

constexpr const char* kId = "owned:alice";
constexpr const char* kNotInGameYet =
    "Tài khoản này chưa vào game từ launcher (hoặc vào không tự đăng nhập), hãy mở game bằng nút ▶ Vào game trước";

class AutoTest : public test::LauncherFixture {
 protected:
  void SetUp() override {
    LauncherFixture::SetUp();
    service->addAccount("alice", "pw", {{501, "Hồng Liên", 40}}, 1);
    openGame(kId, "alice");
  }
  void TearDown() override {
    for (const auto& i : app->game->registry().List()) app->game->registry().Remove(i.id);
    LauncherFixture::TearDown();
  }

  // A logged-in game in the registry without a process behind it, its character in game.
  void openGame(const std::string& id, const std::string& username) {
    auto token = app->api.LauncherToken(Context::background(), username, "pw", "");
    ASSERT_TRUE(token.ok()) << token.error().message();
    auto& reg = app->game->registry();
    ASSERT_FALSE(reg.Reserve(id, username, unixNow()));
    ASSERT_TRUE(reg.Attach(id, 4242, [] { return Error(); }));
    ASSERT_TRUE(reg.SetToken(id, *token));
    ASSERT_TRUE(service->setCharacter(username, {.online = true}));
  }

  void watch() { refreshAutoRunning(*app, Context::background()); }
  Json queue(const std::string& id = kId) { return state()["autoQueues"][id]; }
  Json startQueue(std::initializer_list<const char*> kinds) {
    Json items = Json::array();
    for (const char* k : kinds) items.push_back({{"kind", k}});
    return post("/api/auto/queue/start", {{"id", kId}, {"items", items}});
  }
  static std::vector<std::string> states(const Json& q) {
    std::vector<std::string> out;
    for (const auto& it : q["items"]) out.push_back(it["state"]);
    return out;
  }
  std::vector<Json> sent(const std::string& path) const {
    std::vector<Json> out;
    for (int i = 0; i < sim::SimService::kOrigins; ++i) {
      for (const auto& r : service->requests(i, path)) out.push_back(Json::parse(r.body));
    }
    return out;
  }
  void failStatusReads() {
    ASSERT_TRUE(service->failAssistant("alice", {.action = "status", .status = 503, .count = -1}));
  }
};

TEST_F(AutoTest, ProxyPassesTheServiceReplyThroughByteForByte) {
  const std::string object =
      R"({"ok":true,"error":"","unknown":{"deep":[1,2.50,"x"]},"big":18446744073709551615,"id":9007199254740993})";
  // Nothing trimmed and nothing added, whatever surrounds the object.
  for (const std::string& body : {object + "\n", object, "  \t" + object, "\r\n " + object + " \r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(body));
    service->clearFaults();
    for (int i = 0; i < sim::SimService::kOrigins; ++i)
      service->addFault(i, sim::Fault::status(200, body).at("/account/api/auto/catalog"));
    const auto r = test::httpRequest(ui->addr(), "POST", "/api/auto/catalog", {{"X-Launcher-Key", ui->key()}},
                                     Json{{"id", kId}}.dump());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(r.headers.at("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.headers.at("cache-control"), "no-store");
  }
}

TEST_F(AutoTest, HistoryIdsBeyondDoublePrecisionArriveExactly) {
  ASSERT_TRUE(service->setNextRunId("alice", (std::int64_t{1} << 53) + 1));
  ASSERT_EQ(post("/api/auto/start", {{"id", kId}, {"kind", "chores"}})["ok"], true);
  ASSERT_EQ(post("/api/auto/stop", {{"id", kId}})["ok"], true);
  const auto r = test::httpRequest(ui->addr(), "POST", "/api/auto/history", {{"X-Launcher-Key", ui->key()}},
                                   R"({"id":"owned:alice","run":9007199254740993})");
  EXPECT_NE(r.body.find(R"("id":9007199254740993)"), std::string::npos) << r.body;
  EXPECT_EQ(sent("/account/api/auto/history").back()["id"], (std::int64_t{1} << 53) + 1);
}

TEST_F(AutoTest, ProxyBodiesPerAction) {
  struct Case {
    const char* action;
    Json request;
    Json expected;  // the body sent, without username and token
  };
  const Case cases[] = {
      {"history", {{"run", 0}}, Json::object()},
      {"history", {{"run", 17}}, {{"id", 17}}},
      {"status", {{"kind", "x"}, {"run", 3}}, Json::object()},
      {"catalog", Json::object(), Json::object()},
      {"start", {{"kind", "quests"}}, {{"kind", "quests"}, {"params", nullptr}}},
      {"stop", Json::object(), {{"all", true}}},
      {"start", {{"kind", "fishing"}, {"params", {{"a", "1"}}}}, {{"kind", "fishing"}, {"params", {{"a", "1"}}}}},
  };
  for (const auto& c : cases) {
    service->clearRequests();
    Json req = c.request;
    req["id"] = kId;
    (void)post(std::string("/api/auto/") + c.action, req);
    const auto bodies = sent(std::string("/account/api/auto/") + c.action);
    ASSERT_EQ(bodies.size(), 1u) << c.action;
    Json body = bodies[0];
    EXPECT_EQ(body["username"], "alice");
    EXPECT_FALSE(body["token"].get<std::string>().empty());
    body.erase("username");
    body.erase("token");
    EXPECT_EQ(body, c.expected) << c.action << " " << c.request;
  }
}

TEST_F(AutoTest, EmptyServiceReplyBecomesOk) {
  for (const char* raw : {"", "  \n"}) {
    Response res;
    writeServiceReply(res, raw);
    EXPECT_EQ(res.body, "{\"ok\":true}\n");
  }
  Response res;
  writeServiceReply(res, R"({"ok":true,"z":1})");
  EXPECT_EQ(res.body, R"({"ok":true,"z":1})") << "a reply that is there passes unchanged";
}

TEST_F(AutoTest, BadInputIsRefusedAndChangesNothing) {
  // A guest game: registered, never logged in, so no token.
  ASSERT_FALSE(app->game->registry().Reserve("guest", "", unixNow()));
  ASSERT_TRUE(app->game->registry().Attach("guest", 4343, [] { return Error(); }));
  std::string many = R"({"id":"owned:alice","items":[)";
  for (int i = 0; i < 31; ++i) many += std::string(i ? "," : "") + R"({"kind":"chores"})";
  many += "]}";
  struct Case {
    const char* path;
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {"/api/auto/status", R"({"id":"guest"})", kNotInGameYet},
      {"/api/auto/start", R"({"id":"owned:nobody","kind":"chores"})", kNotInGameYet},
      {"/api/auto/stop", R"({"id":""})", kNotInGameYet},
      {"/api/auto/start", R"({"id":"owned:alice","params":{"a":1}})", ""},  // decoder error
      {"/api/auto/queue/start", R"({"id":"owned:alice","items":[]})", "Chưa chọn trợ thủ nào"},
      {"/api/auto/queue/start", many, "Chỉ xếp được tối đa 30 trợ thủ một lần"},
      {"/api/auto/queue/start", R"({"id":"owned:alice","items":[{"kind":"chores"},{"kind":"  "}]})",
       "Trợ thủ không hợp lệ"},
      {"/api/auto/queue/start", R"({"id":"owned:alice","items":[{"kind":")" + std::string(33, 'k') + R"("}]})",
       "Trợ thủ không hợp lệ"},
      {"/api/auto/queue/start", R"({"id":"guest","items":[{"kind":"chores"}]})", kNotInGameYet},
      {"/api/auto/queue/skip", R"({"id":"owned:alice"})", "Không có hàng đợi trợ thủ"},
      {"/api/auto/queue/skip", R"({"id":"owned:bob"})", kNotInGameYet},
      {"/api/auto/queue/start", R"({"id":"owned:alice","items":[{"kind":"chores","params":{"k":)" +
                                     Json(std::string(70000, 'v')).dump() + "}}]}",
       "http: request body too large"},
      {"/api/auto/queue/start", "{\"id\":", ""},
  };
  service->clearRequests();
  for (const auto& c : cases) {
    const Json r = postText(c.path, c.body);
    EXPECT_EQ(r["ok"], false) << c.path << " " << c.body.substr(0, 80);
    if (!c.error.empty()) {
      EXPECT_EQ(r["error"], c.error) << c.path << " " << c.body.substr(0, 80);
    }
  }
  EXPECT_EQ(serviceRequests(), 0u);
  EXPECT_EQ(state()["autoQueues"], Json::object());
}

TEST_F(AutoTest, ThreeServiceFailuresAtStartMarkTheItemAndMoveOn) {
  ASSERT_TRUE(service->failAssistant("alice", {.action = "start", .status = 503, .count = 3}));
  Json r = startQueue({"chores", "fishing"});
  ASSERT_EQ(r["ok"], true) << r;
  EXPECT_EQ(states(r["queue"]), (std::vector<std::string>{"pending", "pending"}));
  EXPECT_EQ(r["queue"]["items"][0]["note"], "Không bật được, sẽ thử lại");
  watch();
  EXPECT_EQ(queue()["items"][0]["note"], "Không bật được, sẽ thử lại");
  EXPECT_EQ(queue()["items"][0]["state"], "pending");
  watch();
  const Json q = queue();
  EXPECT_EQ(states(q), (std::vector<std::string>{"error", "running"}));
  EXPECT_EQ(q["items"][0]["note"], "Máy chủ đang bảo trì, vui lòng thử lại sau");
  EXPECT_EQ(q["current"], 1);
  EXPECT_EQ(sent("/account/api/auto/start").size(), 4u);
}

TEST_F(AutoTest, OrdinaryStartErrorsMoveOnInTheSameRequest) {
  ASSERT_TRUE(service->failAssistant("alice", {.action = "start", .status = 200, .error = "Không được", .count = 2}));
  const Json r = startQueue({"chores", "sweep", "fishing"});
  EXPECT_EQ(states(r["queue"]), (std::vector<std::string>{"error", "error", "running"}));
  EXPECT_EQ(r["queue"]["items"][1]["note"], "Không được");
}

TEST_F(AutoTest, AnotherAssistantMakesTheQueueWaitThenStartsWhenItEnds) {
  ASSERT_EQ(service->startAssistant("alice", "chores"), "");
  const Json r = startQueue({"fishing"});
  EXPECT_EQ(r["queue"]["waiting"], true);
  EXPECT_EQ(r["queue"]["items"][0]["state"], "pending");
  EXPECT_EQ(r["queue"]["items"][0]["note"], "Chờ trợ thủ đang chạy dừng");
  EXPECT_TRUE(sent("/account/api/auto/start").empty()) << "nothing is started over a running assistant";
  watch();
  EXPECT_EQ(queue()["waiting"], true);
  service->advance(90s);  // chores: six steps of 15 s
  watch();
  const Json q = queue();
  EXPECT_EQ(q["items"][0]["state"], "running");
  EXPECT_FALSE(q.contains("waiting"));
  watch();  // the maps show what a pass read before its queue step
  EXPECT_EQ(state()["autoRunning"][kId], "Câu cá");
}

TEST_F(AutoTest, RunsAdvanceToTheEndOfTheQueue) {
  startQueue({"chores", "treasure"});
  service->advance(90s);
  watch();
  EXPECT_EQ(states(queue()), (std::vector<std::string>{"done", "running"}));
  service->advance(45s);  // treasure fails at its third step
  watch();
  const Json q = queue();
  EXPECT_EQ(states(q), (std::vector<std::string>{"done", "error"}));
  EXPECT_EQ(q["items"][1]["note"], "Hết bản đồ kho báu");
  EXPECT_EQ(q["active"], false);
  EXPECT_EQ(q["note"], "Đã chạy xong hàng đợi");
}

TEST_F(AutoTest, QueueEndsWhenTheServiceSaysOtherwise) {
  struct Case {
    const char* name;
    std::function<void()> act;
    std::string note;
  };
  // Another client of the service (the game itself) stops the run.
  const auto stopElsewhere = [this] {
    const auto login = app->game->registry().Token(kId);
    ASSERT_TRUE(app->api.AutoCall(Context::background(), "stop", Json(), login->username, login->token).ok());
  };
  const Case cases[] = {
      {"left game", [this] { service->setCharacter("alice", {}); }, "Nhân vật đã thoát game, hàng đợi dừng"},
      {"service restart", [this] { service->forgetAssistant("alice"); },
       "Máy chủ không còn giữ trợ thủ đang chạy (có thể vừa khởi động lại), hàng đợi dừng"},
      {"stopped elsewhere", stopElsewhere, "Trợ thủ đã bị dừng, hàng đợi dừng theo"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(service->setCharacter("alice", {.online = true}));
    post("/api/auto/queue/clear", {{"id", kId}});
    ASSERT_EQ(startQueue({"quests", "chores"})["queue"]["items"][0]["state"], "running") << c.name;
    c.act();
    watch();
    const Json q = queue();
    EXPECT_EQ(q["note"], c.note) << c.name;
    EXPECT_EQ(states(q), (std::vector<std::string>{"stopped", "cancelled"})) << c.name;
    service->setCharacter("alice", {});  // ends whatever still runs
  }
}

TEST_F(AutoTest, AnotherRunOfTheSameKindStopsTheQueue) {
  startQueue({"quests", "chores"});
  ASSERT_EQ(queue()["items"][0]["state"], "running");
  service->advance(1s);
  ASSERT_TRUE(service->setCharacter("alice", {}));  // ends the run
  ASSERT_TRUE(service->setCharacter("alice", {.online = true}));
  ASSERT_EQ(service->startAssistant("alice", "quests"), "");
  watch();
  const Json q = queue();
  EXPECT_EQ(q["note"], "Có trợ thủ khác được bật ngoài hàng đợi, hàng đợi dừng");
  EXPECT_EQ(states(q), (std::vector<std::string>{"stopped", "cancelled"}));
}

TEST_F(AutoTest, FailedStatusReadsKeepTheLastMapsAndTheQueue) {
  startQueue({"quests"});
  service->advance(10s);
  watch();
  const Json before = state();
  EXPECT_EQ(before["autoRunning"][kId], "Nhiệm vụ chính tuyến");
  EXPECT_EQ(before["autoChars"][kId], "Hồng Liên");
  EXPECT_EQ(before["autoSteps"][kId], "Đang làm nhiệm vụ (1/12)");
  failStatusReads();
  service->advance(200s);  // the run ends meanwhile, unseen
  watch();
  const Json after = state();
  for (const char* key : {"autoRunning", "autoChars", "autoSteps", "autoQueues"}) EXPECT_EQ(after[key], before[key]) << key;
}

TEST_F(AutoTest, StatusWithoutRunFillsOnlyTheCharacter) {
  watch();
  const Json s = state();
  EXPECT_EQ(s["autoChars"], Json({{kId, "Hồng Liên"}}));
  EXPECT_EQ(s["autoRunning"], Json::object());
  EXPECT_EQ(s["autoSteps"], Json::object());
}

TEST_F(AutoTest, StopCancelsTheQueueBeforeCallingTheService) {
  for (const bool callFails : {false, true}) {
    post("/api/auto/queue/clear", {{"id", kId}});
    ASSERT_TRUE(service->setCharacter("alice", {.online = true}));
    ASSERT_EQ(startQueue({"quests", "chores"})["queue"]["items"][0]["state"], "running");
    if (callFails) {
      ASSERT_TRUE(service->failAssistant("alice", {.action = "stop", .status = 500, .count = -1}));
    }
    const Json r = post("/api/auto/stop", {{"id", kId}});
    EXPECT_EQ(r["ok"], !callFails);
    const Json q = queue();
    EXPECT_EQ(q["active"], false);
    EXPECT_EQ(q["note"], "Đã dừng trợ thủ, hàng đợi dừng theo");
    EXPECT_EQ(states(q), (std::vector<std::string>{"stopped", "cancelled"}));
    if (!callFails) {
      service->setCharacter("alice", {});  // end the run so the next round starts afresh
    }
  }
}

TEST_F(AutoTest, SkipOfARunningItemStopsItAndStartsTheNext) {
  startQueue({"quests", "chores"});
  service->clearRequests();
  const Json r = post("/api/auto/queue/skip", {{"id", kId}});
  EXPECT_EQ(states(r["queue"]), (std::vector<std::string>{"skipped", "running"}));
  const auto stops = sent("/account/api/auto/stop");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_FALSE(stops[0].contains("all"));
}

TEST_F(AutoTest, SkipOfAWaitingItemSendsNoStop) {
  ASSERT_EQ(service->startAssistant("alice", "chores"), "");
  startQueue({"fishing", "sweep"});
  service->clearRequests();
  const Json r = post("/api/auto/queue/skip", {{"id", kId}});
  EXPECT_EQ(states(r["queue"]), (std::vector<std::string>{"skipped", "pending"}));
  EXPECT_EQ(r["queue"]["waiting"], true);
  EXPECT_TRUE(sent("/account/api/auto/stop").empty());
}

TEST_F(AutoTest, CancelStopsOnlyARunningItemAndClearKeepsActiveQueues) {
  ASSERT_EQ(service->startAssistant("alice", "chores"), "");
  startQueue({"fishing"});  // waiting: pending item
  EXPECT_EQ(post("/api/auto/queue/clear", {{"id", kId}})["queue"]["active"], true) << "an active queue stays";
  service->clearRequests();
  Json r = post("/api/auto/queue/cancel", {{"id", kId}});
  EXPECT_EQ(r["queue"]["note"], "Đã huỷ hàng đợi");
  EXPECT_EQ(states(r["queue"]), std::vector<std::string>{"cancelled"});
  EXPECT_FALSE(r["queue"]["items"][0].contains("note"));
  EXPECT_TRUE(sent("/account/api/auto/stop").empty());

  r = post("/api/auto/queue/clear", {{"id", kId}});
  EXPECT_EQ(r, Json({{"ok", true}}));
  EXPECT_EQ(state()["autoQueues"], Json::object());

  service->advance(90s);
  ASSERT_EQ(startQueue({"fishing"})["queue"]["items"][0]["state"], "running");
  r = post("/api/auto/queue/cancel", {{"id", kId}});
  EXPECT_EQ(states(r["queue"]), std::vector<std::string>{"stopped"});
  EXPECT_EQ(sent("/account/api/auto/stop").size(), 1u);
  EXPECT_EQ(post("/api/auto/queue/start", {{"id", kId}, {"items", {{{"kind", "sweep"}}}}})["ok"], true)
      << "a finished queue is replaced";
  EXPECT_EQ(post("/api/auto/queue/start", {{"id", kId}, {"items", {{{"kind", "sweep"}}}}})["error"],
            "Tài khoản này đang có hàng đợi trợ thủ, hãy huỷ hàng đợi trước");
}

TEST_F(AutoTest, ClosedGameCancelsItsQueueAtTheNextPass) {
  startQueue({"quests", "chores"});
  watch();
  app->game->registry().Remove(kId);
  watch();
  const Json s = state();
  EXPECT_EQ(s["autoQueues"][kId]["note"], "Game đã đóng, hàng đợi dừng");
  EXPECT_EQ(s["autoRunning"], Json::object()) << "values of a closed game disappear";
}

TEST_F(AutoTest, AQueueCancelledDuringItsStartCallStaysCancelled) {
  for (int i = 0; i < sim::SimService::kOrigins; ++i)
    service->addFault(i, sim::Fault::delay(1000).at("/account/api/auto/start"));
  std::thread request([this] { startQueue({"quests"}); });
  bool calling = false;
  for (int i = 0; i < 500 && !calling; ++i) {
    std::this_thread::sleep_for(10ms);
    calling = !sent("/account/api/auto/start").empty();
  }
  cancelGoneQueues(*app, {});  // as the watch does when the game closes meanwhile
  request.join();
  ASSERT_TRUE(calling);
  const Json q = queue();
  EXPECT_EQ(q["note"], "Game đã đóng, hàng đợi dừng");
  EXPECT_EQ(states(q), std::vector<std::string>{"cancelled"}) << "the late start reply must not revive the item";
}

TEST_F(AutoTest, ResumeStartsAQueueButNeverReplacesAnActiveOne) {
  const auto token = app->game->registry().Token(kId);
  ASSERT_TRUE(token);
  const std::vector<QueueItem> items = {{.Kind = "quests"}, {.Kind = "chores"}};
  EXPECT_TRUE(resumeQueue(*app, Context::background(), kId, token->username, token->token, items));
  EXPECT_EQ(states(queue()), (std::vector<std::string>{"running", "pending"}));
  EXPECT_FALSE(resumeQueue(*app, Context::background(), kId, token->username, token->token, {{.Kind = "sweep"}}));
  EXPECT_EQ(queue()["items"].size(), 2u);
}

TEST_F(AutoTest, HooksSeeEveryPassAndManualStarts) {
  std::vector<std::string> seen;
  app->autoHooks.observed = [&](const Context&, const std::string& id, const std::string& user, const std::string&,
                                const AutoStatus& st) { seen.push_back(id + "/" + user + "/" + st.Kind); };
  int passes = 0;
  app->autoHooks.passDone = [&] { ++passes; };
  std::vector<std::string> starts;
  app->autoHooks.manualStart = [&](const std::string& id, const std::string& kind,
                                   const std::map<std::string, std::string>& p) {
    starts.push_back(id + "/" + kind + "/" + std::to_string(p.size()));
  };
  post("/api/auto/start", {{"id", kId}, {"kind", "sweep"}, {"params", {{"maps", "cave"}}}});
  watch();
  post("/api/auto/stop", {{"id", kId}});
  ASSERT_TRUE(service->failAssistant("alice", {.action = "start", .status = 200, .error = "no"}));
  post("/api/auto/start", {{"id", kId}, {"kind", "sweep"}});  // refused: not noted
  EXPECT_EQ(seen, std::vector<std::string>{"owned:alice/alice/sweep"});
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(starts, (std::vector<std::string>{"owned:alice/sweep/1", "owned:alice//0"}));
}

TEST_F(AutoTest, StateAnswersWhileEveryStatusReadHangs) {
  startQueue({"quests"});
  for (int i = 0; i < sim::SimService::kOrigins; ++i)
    service->addFault(i, sim::Fault::hang().at("/account/api/auto/status"));
  auto [ctx, cancel] = Context::withCancel(Context::background());
  std::thread pass([&, c = ctx] { refreshAutoRunning(*app, c); });
  std::this_thread::sleep_for(100ms);  // the pass is now waiting on the service, holding stepMu
  const auto t0 = std::chrono::steady_clock::now();
  const Json s = state();
  const auto took = std::chrono::steady_clock::now() - t0;
  cancel();
  pass.join();
  EXPECT_TRUE(s.contains("autoQueues"));
  EXPECT_LT(took, 500ms) << "the state reply waited on a status read";
}

TEST_F(AutoTest, PrefsEndpointsKeepTheNormalisedRecord) {
  const auto get = [this] {
    return Json::parse(test::httpRequest(ui->addr(), "GET", "/api/auto/prefs", {{"X-Launcher-Key", ui->key()}}).body);
  };
  EXPECT_EQ(get(), Json::parse(R"({"ok":true,"prefs":{"collapsed":[],"picks":{},"values":{},"pins":[],)"
                               R"("hideLocked":false,"logOpen":false,"presets":[],"boardClosed":false,"histClosed":false}})"));
  const auto saved = test::httpRequest(ui->addr(), "POST", "/api/auto/prefs", {{"X-Launcher-Key", ui->key()}},
                                       R"({"pins":[" a ","a"],"picks":{"owned:alice":["  "]},"logOpen":true})");
  EXPECT_EQ(saved.body, "{\"ok\":true}\n");
  const Json prefs = get()["prefs"];
  EXPECT_EQ(prefs["pins"], Json::array({"a"}));
  EXPECT_EQ(prefs["picks"], Json::object());
  EXPECT_EQ(prefs["logOpen"], true);
  const std::string file = platform::joinPath(platform::joinPath(dir.path(), "data"), "auto_ui.json");
  const auto before = platform::readFile(file);
  ASSERT_TRUE(before.ok());
  EXPECT_EQ(post("/api/auto/prefs", {{"pins", "not a list"}})["ok"], false);
  EXPECT_EQ(*platform::readFile(file), *before) << "a refused record leaves the file alone";
}

// Picks and values of fifty deleted accounts whose ids sort first must not take the saved account's place.
TEST_F(AutoTest, PrefsSaveDropsPicksAndValuesOfDeletedAccounts) {
  ASSERT_EQ(post("/api/accounts/save", {{"username", "alice"}, {"password", "pw"}})["ok"], true);
  Json picks = Json::object(), values = Json::object();
  for (int i = 0; i < 50; ++i) {
    const std::string gone = "owned:aa" + std::to_string(100 + i);
    picks[gone] = Json::array({"quests"});
    values[gone] = {{"boss_line", {{"line", "1"}}}};
  }
  picks[kId] = Json::array({"chores"});
  values[kId] = {{"herb", {{"map", "2"}}}};
  ASSERT_EQ(post("/api/auto/prefs", {{"picks", picks}, {"values", values}})["ok"], true);
  const Json prefs = Json::parse(
      test::httpRequest(ui->addr(), "GET", "/api/auto/prefs", {{"X-Launcher-Key", ui->key()}}).body)["prefs"];
  EXPECT_EQ(prefs["picks"], Json::parse(R"({"owned:alice":["chores"]})"));
  EXPECT_EQ(prefs["values"], Json::parse(R"({"owned:alice":{"herb":{"map":"2"}}})"));
}

TEST_F(AutoTest, WatchWorkerRunsPassesUntilStopped) {
  auto [ctx, cancel] = Context::withCancel(Context::background());
  std::thread worker([&, c = ctx] { watchAutopilot(*app, c, 20ms); });
  bool filled = false;
  for (int i = 0; i < 300 && !filled; ++i) {
    std::this_thread::sleep_for(10ms);
    filled = state()["autoChars"].contains(kId);
  }
  cancel();
  worker.join();
  EXPECT_TRUE(filled);
}

}  // namespace
}  // namespace klmr::app
