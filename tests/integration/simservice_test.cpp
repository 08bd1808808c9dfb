// The simulated game service over real loopback HTTP: shared state across its origins, tokens, share
// keys, the assistant in simulated time, faults and the request log.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "simservice.h"
#include "test_http.h"

namespace klmr::sim {
namespace {

using Json = nlohmann::ordered_json;
using test::HttpConnection;
using test::HttpReply;
using test::httpRequest;

constexpr std::int64_t kStart = 1'800'000'000;

struct Answer {
  int status = 0;
  Json body;
};

std::string decodeBase64url(const std::string& in) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    const auto v = alphabet.find(c);
    if (v == std::string::npos) return "<invalid>";
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

// Polls (ms-scale) until `done` holds or a second has passed.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

class SimServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimOptions options;
    options.startTime = kStart;
    options.seed = 42;
    auto started = SimService::start(options);
    ASSERT_TRUE(started.ok()) << started.error().message();
    sim = std::move(*started);
    sim->addAccount("Alice", "secret", {{501, "Hoa", 40}, {502, "Lan", 12}}, 1);
    sim->addAccount("bob", "hunter2");
  }

  Answer post(const std::string& path, const Json& in, int origin = 0) {
    const HttpReply r =
        httpRequest(sim->address(origin), "POST", path, {{"Content-Type", "application/json"}}, in.dump());
    return {r.status, Json::parse(r.body, nullptr, false)};
  }
  Answer api(const std::string& call, const Json& in, int origin = 0) {
    return post("/account/api/" + call, in, origin);
  }
  std::string token(const std::string& user, const std::string& password) {
    const Answer a = api("launcher-token", {{"username", user}, {"password", password}});
    EXPECT_EQ(a.status, 200) << a.body;
    return a.body.value("token", "");
  }
  HttpReply get(const std::string& target, int origin = 0) {
    return httpRequest(sim->address(origin), "GET", target);
  }

  std::unique_ptr<SimService> sim;
};

TEST_F(SimServiceTest, RefusedLoginsUseTheErrorKeysAndStatuses) {
  sim->setLocked("bob", true);
  struct Case {
    Json request;
    int status;
    const char* error;
  } cases[] = {
      {{{"username", "alice"}, {"password", "wrong"}}, 401, "invalid_credentials"},
      {{{"username", "nobody"}, {"password", "secret"}}, 401, "invalid_credentials"},
      {{{"username", "alice"}}, 401, "invalid_credentials"},
      {{{"username", "alice"}, {"shareCode", "YWxpY2U6eA"}}, 401, "invalid_share"},
      {{{"username", "bob"}, {"password", "hunter2"}}, 403, "locked"},
  };
  for (const Case& c : cases) {
    const Answer a = api("launcher-token", c.request);
    EXPECT_EQ(a.status, c.status) << c.request;
    EXPECT_EQ(a.body["ok"], false) << c.request;
    EXPECT_EQ(a.body["error"], c.error) << c.request;
  }
  EXPECT_TRUE(sim->tokens("alice").empty());
}

TEST_F(SimServiceTest, TokenFromOneOriginOpensTheSessionOnAnother) {
  const std::string tok = token("  ALICE ", "secret");
  ASSERT_FALSE(tok.empty());
  EXPECT_EQ(sim->tokens("alice"), std::vector<std::string>{tok});

  const Json creds = {{"username", "alice"}, {"token", tok}};
  Answer s = api("launcher/session", creds, 2);
  ASSERT_EQ(s.status, 200);
  EXPECT_EQ(s.body["connected"], false);
  EXPECT_EQ(s.body["online"], false);

  ASSERT_TRUE(sim->setCharacter("alice", {.online = true, .charId = 502, .lineId = 2}));
  s = api("launcher/session", creds, 1);
  EXPECT_EQ(s.body["connected"], true);
  EXPECT_EQ(s.body["online"], true);
  EXPECT_EQ(s.body["charId"], 502);
  EXPECT_EQ(s.body["charName"], "Lan");
  EXPECT_EQ(s.body["level"], 12);
  EXPECT_EQ(s.body["lineId"], 2);
  ASSERT_EQ(s.body["chars"].size(), 2u);
  EXPECT_EQ(s.body["chars"][0]["online"], false);
  EXPECT_EQ(s.body["chars"][1]["online"], true);
  EXPECT_FALSE(s.body["lines"].empty());

  // A token is only good for the account it was issued to.
  const std::string bobs = token("bob", "hunter2");
  EXPECT_EQ(api("launcher/session", {{"username", "alice"}, {"token", bobs}}).status, 401);
  EXPECT_EQ(api("auto/status", {{"username", "bob"}, {"token", tok}}).status, 401);

  Answer closed = api("launcher/offline", {{"username", "alice"}, {"token", tok}, {"exitCode", 3}});
  EXPECT_EQ(closed.body["ok"], true);
  EXPECT_EQ(closed.body["closed"], 1);
  closed = api("launcher/offline", {{"username", "alice"}, {"token", tok}, {"exitCode", 0}});
  EXPECT_EQ(closed.body["closed"], 0);
  EXPECT_FALSE(sim->character("alice").connected);
}

TEST_F(SimServiceTest, ShareKeysAreCreatedListedUsedAndRevoked) {
  const Json owner = {{"username", "alice"}, {"password", "secret"}};
  Json create = owner;
  create["label"] = "em gái";
  const Answer first = api("share/create", create);
  const Answer second = api("share/create", create);
  ASSERT_EQ(first.body["ok"], true) << first.body;
  const std::string code = first.body["code"];
  EXPECT_NE(second.body["code"], code);  // each call is a new key
  EXPECT_EQ(decodeBase64url(code).rfind("alice:", 0), 0u) << code;
  EXPECT_EQ(code.find_first_of("=+/"), std::string::npos);

  sim->advance(std::chrono::seconds(30));
  EXPECT_EQ(api("launcher-token", {{"username", "alice"}, {"shareCode", code}}).status, 200);
  const std::string shareToken = sim->tokens("alice").back();

  Answer list = api("share/list", owner, 1);
  ASSERT_EQ(list.body["keys"].size(), 2u) << list.body;
  const Json key = list.body["keys"][0];
  EXPECT_TRUE(key["id"].is_number_integer());
  EXPECT_EQ(key["label"], "em gái");
  EXPECT_EQ(key["createdAt"], kStart);
  EXPECT_EQ(key["lastUsedAt"], kStart + 30);
  EXPECT_EQ(key["revoked"], false);
  EXPECT_EQ(list.body["keys"][1]["lastUsedAt"], 0);

  // Revoking goes by the raw id: the same digits as a string name no key.
  Json revoke = owner;
  revoke["id"] = std::to_string(key["id"].get<std::int64_t>());
  EXPECT_EQ(api("share/revoke", revoke).body["ok"], false);
  revoke["id"] = key["id"];
  EXPECT_EQ(api("share/revoke", revoke).body["ok"], true);

  list = api("share/list", owner);
  EXPECT_EQ(list.body["keys"][0]["revoked"], true);
  EXPECT_EQ(list.body["keys"][1]["revoked"], false);
  const Answer again = api("launcher-token", {{"username", "alice"}, {"shareCode", code}});
  EXPECT_EQ(again.status, 401);
  EXPECT_EQ(again.body["error"], "share_revoked");
  EXPECT_EQ(api("launcher/session", {{"username", "alice"}, {"token", shareToken}}).status, 401);
  EXPECT_EQ(api("share/list", {{"username", "alice"}, {"password", "nope"}}).status, 401);
}

TEST_F(SimServiceTest, AssistantRunsInSimulatedTime) {
  const Json creds = {{"username", "alice"}, {"token", token("alice", "secret")}};
  const Answer offline = api("auto/status", creds);
  EXPECT_EQ(offline.body["ok"], false);
  EXPECT_EQ(offline.body["error"], "Nhân vật chưa vào game");

  ASSERT_TRUE(sim->setCharacter("alice", {.online = true}));
  const Answer catalog = api("auto/catalog", creds);
  EXPECT_EQ(catalog.body["name"], "Hoa");
  std::map<std::string, bool> allowed;
  for (const Json& e : catalog.body["entries"]) allowed[e["id"]] = e["allowed"];
  EXPECT_TRUE(allowed.at("quests"));
  EXPECT_FALSE(allowed.at("nine_boss"));  // needs more VIP than the account has

  Json start = creds;
  start["kind"] = "quests";
  start["params"] = {{"skipStory", "0"}};
  const Answer started = api("auto/start", start);
  ASSERT_EQ(started.body["ok"], true) << started.body;
  EXPECT_EQ(started.body["status"]["state"], "running");
  EXPECT_EQ(started.body["status"]["startedAt"], kStart);
  EXPECT_EQ(started.body["status"]["params"], start["params"]);
  EXPECT_EQ(api("auto/start", start).body["error"], "Nhân vật đang chạy một trợ thủ khác");

  sim->advance(std::chrono::seconds(65));
  Json status = api("auto/status", creds).body;
  EXPECT_EQ(status["char"], "Hoa");
  EXPECT_EQ(status["status"]["state"], "running");
  EXPECT_EQ(status["status"]["stats"]["quests"], 6);
  EXPECT_EQ(status["status"]["progress"]["done"], 6);
  EXPECT_EQ(status["status"]["logs"].back()["t"], kStart + 60);

  sim->advance(std::chrono::seconds(60));
  status = api("auto/status", creds).body;
  EXPECT_EQ(status["status"]["state"], "done");
  EXPECT_EQ(status["status"]["stats"]["quests"], 12);
  ASSERT_EQ(status["status"]["history"].size(), 1u);

  // A task that fails part way, then one ended by the character leaving the game.
  start["kind"] = "treasure";
  ASSERT_EQ(api("auto/start", start).body["ok"], true);
  sim->advance(std::chrono::seconds(45));
  status = api("auto/status", creds).body;
  EXPECT_EQ(status["status"]["state"], "error");
  EXPECT_EQ(status["status"]["error"], "Hết bản đồ kho báu");
  start["kind"] = "fishing";
  ASSERT_EQ(api("auto/start", start).body["ok"], true);
  ASSERT_TRUE(sim->setCharacter("alice", {.connected = true}));
  EXPECT_EQ(api("auto/status", creds).body["error"], "Nhân vật chưa vào game");

  const Answer history = api("auto/history", creds);
  ASSERT_EQ(history.body["history"].size(), 3u) << history.body;
  const Json quests = history.body["history"][2];
  EXPECT_EQ(quests["kind"], "quests");
  EXPECT_EQ(quests["endedAt"], kStart + 120);
  EXPECT_EQ(history.body["history"][0]["kind"], "fishing");
  EXPECT_EQ(history.body["history"][0]["state"], "error");
  Json one = creds;
  one["id"] = quests["id"];
  const Answer log = api("auto/history", one);
  EXPECT_EQ(log.body["logs"].size(), quests["lines"].get<std::size_t>());
  EXPECT_EQ(log.body["dropped"], 0);
}

TEST_F(SimServiceTest, FaultsApplyPerOriginAndPath) {
  sim->setVersion("abc123\n");
  struct Case {
    const char* name;
    Fault fault;
    int status;  // what the first request gets; 0: no reply
  } cases[] = {
      {"status", Fault::status(503, R"({"ok":false,"error":"maintenance"})").times(1), 503},
      {"not found", Fault::notFound().at("/s/sv/"), 404},
      {"drop", Fault::drop().times(1), 0},
      {"cut", Fault::cut().at("/s/sv/version.txt"), 0},
      {"delay", Fault::delay(30), 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim->addFault(1, c.fault);
    EXPECT_EQ(get("/s/sv/version.txt?t=1", 1).status, c.status);
    EXPECT_EQ(get("/s/sv/version.txt?t=2", 0).body, "abc123\n");  // other origins are untouched
    const bool lasting = c.fault.count < 0;
    EXPECT_EQ(get("/s/sv/version.txt?t=3", 1).status, lasting ? c.status : 200);
    sim->clearFaults(1);
    EXPECT_EQ(get("/s/sv/version.txt?t=4", 1).status, 200);
  }

  // Path-limited faults leave the other paths alone.
  sim->addFault(2, Fault::status(500).at("/account/api/"));
  EXPECT_EQ(get("/status", 2).status, 200);
  EXPECT_EQ(api("launcher-token", {{"username", "alice"}, {"password", "secret"}}, 2).status, 500);
}

TEST_F(SimServiceTest, CutBodyAnnouncesMoreThanItSends) {
  sim->setLauncherJson(R"({"notice":"bảo trì lúc 22 giờ"})");
  sim->addFault(0, Fault::cut());
  HttpConnection conn(sim->address(0));
  const std::string raw = conn.rawExchange("GET /s/sv/launcher.json HTTP/1.1\r\nHost: x\r\n\r\n", 1000);
  const auto headEnd = raw.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos) << raw;
  const auto lengthAt = raw.find("Content-Length: ");
  ASSERT_NE(lengthAt, std::string::npos) << raw;
  const auto announced = std::stoul(raw.substr(lengthAt + 16));
  EXPECT_LT(raw.size() - headEnd - 4, announced);
  EXPECT_GT(raw.size() - headEnd - 4, 0u);
}

TEST_F(SimServiceTest, HungRequestAnswersOnceClearedAndRefusedOriginListensAgain) {
  sim->addFault(0, Fault::hang().at("/status"));
  auto pending = std::async(std::launch::async, [&] { return get("/status?t=9", 0); });
  ASSERT_TRUE(eventually([&] { return !sim->requests(0, "/status").empty(); }));
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  sim->setOnline(77);
  sim->clearFaults(0);
  const HttpReply answered = pending.get();
  EXPECT_EQ(answered.status, 200);
  EXPECT_EQ(Json::parse(answered.body)["online"], 77);

  const std::string before = sim->address(1);
  sim->addFault(1, Fault::refuse());
  EXPECT_EQ(get("/status", 1).status, 0);
  sim->clearFaults(1);
  EXPECT_EQ(sim->address(1), before);
  EXPECT_EQ(get("/status", 1).status, 200);
}

TEST_F(SimServiceTest, StopEndsHungRequests) {
  sim->addFault(2, Fault::hang());
  auto pending = std::async(std::launch::async, [&] { return get("/status", 2); });
  ASSERT_TRUE(eventually([&] { return !sim->requests(2).empty(); }));
  sim->stop();
  EXPECT_EQ(pending.get().status, 0);
}

TEST_F(SimServiceTest, RequestLogKeepsWhatEachOriginRead) {
  sim->setPresenceJson(R"({"state":"Máy chủ thử"})");
  EXPECT_EQ(get("/s/sv/presence.json?t=1700000000", 1).body, R"({"state":"Máy chủ thử"})");
  const Json body = {{"username", "alice"}, {"password", "secret"}};
  const HttpReply r =
      httpRequest(sim->address(1), "POST", "/account/api/launcher-token",
                  {{"Content-Type", "application/json"}, {"Accept", "application/json"}}, body.dump());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(post("/_sim/online", {{"online", 5}}, 1).status, 200);  // control requests are not logged

  const auto all = sim->requests(1);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].method, "GET");
  EXPECT_EQ(all[0].target, "/s/sv/presence.json?t=1700000000");
  EXPECT_EQ(all[0].path, "/s/sv/presence.json");
  const auto api = sim->requests(1, "/account/api/");
  ASSERT_EQ(api.size(), 1u);
  EXPECT_EQ(api[0].method, "POST");
  EXPECT_EQ(api[0].body, body.dump());
  bool accept = false;
  for (const auto& [name, value] : api[0].headers)
    accept = accept || (name == "Accept" && value == "application/json");
  EXPECT_TRUE(accept);
  EXPECT_TRUE(sim->requests(0).empty());
  EXPECT_TRUE(sim->requests(2).empty());

  sim->clearRequests();
  EXPECT_TRUE(sim->requests(1).empty());
}

TEST_F(SimServiceTest, ControlSurfaceDrivesTheGameSide) {
  const std::string tok = token("alice", "secret");
  Answer login = post("/_sim/game/login", {{"username", "alice"}, {"token", "forged"}});
  EXPECT_EQ(login.status, 401);
  // The game logs in with the same token each time it is started.
  for (int i = 0; i < 2; ++i) {
    login = post("/_sim/game/login", {{"username", "alice"}, {"token", tok}, {"charId", 502}, {"lineId", 2}});
    EXPECT_EQ(login.body["charName"], "Lan") << login.body;
  }
  CharacterState st = sim->character("alice");
  EXPECT_TRUE(st.online);
  EXPECT_EQ(st.charId, 502);
  EXPECT_EQ(st.lineId, 2);

  EXPECT_EQ(post("/_sim/character", {{"username", "alice"}, {"online", false}, {"connected", true}}).status,
            200);
  st = sim->character("alice");
  EXPECT_TRUE(st.connected);
  EXPECT_FALSE(st.online);

  EXPECT_EQ(post("/_sim/online", {{"online", 321}}).status, 200);
  EXPECT_EQ(Json::parse(get("/status?t=5", 2).body)["online"], 321);
  EXPECT_EQ(post("/_sim/document", {{"path", "/s/sv/version.txt"}, {"body", "feed01"}}).status, 200);
  EXPECT_EQ(get("/s/sv/version.txt").body, "feed01");

  EXPECT_EQ(post("/_sim/fault", {{"origin", 1}, {"kind", "status"}, {"code", 502}, {"count", 1}}).status,
            200);
  EXPECT_EQ(get("/status", 1).status, 502);
  EXPECT_EQ(get("/status", 1).status, 200);
  EXPECT_EQ(post("/_sim/fault", {{"origin", 1}, {"kind", "melt"}}).status, 400);
}

TEST_F(SimServiceTest, DropsRefusalsAndLinesForReLogins) {
  const std::string tok = token("alice", "secret");
  const Json creds = {{"username", "alice"}, {"token", tok}};
  const auto session = [&] { return api("launcher/session", creds).body; };
  const auto enter = [&] {
    return post("/_sim/game/login", {{"username", "alice"}, {"token", tok}, {"charId", 502}, {"lineId", 2}});
  };
  ASSERT_EQ(enter().status, 200);

  // Dropped with and without the connection; the status call says "not in game" either way.
  const struct {
    Json drop;
    bool connected;
  } drops[] = {{{{"username", "alice"}}, false}, {{{"username", "alice"}, {"connected", true}}, true}};
  for (const auto& d : drops) {
    ASSERT_EQ(enter().status, 200);
    ASSERT_EQ(post("/_sim/drop", d.drop).status, 200) << d.drop;
    EXPECT_EQ(session()["connected"], d.connected) << d.drop;
    EXPECT_EQ(session()["online"], false) << d.drop;
    EXPECT_EQ(api("auto/status", creds).body["error"], "Nhân vật chưa vào game") << d.drop;
  }
  EXPECT_EQ(post("/_sim/drop", {{"username", "nobody"}}).status, 404);

  // Re-entry refused for a while, in simulated time.
  ASSERT_EQ(post("/_sim/game/refuse", {{"username", "alice"}, {"seconds", 60}}).status, 200);
  EXPECT_EQ(enter().status, 503);
  EXPECT_FALSE(sim->character("alice").connected);
  sim->advance(std::chrono::seconds(59));
  EXPECT_EQ(enter().status, 503);
  sim->advance(std::chrono::seconds(1));
  EXPECT_EQ(enter().status, 200);
  EXPECT_EQ(sim->character("alice").charId, 502);

  // A session that reports the account offline while the game plays on.
  ASSERT_TRUE(sim->setSessionOffline("alice", true));
  EXPECT_EQ(session()["connected"], false);
  EXPECT_EQ(session()["online"], false);
  EXPECT_EQ(session()["chars"][1]["online"], false);
  EXPECT_TRUE(sim->character("alice").online);
  ASSERT_EQ(post("/_sim/session", {{"username", "alice"}, {"offline", false}}).status, 200);
  EXPECT_EQ(session()["charId"], 502);

  ASSERT_EQ(post("/_sim/lines", {{"lines", {{{"id", 7}, {"name", "Kênh 7"}, {"open", false}}, {{"id", 8}}}}}).status,
            200);
  EXPECT_EQ(session()["lines"], Json::parse(R"([{"id":7,"name":"Kênh 7","open":false},{"id":8,"name":"","open":true}])"));
  EXPECT_EQ(post("/_sim/lines", {{"lines", 3}}).status, 400);
  sim->setLines({});
  EXPECT_EQ(session()["lines"], Json::array());
}

}  // namespace
}  // namespace klmr::sim
