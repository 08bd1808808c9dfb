// A launcher killed outright (Linux: SIGKILL; Windows: TerminateProcess) while its games run, and the
// next launcher on the same data folder. The first launcher is a process of its own
// (takeback_launcher), so its games really outlive it and are nobody's children here.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <thread>

#include "app/games/manager.h"
#include "core/instancefile.h"
#include "eventually.h"
#include "launcher_fixture.h"
#include "platform/env.h"
#include "platform/log_file.h"
#include "platform/process.h"

namespace klmr::app {
namespace {

using namespace std::chrono_literals;
using test::eventually;

std::int64_t ownPid() {
#ifdef _WIN32
  return _getpid();
#else
  return ::getpid();
#endif
}

std::string helperPath() {
  const auto self = platform::executablePath();
  if (!self.ok()) return "takeback_launcher";
  const std::filesystem::path dir = std::filesystem::path(*self).parent_path();
  return (dir / ("takeback_launcher" KLMR_EXE_SUFFIX)).string();
}

// Whether a process with this id no longer runs (or runs no more as the one opened before).
bool gone(std::int64_t pid) { return !platform::openProcess(pid).ok(); }

class TakeBackAfterKill : public test::LauncherFixture {
 protected:
  // The first launcher's games must outlive it; their lifetime still bounds one that a failure leaves.
  TakeBackAfterKill()
      : endWithParent_("KLMR_FAKE_FLASH_END_WITH_PARENT", ""),
        lifetime_("KLMR_FAKE_FLASH_LIFETIME_MS", "240000"),
        record_("KLMR_FAKE_FLASH_RECORD", platform::joinPath(dir.path(), "flash.log")) {}

  void SetUp() override {
    LauncherFixture::SetUp();
    for (const char* name : {"alice", "bob", "carl", "dan", "eve", "fay"}) {
      service->addAccount(name, std::string(name) + "-pw", {{501, "Hoa", 40}});
      ASSERT_EQ(post("/api/accounts/save", {{"username", name}, {"password", std::string(name) + "-pw"}})["ok"], true);
    }
  }

  void TearDown() override {
    if (helper_) (void)killFirstLauncher();
    if (app) {
      for (const Instance& i : app->game->registry().List()) (void)app->game->registry().Stop(i.id);
      EXPECT_TRUE(eventually([&] { return app->game->registry().Count() == 0; })) << app->game->Describe();
    }
    // Whatever is left of the first launcher's games (a failed test) ends here.
    for (const auto& [id, pid] : firstPids_) {
      if (auto left = platform::openProcess(pid); left.ok()) (void)left->process->terminate();
    }
    LauncherFixture::TearDown();
  }

  std::string data() const { return platform::joinPath(dir.path(), "data"); }

  // Starts the first launcher with these games and waits until they run and are on file; their pids.
  void startFirstLauncher(const std::vector<std::string>& ids) {
    std::vector<std::string> origins;
    for (int i = 0; i < sim::SimService::kOrigins; ++i) origins.push_back(service->origin(i));
    const std::string ready = platform::joinPath(dir.path(), "ready");
    const std::string job = platform::joinPath(dir.path(), "job.json");
    ASSERT_FALSE(platform::writeFileAtomic(
        job, Json{{"launcher", launcherExe()}, {"data", data()}, {"origins", origins}, {"ids", ids}, {"ready", ready}}
                 .dump()));
    auto started = platform::startProcess(helperPath(), job, dir.path());
    ASSERT_TRUE(started.ok()) << started.error().message();
    helper_ = std::shared_ptr<platform::Process>(std::move(*started));
    helperEnd_ = std::async(std::launch::async, [h = helper_] { return h->wait(); });
    // Four logins and four game starts: 90 s is plenty even on a busy machine. Counted by the clock:
    // under Wine on a loaded machine a 10 ms sleep takes several times that.
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!platform::readFile(ready).ok() && std::chrono::steady_clock::now() < deadline) {
      if (helperEnd_.wait_for(0s) == std::future_status::ready) {
        const auto code = helperEnd_.get();
        helper_.reset();
        FAIL() << "the first launcher ended early with " << (code.ok() ? *code : -1) << "; its log:\n"
               << helperLog();
      }
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(platform::readFile(ready).ok()) << "the first launcher never got its games going; its log:\n"
                                                << helperLog();
    for (const InstanceRecord& r : LoadInstanceRecords(data()).records) firstPids_[r.id] = r.pid;
    ASSERT_EQ(firstPids_.size(), ids.size());
  }

  std::string helperLog() const {
    auto text = platform::readFile(platform::joinPath(data(), platform::kLogFileName));
    return text.ok() ? *text : "(none: " + text.error().message() + ")";
  }

  // Ends the first launcher the hard way: no code of its own runs.
  bool killFirstLauncher() {
#ifdef _WIN32
    EXPECT_FALSE(helper_->terminate());  // TerminateProcess
#else
    EXPECT_EQ(::kill(helper_->pid(), SIGKILL), 0);
#endif
    const bool ended = helperEnd_.wait_for(20s) == std::future_status::ready;
    if (ended) (void)helperEnd_.get();
    helper_.reset();
    return ended;
  }

  // The next launcher: a new record on the same data folder, taking back at start, then its page.
  void restart() {
    ui->stop();
    ui.reset();
    app = newLauncher();
    tookBack = takeBackGames(*app);
    auto server = startServer(*app);
    ASSERT_TRUE(server.ok()) << server.error().message();
    ui = std::move(*server);
  }

  void play(const std::string& name) {
    ASSERT_EQ(post("/api/play", {{"id", "owned:" + name}})["ok"], true) << name;
  }
  std::vector<std::string> recordedIds() const {
    std::vector<std::string> ids;
    for (const InstanceRecord& r : LoadInstanceRecords(data()).records) ids.push_back(r.id);
    return ids;
  }

  std::map<std::string, std::int64_t> firstPids_;
  std::size_t tookBack = 0;

 private:
  test::ScopedEnv endWithParent_;
  test::ScopedEnv lifetime_;
  test::ScopedEnv record_;
  std::shared_ptr<platform::Process> helper_;
  std::future<Result<int>> helperEnd_;
};

TEST_F(TakeBackAfterKill, TheNextLauncherListsCountsAndStopsTheGamesOfAKilledOne) {
  ASSERT_NO_FATAL_FAILURE(startFirstLauncher({"owned:alice", "owned:bob", "owned:carl", "owned:dan"}));
  ASSERT_TRUE(killFirstLauncher()) << "the first launcher outlived its kill";
  for (const auto& [id, pid] : firstPids_) EXPECT_FALSE(gone(pid)) << id << " ended with its launcher";

  // Dan's game ends while no launcher runs.
  {
    auto dan = platform::openProcess(firstPids_.at("owned:dan"));
    ASSERT_TRUE(dan.ok()) << dan.error().message();
    EXPECT_FALSE(dan->process->terminate());
    auto waited = std::async(std::launch::async, [&dan] { return dan->process->wait(); });
    ASSERT_EQ(waited.wait_for(20s), std::future_status::ready);
  }
  // Two records whose ids now name something else: alice's process under another start time, and
  // this test program recorded as the projector.
  auto records = LoadInstanceRecords(data()).records;
  ASSERT_EQ(records.size(), 4u);
  InstanceRecord reused = records.at(0);
  ASSERT_EQ(reused.id, "owned:alice");
  reused.id = "owned:eve";
  reused.username = "eve";
  reused.processStart += 1;
  InstanceRecord other = records.at(0);
  other.id = "owned:fay";
  other.username = "fay";
  other.pid = ownPid();
  auto self = platform::openProcess(other.pid);
  ASSERT_TRUE(self.ok()) << self.error().message();
  other.processStart = self->startTime;
  records.push_back(reused);
  records.push_back(other);
  ASSERT_FALSE(SaveInstanceRecords(data(), records));

  restart();
  EXPECT_EQ(tookBack, 3u);
  const Json s = state();
  EXPECT_EQ(s["tookBack"], 3);
  ASSERT_EQ(s["instances"].size(), 3u) << s["instances"];
  for (const Json& i : s["instances"]) {
    const std::string id = i["id"];
    EXPECT_EQ(i["pid"], firstPids_.at(id)) << id;
    EXPECT_EQ("owned:" + i["username"].get<std::string>(), id);
    EXPECT_EQ(i["starting"], false) << id;
  }
  EXPECT_EQ(recordedIds(), (std::vector<std::string>{"owned:alice", "owned:bob", "owned:carl"}))
      << "the file is rewritten from the registry";

  // They count: two more make five, a sixth is refused, and so is a second game of a taken-back account.
  play("dan");
  play("eve");
  const Json sixth = post("/api/play", {{"id", "owned:fay"}});
  EXPECT_EQ(sixth.value("ok", true), false);
  EXPECT_EQ(sixth.value("error", ""), "Đã mở tối đa 5 game cùng lúc, hãy dừng bớt một game");
  const Json again = post("/api/play", {{"id", "owned:alice"}});
  EXPECT_EQ(again.value("ok", true), false);
  EXPECT_EQ(again.value("error", ""), "Tài khoản này đang chạy");

  // Stop ends the process itself; its entry leaves the registry and the file.
  ASSERT_EQ(post("/api/stop", {{"id", "owned:bob"}})["ok"], true);
  EXPECT_TRUE(eventually([&] { return gone(firstPids_.at("owned:bob")); })) << "bob's game still runs";
  EXPECT_TRUE(eventually([&] { return !app->game->registry().Running("owned:bob"); }));
  EXPECT_TRUE(eventually([&] { return recordedIds().size() == 4; }));
  const auto left = recordedIds();
  EXPECT_EQ(std::count(left.begin(), left.end(), "owned:bob"), 0);
  play("fay");
  EXPECT_EQ(app->game->registry().Count(), 5u);
  for (const char* id : {"owned:alice", "owned:carl"}) EXPECT_FALSE(gone(firstPids_.at(id))) << id;
}

}  // namespace
}  // namespace klmr::app
