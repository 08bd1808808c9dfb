// Discord presence for real: the runner and the game manager against the stand-in Discord client
// (a Unix socket on Linux, a named pipe under Windows), with the stand-in projector as the games.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "app/games/manager.h"
#include "base/clock.h"
#include "core/json.h"
#include "fake_clock.h"
#include "fake_http.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/process.h"
#include "presence/run.h"
#include "scoped_env.h"
#include "test_dir.h"

namespace klmr::presence {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder given relative to this test program's own.
std::string besideTests(const char* relDir) {
  const auto self = platform::executablePath();
  const fs::path dir = self.ok() ? fs::path(*self).parent_path() : fs::path(".");
  return (dir / relDir).lexically_normal().string();
}

struct RecordedFrame {
  int opcode;
  Json payload;
};

// Waits until `done` holds or `limit` has passed; the last value of `done`.
template <class F>
bool waitUntil(F done, std::chrono::milliseconds limit = 10s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class DiscordLive : public ::testing::Test {
 protected:
  DiscordLive() : runtime_("XDG_RUNTIME_DIR", dir_.path()), tmp_("TMPDIR", dir_.path()) {
    setup_.http = &http_;
    setup_.presenceURL = "https://kalmiro.example.com/s/sv/presence.json";
    setup_.defaults = defaultPresence("https://kalmiro.example.com/status");
    setup_.open = [this](int index) {
      ++opens_;
      return platform::openDiscordPipe(index);
    };
    setup_.reconnectEvery = 200ms;
    setup_.configEvery = 60s;
    setup_.onlineEvery = 60s;
  }
  ~DiscordLive() override { stopDiscord(); }

  // Starts the stand-in with extra settings; a new record file each time.
  void startDiscord(std::vector<std::pair<std::string, std::string>> settings = {}) {
    stopDiscord();
    record_ = platform::joinPath(dir_.path(), "discord-" + std::to_string(++starts_) + ".log");
    const std::string ready = record_ + ".ready";
    std::vector<std::unique_ptr<test::ScopedEnv>> env;
    env.push_back(std::make_unique<test::ScopedEnv>("KLMR_FAKE_DISCORD_RECORD", record_));
    env.push_back(std::make_unique<test::ScopedEnv>("KLMR_FAKE_DISCORD_READY", ready));
    for (const auto& [k, v] : settings) env.push_back(std::make_unique<test::ScopedEnv>(k, v));
    auto started = platform::startProcess(platform::joinPath(besideTests(KLMR_DISCORD_STANDIN_DIR), "discord_standin" KLMR_EXE_SUFFIX), "",
                                          dir_.path());
    ASSERT_TRUE(started.ok()) << started.error().message();
    discord_ = std::move(*started);
    ASSERT_TRUE(waitUntil([&] { return platform::fileExists(ready); })) << "the stand-in did not listen";
  }

  void stopDiscord() {
    if (!discord_) return;
    (void)discord_->terminate();
    (void)discord_->wait();
    discord_.reset();
  }

  std::vector<RecordedFrame> frames() const {
    std::vector<RecordedFrame> out;
    std::ifstream in(record_);
    std::string line;
    while (std::getline(in, line)) {
      const auto blank = line.find(' ');
      out.push_back({std::stoi(line.substr(0, blank)), Json::parse(line.substr(blank + 1), nullptr, false)});
    }
    return out;
  }
  std::size_t count(int opcode, const char* cmd = nullptr) const {
    std::size_t n = 0;
    for (const auto& f : frames()) {
      if (f.opcode == opcode && (cmd == nullptr || (f.payload.is_object() && f.payload.value("cmd", "") == cmd))) ++n;
    }
    return n;
  }
  std::vector<std::int64_t> activityPids() const {
    std::vector<std::int64_t> pids;
    for (const auto& f : frames()) {
      if (f.opcode == 1 && f.payload.value("cmd", "") == "SET_ACTIVITY") pids.push_back(f.payload["args"]["pid"]);
    }
    return pids;
  }

  // A runner on a thread of its own, cancelled and joined by `stop`.
  struct Running {
    Canceller cancel;
    std::thread thread;
    void stop() {
      cancel();
      if (thread.joinable()) thread.join();
    }
    ~Running() { stop(); }
  };
  std::unique_ptr<Running> run(std::int64_t pid, const Context& root = Context::background()) {
    auto r = std::make_unique<Running>();
    auto [ctx, cancel] = Context::withCancel(root);
    r->cancel = cancel;
    r->thread = std::thread([this, ctx = ctx, pid] { presence::Run(ctx, pid, setup_); });
    return r;
  }

  TestDir dir_;
  test::ScopedEnv runtime_;
  test::ScopedEnv tmp_;
  std::size_t statusFetches() const {
    std::size_t n = 0;
    for (const auto& url : http_.urls()) n += url.find("/status?") != std::string::npos ? 1 : 0;
    return n;
  }
  Json lastActivity() const {
    Json last;
    for (const auto& f : frames()) {
      if (f.opcode == 1 && f.payload.value("cmd", "") == "SET_ACTIVITY") last = f.payload["args"]["activity"];
    }
    return last;
  }

  // What the service answers; tests change them as they go.
  std::atomic<int> online_{1234};
  std::mutex fileMu_;
  std::string presenceFile_ = R"({"state":"Máy chủ thử"})";  // fileMu_
  test::FakeHttp http_{[this](const Context&, const platform::HttpRequest& req, std::atomic<bool>&) -> Result<platform::HttpAnswer> {
    if (req.url.find("/status?") != std::string::npos) {
      return test::answer(200, R"({"ok":true,"online":)" + std::to_string(online_.load()) + "}");
    }
    std::lock_guard lock(fileMu_);
    return test::answer(200, presenceFile_);
  }};
  RunnerSetup setup_;
  std::atomic<int> opens_{0};
  std::unique_ptr<platform::Process> discord_;
  std::string record_;
  int starts_ = 0;
};

TEST_F(DiscordLive, ShowsTheGameAndLeavesWithACloseFrame) {
  startDiscord();
  auto runner = run(4242);
  ASSERT_TRUE(waitUntil([&] { return count(1, "SET_ACTIVITY") == 1; }));
  const auto f = frames();
  ASSERT_GE(f.size(), 2u);
  EXPECT_EQ(f[0].opcode, 0);
  EXPECT_EQ(f[0].payload, Json({{"v", 1}, {"client_id", setup_.defaults.AppID}}));
  const Json& args = f[1].payload["args"];
  EXPECT_EQ(args["pid"], 4242);
  const Json& a = args["activity"];
  EXPECT_EQ(a["details"], "Đang online: 1234 người chơi");
  EXPECT_EQ(a["state"], "Máy chủ thử") << "the service's presence file is merged over the defaults";
  EXPECT_NEAR(a["timestamps"]["start"].get<double>(), static_cast<double>(unixNow()), 30.0);
  EXPECT_EQ(a["assets"]["large_image"], "logo");
  EXPECT_EQ(a["buttons"][0]["label"], "Tham gia Discord");
  EXPECT_EQ(a["instance"], true);
  EXPECT_FALSE(f[1].payload["nonce"].get<std::string>().empty());

  runner->stop();
  ASSERT_TRUE(waitUntil([&] { return count(2) == 1; }));
  EXPECT_EQ(frames().back().payload, Json::object());
}

// The product's periods on a clock the test moves: the online tick pushes only a changed count, the
// 5-minute tick merges the presence file over what was fetched before and pushes.
TEST_F(DiscordLive, FollowsTheCountAndThePresenceFileOnTheirPeriods) {
  setup_.reconnectEvery = 20s;
  setup_.configEvery = 300s;
  setup_.onlineEvery = 30s;
  startDiscord();
  const auto clock = test::FakeClock::create();
  auto runner = run(4242, clock->background());
  std::size_t waits = 0;
  ASSERT_TRUE(clock->awaitWaits(++waits)) << "the runner did not start";
  ASSERT_TRUE(waitUntil([&] { return count(1, "SET_ACTIVITY") == 1; }));
  // Moves the time on by 30 s and waits until the runner sleeps again.
  auto tick = [&] {
    clock->advance(30s);
    return clock->awaitWaits(++waits);
  };

  for (int i = 0; i < 4; ++i) ASSERT_TRUE(tick());  // 120 s
  EXPECT_EQ(statusFetches(), 5u) << "the online tick did not fire every 30 s";
  std::this_thread::sleep_for(100ms);  // the stand-in records what it receives at once
  EXPECT_EQ(count(1, "SET_ACTIVITY"), 1u) << "an unchanged count sends nothing more";

  online_ = 1300;
  ASSERT_TRUE(tick());  // 150 s
  ASSERT_TRUE(waitUntil([&] { return count(1, "SET_ACTIVITY") == 2; })) << "a changed count was not pushed";
  EXPECT_EQ(lastActivity()["details"], "Đang online: 1300 người chơi");

  {
    std::lock_guard lock(fileMu_);
    presenceFile_ = R"({"largeText":"Kalmirô 2","state":""})";
  }
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(tick());  // 270 s
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(count(1, "SET_ACTIVITY"), 2u) << "the presence file was fetched before its 5 minutes";
  ASSERT_TRUE(tick());  // 300 s
  ASSERT_TRUE(waitUntil([&] { return count(1, "SET_ACTIVITY") == 3; })) << "the 5-minute tick did not push";
  const Json a = lastActivity();
  EXPECT_EQ(a["state"], "Máy chủ thử") << "a value fetched earlier stays when the file leaves it empty";
  EXPECT_EQ(a["assets"]["large_text"], "Kalmirô 2");
  EXPECT_EQ(a["details"], "Đang online: 1300 người chơi");
  EXPECT_EQ(activityPids(), (std::vector<std::int64_t>{4242, 4242, 4242}));
}

TEST_F(DiscordLive, ConnectsWhenDiscordComesAndAfterItWasKilledWithoutSpinning) {
  auto runner = run(7);
  std::this_thread::sleep_for(600ms);
  const auto t0 = std::chrono::steady_clock::now();
  startDiscord();
  ASSERT_TRUE(waitUntil([&] { return count(1, "SET_ACTIVITY") == 1; }, 3s)) << "not connected within a retry period";

  stopDiscord();
  std::this_thread::sleep_for(600ms);
  startDiscord();  // a new record file: the activity must be sent anew
  ASSERT_TRUE(waitUntil([&] { return count(1, "SET_ACTIVITY") == 1; }, 3s));
  EXPECT_EQ(activityPids(), std::vector<std::int64_t>{7});

  // Every 200 ms at most one round over the ten endpoints.
  const auto elapsed = std::chrono::steady_clock::now() - t0 + 600ms;
  const int rounds = static_cast<int>(elapsed / setup_.reconnectEvery) + 3;
  EXPECT_LE(opens_.load(), rounds * 10) << "the runner dials more often than its reconnect period";
  runner->stop();
}

TEST_F(DiscordLive, BrokenAnswersDropTheConnectionAndTheRunnerTriesAgain) {
  const std::vector<std::pair<std::string, std::string>> cases[] = {
      {{"KLMR_FAKE_DISCORD_MALFORMED", "long"}},
      {{"KLMR_FAKE_DISCORD_MALFORMED", "json"}},
      {{"KLMR_FAKE_DISCORD_MALFORMED", "opcode"}},
      {{"KLMR_FAKE_DISCORD_CLOSE_AFTER", "1"}},
      {{"KLMR_FAKE_DISCORD_CLOSE_AFTER", "2"}},
  };
  for (const auto& settings : cases) {
    SCOPED_TRACE(settings[0].first + "=" + settings[0].second);
    startDiscord(settings);
    auto runner = run(9);
    EXPECT_TRUE(waitUntil([&] { return count(0) >= 2; }, 5s)) << "no second attempt";
    const auto before = std::chrono::steady_clock::now();
    runner->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s) << "the runner did not end promptly";
  }
  startDiscord({{"KLMR_FAKE_DISCORD_SLOW_MS", "300"}});
  auto runner = run(9);
  EXPECT_TRUE(waitUntil([&] { return count(1, "SET_ACTIVITY") == 1; }, 5s)) << "a slow but sound client is used";
}

// The game manager hands the one runner to the oldest running game.
TEST_F(DiscordLive, FollowsTheOldestGameAndClearsWhenTheLastEnds) {
  startDiscord();
  app::Game game(besideTests(KLMR_STANDIN_DIR));
  game.runPresence = [this](const Context& ctx, std::int64_t pid) { presence::Run(ctx, pid, setup_); };
  const std::string address = "http://127.0.0.1:9/s/sv/GameLoaders.swf?&fps=30";
  auto pidOf = [&](const std::string& id) {
    for (const auto& i : game.registry().List()) {
      if (i.id == id) return i.pid;
    }
    return std::int64_t{0};
  };
  // A failed check still ends the games, so the manager is never destroyed with games running.
  struct StopAll {
    app::Game& game;
    ~StopAll() {
      for (const auto& i : game.registry().List()) (void)game.registry().Stop(i.id);
      game.Wait();
    }
  } stopAll{game};

  Error started = game.Start("owned:a", "a", address, "A", true);
  ASSERT_FALSE(started) << started.message();
  ASSERT_TRUE(waitUntil([&] { return count(1, "SET_ACTIVITY") == 1; }));
  started = game.Start("owned:b", "b", address, "B", true);
  ASSERT_FALSE(started) << started.message();
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(activityPids(), std::vector<std::int64_t>{pidOf("owned:a")}) << "the second game took over";
  const std::int64_t pidB = pidOf("owned:b");

  ASSERT_FALSE(game.registry().Stop("owned:a"));
  ASSERT_TRUE(waitUntil([&] { return activityPids().size() == 2; }));
  EXPECT_EQ(activityPids().back(), pidB);
  EXPECT_EQ(count(2), 1u) << "the first game's runner left before the second's came";

  ASSERT_FALSE(game.registry().Stop("owned:b"));
  game.Wait();
  EXPECT_TRUE(waitUntil([&] { return count(2) == 2; })) << "the activity was not cleared";
}

// A runner that is slow to leave (a hung Discord pipe) holds up neither a game's end nor the next
// start, and the next game's runner still comes only after it has left.
TEST(GamePresence, ASlowRunnerHoldsUpNoStartOrStop) {
  app::Game game(besideTests(KLMR_STANDIN_DIR));
  std::mutex mu;
  std::condition_variable changed;
  bool letGo = false;
  std::vector<std::string> log;
  auto note = [&](std::string line) {
    {
      std::lock_guard lock(mu);
      log.push_back(std::move(line));
    }
    changed.notify_all();
  };
  auto logged = [&](std::size_t n) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, 10s, [&] { return log.size() >= n; });
  };
  auto release = [&] {
    {
      std::lock_guard lock(mu);
      letGo = true;
    }
    changed.notify_all();
  };
  game.runPresence = [&](const Context& ctx, std::int64_t pid) {
    note("run " + std::to_string(pid));
    ctx.wait();
    std::unique_lock lock(mu);
    changed.wait(lock, [&] { return letGo; });
    lock.unlock();
    note("left " + std::to_string(pid));
  };
  const std::string address = "http://127.0.0.1:9/s/sv/GameLoaders.swf?&fps=30";

  ASSERT_FALSE(game.Start("owned:a", "a", address, "A", true));
  const std::int64_t pidA = game.registry().List().front().pid;
  ASSERT_TRUE(logged(1));
  ASSERT_FALSE(game.registry().Stop("owned:a"));
  ASSERT_TRUE(waitUntil([&] { return game.registry().Count() == 0; }));

  auto started = std::async(std::launch::async, [&] { return game.Start("owned:b", "b", address, "B", true); });
  const bool prompt = started.wait_for(5s) == std::future_status::ready;
  release();  // whatever happened, let the first runner go so that the test ends
  EXPECT_TRUE(prompt) << "the start waited for the old runner to leave";
  ASSERT_FALSE(started.get());
  const std::int64_t pidB = game.registry().List().front().pid;
  ASSERT_TRUE(logged(3));
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(log, (std::vector<std::string>{"run " + std::to_string(pidA), "left " + std::to_string(pidA),
                                             "run " + std::to_string(pidB)}));
  }
  ASSERT_FALSE(game.registry().Stop("owned:b"));
  game.Wait();
  std::lock_guard lock(mu);
  EXPECT_EQ(log.back(), "left " + std::to_string(pidB)) << "Wait returned before the runner had left";
}

}  // namespace
}  // namespace klmr::presence
