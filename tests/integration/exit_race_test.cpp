// A game that ends at the moment the launcher exits: its exit waiter and the presence runner may still
// be working while the process ends. Nothing they touch may die under them (a sanitizer would stop the
// program with a report and a failing code, or it would hang).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "platform/env.h"
#include "platform/process.h"
#include "scoped_env.h"
#include "test_dir.h"

namespace klmr::platform {
namespace {

using namespace std::chrono_literals;

std::string helper() {
  const auto self = executablePath();
  const std::filesystem::path dir = self.ok() ? std::filesystem::path(*self).parent_path() : ".";
  return (dir / ("exit_race_helper" KLMR_EXE_SUFFIX)).string();
}

std::string withOption(const char* name, const std::string& option) {
  const char* had = std::getenv(name);
  return had && *had ? std::string(had) + ":" + option : option;
}

TEST(ExitRace, AGameEndingAsTheLauncherExitsTouchesNothingThatDies) {
  TestDir dir;
  // ThreadSanitizer otherwise reports and goes on; the process would still end with code 0.
  test::ScopedEnv tsan("TSAN_OPTIONS", withOption("TSAN_OPTIONS", "halt_on_error=1"));
  // Pauses from none to 5 ms between the game's end and the exit, around the time the exit waiter wakes.
  for (int i = 0; i < 100; ++i) {
    const int pauseMicros = i * 50;
    SCOPED_TRACE("pause " + std::to_string(pauseMicros) + " us");
    auto started = startProcess(helper(), std::to_string(pauseMicros), dir.path());
    ASSERT_TRUE(started.ok()) << started.error().message();
    Process& run = **started;
    auto ended = std::async(std::launch::async, [&run] { return run.wait(); });
    if (ended.wait_for(20s) != std::future_status::ready) {
      (void)run.terminate();
      ended.wait();
      FAIL() << "the exit hung";
    }
    const Result<int> code = ended.get();
    ASSERT_TRUE(code.ok()) << code.error().message();
    ASSERT_EQ(*code, 0) << "the exit did not end cleanly";
  }
}

}  // namespace
}  // namespace klmr::platform
