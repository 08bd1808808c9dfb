// A game that ends at the moment the launcher exits: its exit waiter and the presence runner may still
// be working while the process ends. Nothing they touch may die under them (a sanitizer would stop the
// child with a report and a failing code, or it would hang).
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
  // ThreadSanitizer otherwise reports and goes on (the process would still end with code 0). Threads
  // left running or unjoined at the exit are the design here (games outlive the launcher), not a leak.
  test::ScopedEnv tsan("TSAN_OPTIONS", withOption("TSAN_OPTIONS", "halt_on_error=1:report_thread_leaks=0"));
  // The helper runs the hundred exits, each in a child of its own, and fails when one did not end cleanly.
  auto started = startProcess(helper(), "", dir.path());
  ASSERT_TRUE(started.ok()) << started.error().message();
  Process& run = **started;
  auto ended = std::async(std::launch::async, [&run] { return run.wait(); });
  if (ended.wait_for(240s) != std::future_status::ready) {
    (void)run.terminate();
    ended.wait();
    FAIL() << "the helper did not end";
  }
  const Result<int> code = ended.get();
  ASSERT_TRUE(code.ok()) << code.error().message();
  EXPECT_EQ(*code, 0) << "an exit did not end cleanly (see the helper's lines above)";
}

}  // namespace
}  // namespace klmr::platform
