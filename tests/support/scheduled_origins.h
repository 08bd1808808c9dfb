// Three simulated service origins that fail as a drawn schedule says, on a clock that moves only when
// the code under test waits, so a request that takes 40 s of service time runs in no real time.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "platform/http_client.h"

namespace klmr::test {

// A time source for code that runs on one thread: a wait moves the time straight to its end (nobody
// else could act meanwhile), so deadlines and back-off waits pass at once and exactly.
class VirtualClock final : public TimeSource, public std::enable_shared_from_this<VirtualClock> {
 public:
  static std::shared_ptr<VirtualClock> create() { return std::shared_ptr<VirtualClock>(new VirtualClock()); }

  TimePoint now() const override { return TimePoint(TimePoint::duration(now_.load())); }
  void waitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, TimePoint until) const override {
    const auto target = until.time_since_epoch().count();
    auto cur = now_.load();
    while (cur < target && !now_.compare_exchange_weak(cur, target)) {
    }
  }
  std::shared_ptr<void> watch(std::condition_variable&, std::mutex&) const override { return nullptr; }
  Context background() { return Context::background(shared_from_this()); }

 private:
  VirtualClock() = default;
  mutable std::atomic<TimePoint::duration::rep> now_{0};
};

// What an origin does with one request.
enum class Fault {
  Answer,       // 200 with the call's good reply
  Refuse,       // connection refused, nothing written
  ServerError,  // a 5xx answer
  NotFound,     // a 404 answer
  Hang,         // reads the request, never answers
  Drop,         // reads the request, then closes the connection
  CutBody,      // 200, then the connection closes halfway through the body
  SlowBody,     // 200, then the body takes its time
};
const char* faultName(Fault f);

struct Step {
  Fault fault = Fault::Answer;
  std::chrono::milliseconds delay{0};  // until the refusal, the close or the answer's headers
  std::chrono::milliseconds body{0};   // how long a slow body takes after the headers
};

inline constexpr std::size_t kStepsPerOrigin = 12;

struct Schedule {
  std::uint64_t seed = 0;
  std::array<std::vector<Step>, 3> origins;  // the requests each origin meets, in turn
  std::vector<std::size_t> calls;            // which calls run, in order (indexes into the caller's list)
};
// The same seed always draws the same schedule.
Schedule drawSchedule(std::uint64_t seed, std::size_t callKinds);
std::string describe(const Schedule& s, const std::vector<std::string>& callNames);

// One request as an origin met it.
struct Attempt {
  int origin = -1;  // index into the origin list
  std::string url;
  std::string body;  // the request's body
  TimeSource::TimePoint start{};
  TimeSource::TimePoint end{};
  bool sent = false;
  int status = 0;
  std::string err;  // transport or read error, empty when none
};

// Every request goes to the next step of its origin's schedule. Attempts are numbered from 1 in the
// order they arrive; the number is written into every answer and error so the caller's result tells
// which attempt it came from: a 5xx has status 500 + number, errors end in "#number".
class ScheduledOrigins final : public platform::HttpClient {
 public:
  // The good reply of a call, given the path of its URL and the attempt's number.
  using GoodReply = std::function<std::string(const std::string& path, int number)>;

  ScheduledOrigins(const Schedule& schedule, std::array<std::string, 3> origins, GoodReply good);

  Result<platform::HttpAnswer> send(const Context& ctx, const platform::HttpRequest& req,
                                    std::atomic<bool>& sent) override;
  std::shared_ptr<platform::HttpClient> withOverall(std::chrono::milliseconds) const override;

  const std::vector<Attempt>& attempts() const { return attempts_; }

 private:
  Result<platform::HttpAnswer> play(const Context& ctx, const Step& step, const std::string& path, int number,
                                    std::atomic<bool>& sent);

  Schedule schedule_;
  std::array<std::string, 3> origins_;
  GoodReply good_;
  std::array<std::size_t, 3> next_{};
  std::vector<Attempt> attempts_;
};

}  // namespace klmr::test
