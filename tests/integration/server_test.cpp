// The page's server over real loopback connections: guard, routes, the state/settings/open endpoints
// and what hostile or broken clients get.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/ui_server.h"
#include "core/json.h"
#include "platform/files.h"
#include "test_dir.h"
#include "test_http.h"

namespace klmr::app {
namespace {

using test::HttpConnection;
using test::HttpReply;
using test::httpRequest;

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = newApp("Kalmirova", platform::joinPath(dir.path(), "data"));
    auto started = startServer(*app);
    ASSERT_TRUE(started.ok()) << started.error().message();
    server = std::move(*started);
  }
  void TearDown() override {
    if (server) server->stop();
  }

  test::HeaderList keyed() const { return {{"X-Launcher-Key", server->key()}}; }
  HttpReply get(const std::string& path) { return httpRequest(server->addr(), "GET", path, keyed()); }
  HttpReply post(const std::string& path, const std::string& body) {
    return httpRequest(server->addr(), "POST", path, keyed(), body);
  }
  Json postJSON(const std::string& path, const std::string& body) {
    HttpReply r = post(path, body);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-type"], "application/json; charset=utf-8");
    EXPECT_EQ(r.headers["cache-control"], "no-store");
    EXPECT_TRUE(!r.body.empty() && r.body.back() == '\n');
    return Json::parse(r.body);
  }
  std::string settingsPath() const { return platform::joinPath(app->dataDir, "settings.json"); }

  TestDir dir;
  std::unique_ptr<App> app;
  std::unique_ptr<UiServer> server;
};

TEST_F(ServerTest, AddressKeyAndURL) {
  EXPECT_EQ(server->addr().rfind("127.0.0.1:", 0), 0u);
  ASSERT_EQ(server->key().size(), 48u);
  EXPECT_EQ(server->key().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(server->url("vi"), "http://" + server->addr() + "/#k=" + server->key() + "&lang=vi");
}

TEST_F(ServerTest, GuardOverTheWire) {
  EXPECT_EQ(httpRequest(server->addr(), "GET", "/api/state").status, 403);
  HttpReply r = httpRequest(server->addr(), "GET", "/", {{"Host", "localhost:" + server->addr().substr(10)}});
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, "forbidden\n");

  r = httpRequest(server->addr(), "GET", "/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-type"], "text/html; charset=utf-8");
  EXPECT_NE(r.body.find("<html"), std::string::npos);

  r = httpRequest(server->addr(), "HEAD", "/api/state", keyed());
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body.empty());

  EXPECT_EQ(httpRequest(server->addr(), "POST", "/api/state", keyed()).status, 405);
  EXPECT_EQ(get("/api/settings").status, 405);
  EXPECT_EQ(get("/api/nowhere").status, 404);
}

TEST_F(ServerTest, StateHasEveryKeyWithItsType) {
  const HttpReply r = get("/api/state");
  ASSERT_EQ(r.status, 200);
  const Json s = Json::parse(r.body);
  const std::pair<const char*, Json::value_t> keys[] = {
      {"version", Json::value_t::string},      {"settings", Json::value_t::object},
      {"config", Json::value_t::object},       {"online", Json::value_t::number_integer},
      {"onlineKnown", Json::value_t::boolean}, {"running", Json::value_t::boolean},
      {"instances", Json::value_t::array},     {"maxInstances", Json::value_t::number_unsigned},
      {"flashFound", Json::value_t::boolean},  {"updating", Json::value_t::string},
      {"accounts", Json::value_t::array},      {"lastUsedId", Json::value_t::string},
      {"highlight", Json::value_t::string},    {"encrypted", Json::value_t::boolean},
      {"autoRunning", Json::value_t::object},  {"autoChars", Json::value_t::object},
      {"autoSteps", Json::value_t::object},    {"autoQueues", Json::value_t::object},
      {"autoClick", Json::value_t::object},    {"relogin", Json::value_t::object},
      {"tookBack", Json::value_t::number_unsigned}, {"browser", Json::value_t::boolean},
  };
  ASSERT_EQ(s.size(), std::size(keys));
  std::size_t i = 0;
  for (auto it = s.begin(); it != s.end(); ++it, ++i) {
    EXPECT_EQ(it.key(), keys[i].first) << "key order";
    if (keys[i].second == Json::value_t::number_unsigned) {
      EXPECT_TRUE(it->is_number_integer()) << it.key();
    } else {
      EXPECT_EQ(it->type(), keys[i].second) << it.key();
    }
  }
  EXPECT_EQ(s["version"], kVersion);  // the project's version, from the build
  EXPECT_EQ(s["online"], -1);
  EXPECT_EQ(s["maxInstances"], 5);
  EXPECT_EQ(s["encrypted"], true);
  EXPECT_EQ(s["config"]["news"].size(), 6u);
}

TEST_F(ServerTest, SettingsAreNormalisedAndKeepThePlacement) {
  {
    std::lock_guard lock(app->mu);
    app->settings.window = WindowPlace{10, 20, 1016, 679, false};
  }
  EXPECT_EQ(postJSON("/api/settings", R"({"fps": 61, "lang": "de", "window": {"x": 1, "y": 1, "w": 5, "h": 5}})"),
            Json({{"ok", true}}));
  EXPECT_EQ(*platform::readFile(settingsPath()),
            "{\n  \"fps\": 30,\n  \"discord\": false,\n  \"lang\": \"vi\",\n  \"window\": {\n    \"x\": 10,\n"
            "    \"y\": 20,\n    \"w\": 1016,\n    \"h\": 679\n  }\n}");
  const Json s = Json::parse(get("/api/state").body)["settings"];
  EXPECT_EQ(s, Json({{"fps", 30}, {"discord", false}, {"lang", "vi"}, {"window", {{"x", 10}, {"y", 20}, {"w", 1016}, {"h", 679}}}}));
}

TEST_F(ServerTest, BadSettingsBodiesChangeNothing) {
  const std::string oversized = "{\"lang\":\"" + std::string(65536 - 11 + 1, 'x') + "\"}";
  ASSERT_EQ(oversized.size(), 65537u);
  const std::string huge(2 << 20, ' ');
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"", "EOF"},
      {"{\"fps\": \"60\"}", "json: cannot unmarshal string into field Settings.fps of type int"},
      {"[1,2]", "json: cannot unmarshal array into Settings"},
      {"{\"fps\": 60", ""},
      {oversized, "http: request body too large"},
      {huge, "http: request body too large"},
      {"\xff\xfe{}", ""},
  };
  for (const auto& c : cases) {
    const Json reply = postJSON("/api/settings", c.body);
    EXPECT_EQ(reply["ok"], false) << c.body.substr(0, 20);
    EXPECT_EQ(reply["network"], false);
    EXPECT_FALSE(reply.contains("code"));
    if (!c.error.empty()) {
      EXPECT_EQ(reply["error"], c.error);
    }
    EXPECT_FALSE(reply["error"].get<std::string>().empty());
  }
  EXPECT_FALSE(platform::fileExists(settingsPath()));
  std::lock_guard lock(app->mu);
  EXPECT_EQ(app->settings, DefaultSettings());
}

TEST_F(ServerTest, FailedSaveKeepsSettingsInMemory) {
  // A file where the data folder should be: the save cannot create its folder.
  ASSERT_FALSE(platform::writeFileAtomic(app->dataDir, "not a folder"));
  const Json reply = postJSON("/api/settings", R"({"fps": 60, "discord": true, "lang": "en"})");
  EXPECT_EQ(reply["ok"], false);
  EXPECT_FALSE(reply["error"].get<std::string>().empty());
  std::lock_guard lock(app->mu);
  EXPECT_EQ(app->settings, DefaultSettings());
}

TEST_F(ServerTest, OpenRefusesWhatIsNotAWebAddress) {
  const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "https://", "https:/path/only",
                           "mailto:a@b.c", "", "https://h/\x01"};
  for (const char* url : refused) {
    const Json reply = postJSON("/api/open", Json({{"url", url}}).dump());
    EXPECT_EQ(reply["ok"], false) << url;
    EXPECT_EQ(reply["error"].get<std::string>().rfind("launcher: refused url \"", 0), 0u) << reply["error"];
  }
  EXPECT_EQ(postJSON("/api/open", R"({"url": 5})")["ok"], false);
}

TEST_F(ServerTest, BrokenConnectionsDoNotHurtTheServer) {
  {
    HttpConnection c(server->addr());
    const std::string reply = c.rawExchange("NOT HTTP AT ALL\r\n\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 400", 0), 0u) << reply;
  }
  {
    HttpConnection c(server->addr());
    c.rawExchange("GET /api/state HTTP/1.1\r\nHost: " + server->addr(), 50);  // headers never finished
    c.shutdownSend();
  }
  {
    HttpConnection c(server->addr());  // opened and left idle: stop() must still return
    HttpConnection d(server->addr());
    d.shutdownSend();
  }
  HttpConnection keepAlive(server->addr());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(keepAlive.request("GET", "/api/state", keyed()).status, 200);
}

// A few hundred connections that send half a request header and then nothing, held open: the page's
// poll on its connection keeps being answered promptly all along, and once the half headers' grace
// is over, a new connection of the page (a second tab, say) gets in as well. "Promptly" is a quarter of
// the grace: a page kept waiting behind the flood waits out the grace, while a machine busy with other
// work delays an answer by tens of milliseconds (50 ms failed now and then beside two busy loops).
TEST_F(ServerTest, HalfSentHeadersDoNotKeepThePageOut) {
  using Clock = std::chrono::steady_clock;
  using namespace std::chrono_literals;
  HttpConnection page(server->addr());
  ASSERT_EQ(page.request("GET", "/api/state", keyed()).status, 200);

  const std::string half = "GET /api/state HTTP/1.1\r\nHost: " + server->addr() + "\r\nX-Launcher-Key: ";
  std::vector<std::unique_ptr<HttpConnection>> flood;
  for (int i = 0; i < 300; ++i) {
    flood.push_back(std::make_unique<HttpConnection>(server->addr()));
    (void)flood.back()->rawExchange(half, 0);
  }
  const auto flooded = Clock::now();
  const auto poll = [&](HttpConnection& conn) {
    const auto started = Clock::now();
    const int status = conn.request("GET", "/api/state", keyed()).status;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(started - flooded);
    EXPECT_EQ(status, 200) << "at " << at.count() << " ms";
    EXPECT_LT(took, 500ms) << "at " << at.count() << " ms";
  };
  while (Clock::now() - flooded < 3s) {
    poll(page);
    if (Clock::now() - flooded > 2200ms) {
      HttpConnection tab(server->addr());
      poll(tab);
    }
    std::this_thread::sleep_for(100ms);
  }
}

TEST_F(ServerTest, ConcurrentClients) {
  std::vector<std::thread> clients;
  std::atomic<int> good{0};
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&, t] {
      HttpConnection c(server->addr());
      for (int i = 0; i < 10; ++i) {
        const std::string body = R"({"fps": )" + std::to_string(t % 2 ? 60 : 24) + "}";
        if (c.request(i % 2 ? "GET" : "POST", i % 2 ? "/api/state" : "/api/settings", keyed(), body).status == 200) {
          ++good;
        }
      }
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(good.load(), 80);
  const Json saved = Json::parse(*platform::readFile(settingsPath()));
  EXPECT_TRUE(saved["fps"] == 60 || saved["fps"] == 24);
}

}  // namespace
}  // namespace klmr::app
