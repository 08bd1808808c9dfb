// The restart into a new executable: what runs where, and in which order.
#include "app/selfupdate.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/window_host.h"

namespace klmr::app {
namespace {

// A window whose loop runs queued actions only when the test says so.
class QueueWindow final : public platform::WindowHost {
 public:
  void* nativeHandle() override { return nullptr; }
  void setMinSize(int, int) override {}
  void navigate(const std::string&) override {}
  void run() override {
    while (!queue.empty()) {
      auto a = std::move(queue.front());
      queue.pop_front();
      a();
    }
  }
  void dispatch(std::function<void()> action) override { queue.push_back(std::move(action)); }
  void end() override { log->push_back("end loop"); }
  void destroy() override {}

  std::deque<std::function<void()>> queue;
  std::vector<std::string>* log = nullptr;
};

TEST(Restart, RunsOnTheWindowThreadAndEndsTheLoopOnlyWhenTheNewLauncherStarted) {
  const struct {
    const char* name;
    bool startWorks;
    std::vector<std::string> steps;
  } cases[] = {
      {"started", true, {"release lock", "start /opt/k/Kalmirova", "end loop"}},
      {"start failed", false, {"release lock", "start /opt/k/Kalmirova"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    QueueWindow window;
    window.log = &log;
    const auto restart = restartAction(
        window, [&] { log.push_back("release lock"); }, "/opt/k/Kalmirova",
        [&](const std::string& exe) {
          log.push_back("start " + exe);
          return c.startWorks ? Error() : Error::New("exec: no such file");
        });
    restart();  // from a worker: only queued
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(window.queue.size(), 1u);
    window.run();
    EXPECT_EQ(log, c.steps);
  }
}

TEST(Restart, StartUpdatedReportsAProgramThatCannotStart) {
  EXPECT_TRUE(startUpdated("/nonexistent-folder/Kalmirova"));
}

}  // namespace
}  // namespace klmr::app
