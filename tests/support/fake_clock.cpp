#include "fake_clock.h"

namespace klmr::test {

void FakeClock::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, TimePoint) const {
  {
    std::lock_guard count(waitsMu_);
    ++waits_;
  }
  waitsChanged_.notify_all();
  // Only advance() moves this time, and it notifies every watched sleeper.
  cv.wait(lock);
}

std::shared_ptr<void> FakeClock::watch(std::condition_variable& cv, std::mutex& mu) const {
  std::list<Sleeper>::iterator at;
  {
    std::lock_guard lock(mu_);
    at = sleepers_.insert(sleepers_.end(), Sleeper{&cv, &mu});
  }
  changed_.notify_all();
  auto self = shared_from_this();
  return std::shared_ptr<void>(nullptr, [self, at](void*) {
    {
      std::lock_guard lock(self->mu_);
      self->sleepers_.erase(at);
    }
    self->changed_.notify_all();
  });
}

void FakeClock::advance(std::chrono::steady_clock::duration d) {
  now_.fetch_add(std::chrono::duration_cast<TimePoint::duration>(d).count());
  std::lock_guard lock(mu_);
  for (const Sleeper& s : sleepers_) {
    // Under the sleeper's mutex: it is either before its check of the time or already waiting.
    std::lock_guard sleeper(*s.mu);
    s.cv->notify_all();
  }
}

bool FakeClock::awaitSleepers(std::size_t n) const {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return sleepers_.size() >= n; });
}

bool FakeClock::awaitWaits(std::size_t n) const {
  std::unique_lock lock(waitsMu_);
  return waitsChanged_.wait_for(lock, std::chrono::seconds(30), [&] { return waits_ >= n; });
}

}  // namespace klmr::test
