// A time source the test moves by hand. Sleeps and deadlines of contexts rooted in it end only when
// the test advances it far enough, so tests of waits and limits take no wall-clock time.
#pragma once

#include <atomic>
#include <chrono>
#include <list>
#include <memory>

#include "base/clock.h"
#include "base/context.h"

namespace klmr::test {

class FakeClock final : public TimeSource, public std::enable_shared_from_this<FakeClock> {
 public:
  static std::shared_ptr<FakeClock> create() { return std::shared_ptr<FakeClock>(new FakeClock()); }

  TimePoint now() const override { return TimePoint(TimePoint::duration(now_.load())); }
  void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, TimePoint) const override;
  std::shared_ptr<void> watch(std::condition_variable& cv, std::mutex& mu) const override;

  // Moves the time on and wakes every sleeper, which then checks its own end.
  void advance(std::chrono::steady_clock::duration d);
  // Waits (30 s at most) until `n` threads sleep on this clock; false when they did not.
  bool awaitSleepers(std::size_t n) const;
  // Waits (30 s at most) until sleepers have started waiting `n` times in all since the clock was made:
  // a sleeper woken by advance() that waits again has looked at the new time and found it early.
  bool awaitWaits(std::size_t n) const;
  // A root context on this clock.
  Context background() { return Context::background(shared_from_this()); }

 private:
  FakeClock() = default;
  struct Sleeper {
    std::condition_variable* cv;
    std::mutex* mu;
  };
  std::atomic<TimePoint::duration::rep> now_{0};
  mutable std::mutex mu_;  // guards sleepers_; taken before a sleeper's own mutex, never after
  mutable std::condition_variable changed_;
  mutable std::list<Sleeper> sleepers_;
  mutable std::mutex waitsMu_;  // a leaf: taken under a sleeper's mutex
  mutable std::condition_variable waitsChanged_;
  mutable std::size_t waits_ = 0;  // waitsMu_
};

}  // namespace klmr::test
