// Discord presence for real: the runner and the game manager against the stand-in Discord client
// (a Unix socket on Linux, a named pipe under Windows), with the stand-in projector as the games.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "app/game.h"
#include "base/clock.h"
#include "core/json.h"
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
  std::unique_ptr<Running> run(std::int64_t pid) {
    auto r = std::make_unique<Running>();
    auto [ctx, cancel] = Context::withCancel(Context::background());
    r->cancel = cancel;
    r->thread = std::thread([this, ctx = ctx, pid] { presence::Run(ctx, pid, setup_); });
    return r;
  }

  TestDir dir_;
  test::ScopedEnv runtime_;
  test::ScopedEnv tmp_;
  test::FakeHttp http_{[](const Context&, const platform::HttpRequest& req, std::atomic<bool>&) -> Result<platform::HttpAnswer> {
    if (req.url.find("/status?") != std::string::npos) return test::answer(200, R"({"ok":true,"online":1234})");
    return test::answer(200, R"({"state":"Máy chủ thử"})");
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

  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(count(1, "SET_ACTIVITY"), 1u) << "an unchanged count sends nothing more";
  runner->stop();
  ASSERT_TRUE(waitUntil([&] { return count(2) == 1; }));
  EXPECT_EQ(frames().back().payload, Json::object());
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

  ASSERT_FALSE(game.Start("owned:a", "a", address, "A", true));
  ASSERT_TRUE(waitUntil([&] { return count(1, "SET_ACTIVITY") == 1; }));
  ASSERT_FALSE(game.Start("owned:b", "b", address, "B", true));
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

}  // namespace
}  // namespace klmr::presence
