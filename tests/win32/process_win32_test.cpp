// Opening a running process by its id on Windows: the limited handle waits, reads the creation time
// and the image name, and ends the process; an ended process is refused even while a handle keeps
// its id alive.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/env.h"
#include "platform/files.h"
#include "platform/process.h"

namespace klmr::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string standIn() {
  const auto self = executablePath();
  if (!self.ok()) return "FlashPlayer.exe";
  const fs::path p = (fs::path(std::u8string(self->begin(), self->end())).parent_path() / KLMR_STANDIN_DIR /
                      "FlashPlayer.exe").lexically_normal();
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

std::int64_t creationOf(HANDLE h) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(h, &created, &exited, &kernel, &user)) return -1;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
}

TEST(Win32OpenProcess, ThisProgramOpensWithItsCreationTimeAndImage) {
  auto opened = openProcess(static_cast<std::int64_t>(::GetCurrentProcessId()));
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  EXPECT_EQ(opened->startTime, creationOf(::GetCurrentProcess()));
  EXPECT_GT(opened->startTime, 0);
  auto self = executablePath();
  ASSERT_TRUE(self.ok());
  EXPECT_TRUE(sameFile(opened->executable, *self)) << opened->executable << " vs " << *self;
}

TEST(Win32OpenProcess, AGameIsEndedAndWaitedOnThroughTheOpenedHandle) {
  ::SetEnvironmentVariableW(L"KLMR_FAKE_FLASH_LIFETIME_MS", L"60000");
  auto started = startProcess(standIn(), "game", "");
  ::SetEnvironmentVariableW(L"KLMR_FAKE_FLASH_LIFETIME_MS", nullptr);
  ASSERT_TRUE(started.ok()) << started.error().message();
  Process& game = **started;

  auto opened = openProcess(game.pid());
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  EXPECT_EQ(opened->startTime, game.startTime().valueOr(-2));
  EXPECT_TRUE(sameFile(opened->executable, standIn())) << opened->executable;

  Process& back = *opened->process;
  auto waited = std::async(std::launch::async, [&back] { return back.wait(); });
  EXPECT_EQ(waited.wait_for(200ms), std::future_status::timeout) << "wait returned while the game ran";
  EXPECT_FALSE(back.terminate());
  ASSERT_EQ(waited.wait_for(20s), std::future_status::ready);
  const Result<int> code = waited.get();
  ASSERT_TRUE(code.ok()) << code.error().message();
  EXPECT_EQ(*code, 1) << "the code TerminateProcess gave";
  EXPECT_FALSE(back.terminate()) << "ending it again is harmless";

  // The starter's handle still holds the ended process and its id: opening it again is refused.
  EXPECT_FALSE(openProcess(game.pid()).ok());
  EXPECT_FALSE(openProcess(0).ok());
}

}  // namespace
}  // namespace klmr::platform
