// The restart into a new executable: what runs where, and in which order.
#include "app/shell/self_update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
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
        std::make_shared<WindowCell>(window), [&] { log.push_back("release lock"); }, "/opt/k/Kalmirova",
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

// The exit path closes the cell and destroys the window while workers still run (with presence on, as
// long as games run). An update that becomes ready then, from a worker, restarts nothing and touches no
// freed window (AddressSanitizer and ThreadSanitizer watch this test).
TEST(Restart, AfterTheWindowIsGoneAReadyUpdateWaitsForTheNextStart) {
  std::mutex mu;
  std::vector<std::string> log;
  auto note = [&](std::string line) {
    std::lock_guard lock(mu);
    log.push_back(std::move(line));
  };
  auto window = std::make_unique<QueueWindow>();
  window->log = &log;
  const auto cell = std::make_shared<WindowCell>(*window);
  const auto restart = restartAction(cell, [&] { note("release lock"); }, "/opt/k/Kalmirova", [&](const std::string&) {
    note("start");
    return Error();
  });

  // A worker finishing its update at the moment the window goes.
  std::atomic<bool> closed{false};
  std::thread worker([&] {
    while (!closed) {
      restart();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    restart();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  cell->close();  // the exit path, on the window's thread
  const std::size_t queued = window->queue.size();
  window.reset();
  closed = true;
  worker.join();
  restart();

  EXPECT_GT(queued, 0u) << "no restart reached the window while it was there";
  std::lock_guard lock(mu);
  EXPECT_TRUE(log.empty()) << "a restart ran without the window's loop";
}

TEST(Restart, StartUpdatedReportsAProgramThatCannotStart) {
  EXPECT_TRUE(startUpdated("/nonexistent-folder/Kalmirova"));
}

}  // namespace
}  // namespace klmr::app
