// The check that decides whether a recorded game is taken back, against real processes: the stand-in
// projector, this test program, and a process that has ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "app/games/manager.h"
#include "core/instancefile.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/process.h"
#include "scoped_env.h"
#include "test_dir.h"

namespace klmr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path fromUTF8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }
std::string toUTF8(const fs::path& p) {
  const auto s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::string standIn() {
  const auto self = platform::executablePath();
  if (!self.ok()) return "FlashPlayer.exe";
  return toUTF8((fromUTF8(*self).parent_path() / KLMR_STANDIN_DIR / "FlashPlayer.exe").lexically_normal());
}

class TakeBackCheck : public ::testing::Test {
 protected:
  // The lifetime bounds a stand-in that a fault would leave running.
  TakeBackCheck()
      : record_("KLMR_FAKE_FLASH_RECORD", platform::joinPath(dir.path(), "record.txt")),
        lifetime_("KLMR_FAKE_FLASH_LIFETIME_MS", "60000") {}

  // A stand-in game, up and running.
  std::unique_ptr<platform::Process> startGame() {
    auto started = platform::startProcess(standIn(), "game", dir.path());
    EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error().message());
    if (!started.ok()) return nullptr;
    for (int i = 0; i < 2000 && !recordLines(); ++i) std::this_thread::sleep_for(10ms);
    return std::move(*started);
  }
  std::size_t recordLines() {
    std::ifstream in(fromUTF8(platform::joinPath(dir.path(), "record.txt")), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  static InstanceRecord recordOf(const platform::Process& p, const std::string& id = "owned:alice") {
    InstanceRecord r;
    r.id = id;
    r.username = "alice";
    r.pid = p.pid();
    r.processStart = p.startTime().valueOr(0);
    r.exe = standIn();
    return r;
  }
  static void end(platform::Process& p) {
    EXPECT_FALSE(p.terminate());
    auto waited = std::async(std::launch::async, [&p] { return p.wait(); });
    EXPECT_EQ(waited.wait_for(20s), std::future_status::ready);
  }

  TestDir dir;

 private:
  test::ScopedEnv record_;
  test::ScopedEnv lifetime_;
};

TEST_F(TakeBackCheck, OpeningAProcessReadsTheStartTimeAndProgramItWasStartedWith) {
  auto game = startGame();
  ASSERT_TRUE(game);
  auto opened = platform::openProcess(game->pid());
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  EXPECT_EQ(opened->process->pid(), game->pid());
  EXPECT_GT(opened->startTime, 0);
  EXPECT_EQ(opened->startTime, game->startTime().valueOr(-1));
  EXPECT_TRUE(platform::sameFile(opened->executable, standIn())) << opened->executable;
  end(*game);
}

TEST_F(TakeBackCheck, OnlyTheRecordedProcessItselfIsTakenBack) {
  auto game = startGame();
  ASSERT_TRUE(game);
  auto ended = startGame();
  ASSERT_TRUE(ended);
  const InstanceRecord endedRecord = recordOf(*ended, "owned:carl");
  end(*ended);

  const struct {
    const char* name;
    InstanceRecord record;
    bool taken;
  } cases[] = {
      {"as recorded", recordOf(*game), true},
      {"same id, another start time", [&] {
         auto r = recordOf(*game);
         r.processStart += 1;
         return r;
       }(), false},
      {"a process that has ended", endedRecord, false},
      {"no such process", [&] {
         auto r = recordOf(*game);
         r.pid = 0x3ffffff0;
         return r;
       }(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto live = CheckRecords({c.record}, standIn());
    ASSERT_EQ(live.size(), c.taken ? 1u : 0u);
    if (c.taken) {
      EXPECT_EQ(live[0].record, c.record);
      EXPECT_EQ(live[0].process->pid(), game->pid());
    }
  }
  // The same process, when the projector is another program: the id now runs something else.
  const std::string other = platform::joinPath(dir.path(), "Other.exe");
  std::ofstream(fromUTF8(other)) << "not the projector";
  EXPECT_TRUE(CheckRecords({recordOf(*game)}, other).empty());
  end(*game);
}

TEST_F(TakeBackCheck, ATakenBackProcessIsEndedAndWaitedOnThroughItsOwnHandle) {
  auto game = startGame();
  ASSERT_TRUE(game);
  auto live = CheckRecords({recordOf(*game), recordOf(*game)}, standIn());
  ASSERT_EQ(live.size(), 1u) << "one game per id";
  platform::Process& back = *live[0].process;
  auto waited = std::async(std::launch::async, [&back] { return back.wait(); });
  EXPECT_EQ(waited.wait_for(200ms), std::future_status::timeout) << "wait returned while the game ran";
  EXPECT_FALSE(back.terminate());
  ASSERT_EQ(waited.wait_for(20s), std::future_status::ready);
  (void)waited.get();
  auto own = std::async(std::launch::async, [&game] { return game->wait(); });
  ASSERT_EQ(own.wait_for(20s), std::future_status::ready) << "the game itself has ended";
  EXPECT_FALSE(back.terminate()) << "ending it again is harmless";
}

}  // namespace
}  // namespace klmr
