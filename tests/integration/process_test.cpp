// Game processes for real: the stand-in projector started with awkward arguments in a working folder,
// its exit codes, termination while another thread waits, start failures, and the stand-in's
// automatic login at the simulated service.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/url.h"
#include "platform/env.h"
#include "platform/process.h"
#include "scoped_env.h"
#include "simservice.h"
#include "test_dir.h"
#include "test_http.h"

namespace klmr::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifdef _WIN32
constexpr int kTerminatedCode = 1;  // what TerminateProcess is given
#else
constexpr int kTerminatedCode = -1;  // ended by a signal: no exit code
#endif

fs::path fromUTF8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string toUTF8(const fs::path& p) {
  const auto s = p.u8string();
  return std::string(s.begin(), s.end());
}

// The stand-in is built beside the launcher; KLMR_STANDIN_DIR leads there from this program's folder.
std::string standIn() {
  const auto self = executablePath();
  if (!self.ok()) return "FlashPlayer.exe";
  return toUTF8((fromUTF8(*self).parent_path() / KLMR_STANDIN_DIR / "FlashPlayer.exe").lexically_normal());
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stand-in writes its record line once it is up (and has tried its login).
bool waitForRecord(const fs::path& record) {
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < until) {
    if (readAll(record).find('\n') != std::string::npos) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class ProcessTest : public ::testing::Test {
 protected:
  // The lifetime also bounds a stand-in that a broken terminate() would leave running: such a fault
  // then fails the test instead of hanging it.
  void configure(const fs::path& record, int exitCode, int lifetimeMs) {
    env_.clear();
    env_.push_back(std::make_unique<test::ScopedEnv>("KLMR_FAKE_FLASH_RECORD", toUTF8(record)));
    env_.push_back(std::make_unique<test::ScopedEnv>("KLMR_FAKE_FLASH_EXIT_CODE", std::to_string(exitCode)));
    env_.push_back(
        std::make_unique<test::ScopedEnv>("KLMR_FAKE_FLASH_LIFETIME_MS", std::to_string(lifetimeMs)));
  }

  fs::path dir() const { return fromUTF8(dir_.path()); }

  TestDir dir_;
  std::vector<std::unique_ptr<test::ScopedEnv>> env_;
};

TEST_F(ProcessTest, PassesTheArgumentAndTheFolderAndReportsTheExitCode) {
  struct Case {
    const char* name;
    std::string argument;
    int exitCode;
  };
  const Case cases[] = {
      {"game address", "http://127.0.0.1:9/s/sv/GameLoaders.swf?&isExpand=true&version=1.8&fps=30", 0},
      {"blanks and Vietnamese", "Kalmirô  tiếng Việt có dấu", 3},
      {"quotes", R"(nói "xin chào" rồi "")", 7},
      {"quotes without blanks", R"(lu="Na"&lt=\")", 9},
      {"backslashes before quotes", R"(a\\\"b\" c)", 42},
      {"trailing backslashes", R"(C:\thư mục game\\)", 200},
      {"tab", "a\tb", 1},
      {"empty", "", 0},
  };
  const fs::path folder = dir() / u8"thư mục game";
  fs::create_directories(folder);
  const fs::path record = folder / "record.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(record);
    configure("record.txt", c.exitCode, 0);  // relative: it lands in `folder` only when the child runs there

    auto started = startProcess(standIn(), c.argument, toUTF8(folder));
    ASSERT_TRUE(started.ok()) << started.error().message();
    EXPECT_GT((*started)->pid(), 0);
    const Result<int> code = (*started)->wait();
    ASSERT_TRUE(code.ok()) << code.error().message();

    EXPECT_EQ(*code, c.exitCode);
    EXPECT_EQ(readAll(record), c.argument + "\n");
  }
}

TEST_F(ProcessTest, TerminateEndsARunningProcessWhileAnotherThreadWaits) {
  const fs::path record = dir() / "record.txt";
  configure(record, 0, 60'000);
  auto started = startProcess(standIn(), "running", dir_.path());
  ASSERT_TRUE(started.ok()) << started.error().message();
  Process& game = **started;
  ASSERT_TRUE(waitForRecord(record)) << "the stand-in did not come up";

  auto waited = std::async(std::launch::async, [&game] { return game.wait(); });
  EXPECT_EQ(waited.wait_for(100ms), std::future_status::timeout) << "wait returned while the process ran";
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(game.terminate());
  ASSERT_EQ(waited.wait_for(10s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
  const Result<int> code = waited.get();
  ASSERT_TRUE(code.ok()) << code.error().message();
  EXPECT_EQ(*code, kTerminatedCode);

  // Once more, after the end: nothing to do, and the outcome stays.
  EXPECT_FALSE(game.terminate());
  const Result<int> again = game.wait();
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_EQ(*again, kTerminatedCode);
}

#ifndef _WIN32
// A launcher thread may block signals for itself; the game must not inherit that, or terminate() would
// not reach it.
TEST_F(ProcessTest, GamesStartedFromAThreadThatBlocksSigtermCanBeTerminated) {
  configure(dir() / "record.txt", 0, 15'000);
  sigset_t term;
  sigset_t old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &old), 0);
  auto started = startProcess(standIn(), "blocked", dir_.path());
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(started.ok()) << started.error().message();

  auto waited = std::async(std::launch::async, [&game = **started] { return game.wait(); });
  EXPECT_FALSE((*started)->terminate());
  ASSERT_EQ(waited.wait_for(10s), std::future_status::ready) << "the game kept running";
  const Result<int> code = waited.get();
  ASSERT_TRUE(code.ok()) << code.error().message();
  EXPECT_EQ(*code, kTerminatedCode);
}
#endif

TEST_F(ProcessTest, TerminateAfterTheEndChangesNothing) {
  configure(dir() / "record.txt", 5, 0);
  auto started = startProcess(standIn(), "ends by itself", dir_.path());
  ASSERT_TRUE(started.ok()) << started.error().message();
  Process& game = **started;
  const Result<int> code = game.wait();
  ASSERT_TRUE(code.ok()) << code.error().message();
  ASSERT_EQ(*code, 5);

  EXPECT_FALSE(game.terminate());
  EXPECT_FALSE(game.terminate());
  const Result<int> again = game.wait();
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_EQ(*again, 5);
}

TEST_F(ProcessTest, StartFailuresNameWhatIsMissing) {
  struct Case {
    const char* name;
    std::string program;
    std::string folder;
    std::string named;  // the missing part, which the message must show
  };
  const Case cases[] = {
      {"program", toUTF8(dir() / "no projector.exe"), dir_.path(), "no projector.exe"},
      {"working folder", standIn(), toUTF8(dir() / u8"thư mục đã xoá"), "thư mục đã xoá"},
  };
  configure(dir() / "record.txt", 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto started = startProcess(c.program, "x", c.folder);
    ASSERT_FALSE(started.ok());
    EXPECT_NE(started.error().message().find(c.named), std::string::npos) << started.error().message();
  }
  EXPECT_FALSE(fs::exists(dir() / "record.txt"));
}

// The stand-in does what the launcher relies on the game doing: it logs in with the address's keys.
TEST_F(ProcessTest, StandInLogsTheCharacterInFromItsAddress) {
  sim::SimOptions options;
  options.seed = 7;
  auto service = sim::SimService::start(options);
  ASSERT_TRUE(service.ok()) << service.error().message();
  sim::SimService& sim = **service;
  const std::string user = "Bé Na";
  sim.addAccount(user, "mật khẩu", {{601, "Hoa", 10}, {602, "Lan", 3}});
  const nlohmann::json ask{{"username", user}, {"password", "mật khẩu"}};
  const auto reply = test::httpRequest(sim.address(0), "POST", "/account/api/launcher-token",
                                       {{"Content-Type", "application/json"}}, ask.dump());
  ASSERT_EQ(reply.status, 200) << reply.body;
  const std::string token = nlohmann::json::parse(reply.body).value("token", "");
  ASSERT_FALSE(token.empty());

  struct Case {
    const char* name;
    std::string keys;
    bool online;
    std::int64_t charId;
    int lineId;
    const char* target;  // what the stand-in reports it was started with
  };
  const std::string login = "&lu=" + queryEscape(user) + "&lt=" + queryEscape(token);
  const Case cases[] = {
      {"character and line", login + "&ar=1&ac=602&al=2", true, 602, 2, "Bé Na 602 2\n"},
      {"character only", login + "&ar=1&ac=602", true, 602, 1, "Bé Na 602 0\n"},
      // Without a target the service puts the account's first character on line 1.
      {"no target", login, true, 601, 1, "Bé Na 0 0\n"},
      {"target keys without ar", login + "&ac=602&al=2", true, 601, 1, "Bé Na 0 0\n"},
      {"line without a character", login + "&ar=1&al=2", true, 601, 1, "Bé Na 0 0\n"},
      {"no token", "&lu=" + queryEscape(user) + "&lt=&ar=1&ac=602", false, 0, 0, "Bé Na 602 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sim.setCharacter(user, {}));
    const fs::path record = dir() / "record.txt";
    const fs::path targets = dir() / "targets.txt";
    fs::remove(record);
    fs::remove(targets);
    configure(record, 0, 60'000);
    test::ScopedEnv reportTo("KLMR_FAKE_FLASH_TARGETS", toUTF8(targets));
    const std::string address =
        sim.origin(1) + "/s/sv/GameLoaders.swf?&isExpand=true&version=1.8.1&fps=30" + c.keys;

    auto started = startProcess(standIn(), address, dir_.path());
    ASSERT_TRUE(started.ok()) << started.error().message();
    ASSERT_TRUE(waitForRecord(record));
    const sim::CharacterState state = sim.character(user);
    EXPECT_EQ(state.online, c.online);
    EXPECT_EQ(state.charId, c.charId);
    EXPECT_EQ(state.lineId, c.lineId);
    EXPECT_EQ(readAll(record), address + "\n");
    EXPECT_EQ(readAll(targets), c.target);

    EXPECT_FALSE((*started)->terminate());
    EXPECT_TRUE((*started)->wait().ok());
  }
}

}  // namespace
}  // namespace klmr::platform
