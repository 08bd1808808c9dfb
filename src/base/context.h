// Cancellation context: a cancel signal plus an optional deadline, handed to everything that waits.
// A derived context ends when its parent ends, when it is cancelled, or when its own time is up.
// Deadlines and sleeps are measured by the root's time source, which derived contexts share.
//
// Thread-safety: a Context and its Canceller may be copied and used from any thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "base/clock.h"
#include "base/error.h"

namespace klmr {

extern const Error errCanceled;          // "context canceled"
extern const Error errDeadlineExceeded;  // "context deadline exceeded"

class Canceller;

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // The root context: never ends; it reads the machine's steady clock.
  static Context background();
  // A root that never ends and reads `time` (tests drive theirs by hand).
  static Context background(std::shared_ptr<const TimeSource> time);
  static std::pair<Context, Canceller> withCancel(const Context& parent);
  static std::pair<Context, Canceller> withTimeout(const Context& parent, Clock::duration limit);
  static std::pair<Context, Canceller> withDeadline(const Context& parent, Clock::time_point deadline);

  bool done() const;
  // errCanceled or errDeadlineExceeded once done, else no error.
  Error err() const;
  // The present time by this context's time source.
  Clock::time_point now() const;
  // The earliest deadline of this context and its ancestors.
  std::optional<Clock::time_point> deadline() const;
  // Waits for `d` or until the context ends; false when the context ended first.
  bool sleep(Clock::duration d) const;
  // Waits until the context ends.
  void wait() const;

  struct State;

 private:
  static std::pair<Context, Canceller> derive(const Context& parent, std::optional<Clock::time_point> dl);
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

class Canceller {
 public:
  Canceller() = default;
  void operator()() const;

 private:
  friend class Context;
  explicit Canceller(std::shared_ptr<Context::State> s) : state_(std::move(s)) {}
  std::shared_ptr<Context::State> state_;
};

}  // namespace klmr
