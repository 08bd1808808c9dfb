#include "base/clock.h"

namespace klmr {

namespace {

class SteadyTime final : public TimeSource {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, TimePoint until) const override {
    cv.wait_until(lock, until);
  }
  std::shared_ptr<void> watch(std::condition_variable&, std::mutex&) const override { return nullptr; }
};

}  // namespace

std::shared_ptr<const TimeSource> TimeSource::steady() {
  static const auto source = std::make_shared<const SteadyTime>();
  return source;
}

}  // namespace klmr
