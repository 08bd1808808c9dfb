// The log and the support file of a busy session against the simulated service: what happened is
// there, and no secret is, neither as it was typed nor in base64.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>

#include "app/auto.h"
#include "app/support.h"
#include "core/base64.h"
#include "core/update.h"
#include "launcher_fixture.h"
#include "platform/log_file.h"
#include "process_poll.h"

namespace klmr::app {
namespace {

using namespace std::chrono_literals;
using test::eventually;

class LogSessionTest : public test::LauncherFixture {
 protected:
  void SetUp() override {
    LauncherFixture::SetUp();
    logFile_ = std::make_shared<platform::LogFile>(app->dataDir);
    log::install(logFile_);
  }
  void TearDown() override {
    for (const auto& i : app->game->registry().List()) (void)app->game->registry().Stop(i.id);
    app->game->Wait();
    log::install(nullptr);
    logFile_.reset();
    LauncherFixture::TearDown();
  }

  std::string logText() {
    log::flush();
    std::string all;
    for (const char* name : {platform::kOldLogFileName, platform::kLogFileName}) {
      if (auto part = platform::readFile(platform::joinPath(app->dataDir, name)); part.ok()) all += *part;
    }
    return all;
  }

  // Every form a secret could take in a file: as it is, and in standard or URL-safe base64 with or
  // without padding.
  static std::set<std::string> formsOf(const std::string& secret) {
    std::set<std::string> forms{secret};
    std::string b = base64Encode(secret);
    forms.insert(b);
    while (!b.empty() && b.back() == '=') b.pop_back();
    forms.insert(b);
    for (char& c : b) c = c == '+' ? '-' : c == '/' ? '_' : c;
    forms.insert(b);
    return forms;
  }

  std::shared_ptr<platform::LogFile> logFile_;
  std::atomic<std::int64_t> secs_{0};
};

TEST_F(LogSessionTest, ABusySessionIsLoggedWithoutASecret) {
  service->addAccount("alice", "Pa55-alice-secret", {{501, "Hoa", 40}});
  service->addAccount("bob", "Pa55-bob-secret", {{601, "Lan", 12}});
  std::vector<std::string> secrets = {"Pa55-alice-secret", "Pa55-bob-secret", ui->key()};

  // A saved password, and a share code made for bob and imported in place of his password.
  ASSERT_EQ(post("/api/accounts/save", {{"username", "alice"}, {"password", "Pa55-alice-secret"}})["ok"],
            true);
  ASSERT_EQ(post("/api/accounts/save", {{"username", "bob"}, {"password", "Pa55-bob-secret"}})["ok"], true);
  const Json shared = post("/api/share/create", {{"id", "owned:bob"}, {"label", "friend"}});
  ASSERT_EQ(shared["ok"], true) << shared.dump();
  const std::string code = shared["code"];
  secrets.push_back(code);
  ASSERT_EQ(post("/api/accounts/delete", {{"id", "owned:bob"}})["ok"], true);
  ASSERT_EQ(post("/api/accounts/import", {{"link", shared["link"]}})["ok"], true);
  // A wrong password: a failed call whose request carried a secret.
  EXPECT_EQ(post("/api/accounts/save", {{"username", "alice"}, {"password", "Wrong-pass-typed"}})["ok"],
            false);
  secrets.push_back("Wrong-pass-typed");

  // Two games, one of them dropped and logged in again by the re-login supervisor.
  app->relogin.clock = [this] { return ReloginTime{} + 10h + std::chrono::seconds(secs_.load()); };
  ASSERT_EQ(post("/api/relogin/save", {{"id", "owned:alice"}, {"on", true}})["ok"], true);
  ASSERT_EQ(post("/api/play", {{"id", "owned:alice"}})["ok"], true);
  ASSERT_EQ(post("/api/play", {{"id", "shared:bob"}})["ok"], true);
  ASSERT_TRUE(
      eventually([&] { return service->character("alice").online && service->character("bob").online; }));
  const auto keepTokens = [&] {
    for (const char* user : {"alice", "bob"}) {
      for (const std::string& token : service->tokens(user)) secrets.push_back(token);
    }
  };
  keepTokens();
  ASSERT_TRUE(
      service->setCharacter("alice", {.connected = true, .online = true, .charId = 501, .lineId = 1}));
  ASSERT_EQ(post("/api/auto/queue/start",
                 {{"id", "owned:alice"}, {"items", {{{"kind", "quests"}, {"name", "Q"}}}}})["ok"],
            true);
  const auto pass = [&](std::int64_t t) {
    secs_ = t;
    refreshAutoRunning(*app, Context::background());
  };
  pass(0);
  ASSERT_TRUE(service->drop("alice"));
  for (std::int64_t t : {6, 51}) pass(t);
  ASSERT_TRUE(eventually([&] { return service->character("alice").online; })) << "reopened and logged in";
  keepTokens();
  {
    std::lock_guard lock(app->mu);
    for (const Account& a : app->accounts.accounts()) secrets.push_back(a.secret);
  }

  // An update: announced, downloaded, checked and swapped in for a stand-in executable.
  const std::string bytes(4096, 'K');
  service->setDocument("/files/next.exe", "application/octet-stream", bytes);
  RemoteConfig announced;
  announced.version = "9.9.9";
  announced.exeURL = service->origin(0) + "/files/next.exe";
  const std::string sample = platform::joinPath(dir.path(), "sample.exe");
  ASSERT_FALSE(platform::writeFileAtomic(sample, bytes));
  auto digest = FileSHA256(sample);
  ASSERT_TRUE(digest.ok());
  announced.sha256 = *digest;
  const std::string exe = platform::joinPath(dir.path(), "Kalmirova.exe");
  ASSERT_FALSE(platform::writeFileAtomic(exe, "old"));
  ASSERT_FALSE(ApplyUpdate(Context::background(), *app->client, exe, announced, "", {}));

  // The support file, with a folder opener that only records where it was sent.
  std::string opened;
  Response res;
  hSupport(*app, Request{}, res, [&opened](const std::string& folder) {
    opened = folder;
    return Error();
  });
  const Json written = Json::parse(res.body);
  ASSERT_EQ(written["ok"], true) << res.body;
  EXPECT_EQ(opened, app->dataDir);
  EXPECT_EQ(dirOf(written["path"].get<std::string>()), app->dataDir);
  auto supportFile = platform::readFile(written["path"].get<std::string>());
  ASSERT_TRUE(supportFile.ok());
  const std::string support = *supportFile;
  const std::string log = logText();

  // What happened is there.
  for (const char* expected :
       {"owned:alice: started, pid", "shared:bob: started, pid", "relogin: owned:alice: lost",
        "owned:alice: reopening the game", "/account/api/launcher-token failed",
        "queue: owned:alice: queue of 1 items started", "update: version 9.9.9 announced",
        "update: downloaded 4096 bytes", "update: hash matches", "update: swapped"}) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
  }
  EXPECT_NE(support.find("accounts: 1 owned, 1 shared"), std::string::npos) << support;
  EXPECT_NE(support.find("running games: 2"), std::string::npos) << support;
  EXPECT_NE(support.find("swapped: version 9.9.9"), std::string::npos) << "the log's last lines are in it";
  const std::string head = support.substr(0, support.find("log lines:"));
  for (const char* name : {"alice", "bob"})
    EXPECT_EQ(head.find(name), std::string::npos) << "no account names\n" << head;

  ASSERT_GE(secrets.size(), 8u);
  for (const std::string& secret : secrets) {
    ASSERT_GE(secret.size(), 8u) << "a secret that short would be found by chance";
    for (const std::string& form : formsOf(secret)) {
      EXPECT_EQ(log.find(form), std::string::npos) << "the log holds " << form;
      EXPECT_EQ(support.find(form), std::string::npos) << "the support file holds " << form;
    }
  }
}

}  // namespace
}  // namespace klmr::app
