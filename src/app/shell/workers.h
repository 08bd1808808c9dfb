// The background workers: the one-time configuration fetch, the assistant status watch, the hotkey
// watch of the clicker, the online-count poll and the tokens of games taken back without one. They end with the stop signal raised at exit.
#pragma once

#include <thread>
#include <vector>

#include "base/context.h"

namespace klmr::app {

struct App;

// Fetches "launcher.json" once, merges it over the built-in configuration and notes an announced
// update.
void fetchConfig(App& app, const Context& stop);
// Polls "/status" every 30 s (5 s after a first failure) into the online count.
void pollStatus(App& app, const Context& stop);

// The running workers; joining waits for them (raise the stop signal first).
class Workers {
 public:
  Workers() = default;
  Workers(Workers&&) = default;
  Workers& operator=(Workers&&) = default;
  ~Workers() { join(); }
  void join();

 private:
  friend Workers background(App& app, const Context& stop);
  std::vector<std::thread> threads_;
};

// Starts the workers in their fixed order.
Workers background(App& app, const Context& stop);

}  // namespace klmr::app
