// A test program whose one test hangs on purpose, holding a reporter; watchdog_test.sh runs it to see
// the watchdog name the test, print the report and end the program. Not a test of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "watchdog.h"

TEST(WatchdogProbe, HangsOnPurpose) {
  klmr::test::WatchdogReport report("probe", [] { return std::string("two games, one waiter"); });
  klmr::test::WatchdogReport stuck("stuck reporter", [] {
    std::this_thread::sleep_for(std::chrono::hours(1));
    return std::string("never");
  });
  std::this_thread::sleep_for(std::chrono::hours(1));
}
