// A test program whose tests hang or crash on purpose: watchdog_test.sh runs the hang to see the
// watchdog name the test, print the report and end the program; under Wine, wine-tests.sh runs the
// crash to see it reported with its stack. Not a test of its own.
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

TEST(WatchdogProbe, CrashesOnPurpose) {
  volatile int* nowhere = nullptr;
  EXPECT_EQ(*nowhere, 0);
}
