// Time as the launcher reads it: whole Unix seconds for what it stores and sends, and a steady
// time source for deadlines and tickers that tests can replace with one they drive by hand.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace klmr {

inline std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The steady time that contexts measure deadlines and sleeps by.
//
// Thread-safety: every operation from any thread.
class TimeSource {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~TimeSource() = default;
  virtual TimePoint now() const = 0;
  // Blocks on `cv` (whose mutex `lock` holds) until `until` has come by this source, a notification or
  // a spurious wake-up; callers re-check their condition.
  virtual void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, TimePoint until) const = 0;
  // Registers a waiter that is about to block on `cv` with `mu`, so that time moved by hand wakes it.
  // Call it before taking `mu`; the waiter stays registered until the returned handle is destroyed,
  // which must happen after `mu` is released.
  virtual std::shared_ptr<void> watch(std::condition_variable& cv, std::mutex& mu) const = 0;

  // The machine's steady clock.
  static std::shared_ptr<const TimeSource> steady();
};

}  // namespace klmr
