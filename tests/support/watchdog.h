// A watchdog for the test programs: a test still running after a limit is named on stderr, with what
// the registered reporters say (the game manager's games and workers, say), and the program ends with a
// failure instead of hanging until an outer time-out kills it without a word.
//
// The limit is KLMR_TEST_WATCHDOG (seconds, 0 for none); without it, 180 s on Windows, where the test
// programs run whole under Wine, and none elsewhere, where ctest bounds and names each case itself.
#pragma once

#include <functional>
#include <string>

namespace klmr::test {

// Adds a reporter for the life of the object. A reporter may block (a hung test may hold a lock it
// needs): the watchdog waits for it only a moment.
class WatchdogReport {
 public:
  WatchdogReport(std::string name, std::function<std::string()> describe);
  ~WatchdogReport();
  WatchdogReport(const WatchdogReport&) = delete;
  WatchdogReport& operator=(const WatchdogReport&) = delete;

 private:
  int id_;
};

}  // namespace klmr::test
