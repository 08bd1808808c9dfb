// The status watch: every 3 s, each running logged-in game's assistant status, its queue step, and
// the three per-account maps the state reply shows.
#include <thread>

#include "app/assistant/assistant.h"
#include "app/games/manager.h"

namespace klmr::app {

AutoStatus watchOne(App& app, const Context& ctx, const std::string& id, const std::string& username,
                    const std::string& token) {
  if (!queueActive(app, id)) return probe(app, ctx, username, token);
  std::lock_guard step(app.stepMu);
  const AutoStatus status = probe(app, ctx, username, token);
  stepQueueLocked(app, ctx, id, username, token, status);
  return status;
}

void refreshAutoRunning(App& app, const Context& ctx) {
  std::map<std::string, std::string> running, chars, steps;
  std::set<std::string> present;
  for (const Instance& inst : app.game->registry().List()) {
    present.insert(inst.id);
    if (inst.starting || inst.id == "guest") continue;
    const auto login = app.game->registry().Token(inst.id);
    if (!login || login->username.empty()) continue;
    const AutoStatus status = watchOne(app, ctx, inst.id, login->username, login->token);
    if (app.autoHooks.observed) app.autoHooks.observed(ctx, inst.id, login->username, login->token, status);
    if (status.Failed) {
      // A failed read keeps what the last good one showed.
      std::lock_guard lock(app.mu);
      for (auto [from, to] : {std::pair{&app.autoRun, &running}, {&app.autoChar, &chars}, {&app.autoStep, &steps}}) {
        if (auto it = from->find(inst.id); it != from->end()) (*to)[inst.id] = it->second;
      }
      continue;
    }
    if (std::string name = CleanCharName(status.Char); !name.empty()) chars[inst.id] = std::move(name);
    if (status.HasStatus && status.State == "running") {
      running[inst.id] = status.Name;
      if (std::string step = CleanStep(status.Step); !step.empty()) steps[inst.id] = std::move(step);
    }
  }
  cancelGoneQueues(app, present);
  if (app.autoHooks.passDone) app.autoHooks.passDone();
  std::lock_guard lock(app.mu);
  app.autoRun = std::move(running);
  app.autoChar = std::move(chars);
  app.autoStep = std::move(steps);
}

void watchAutopilot(App& app, const Context& ctx, std::chrono::milliseconds period) {
  using Clock = Context::Clock;
  auto next = Clock::now() + period;
  for (;;) {
    if (!ctx.sleep(next - Clock::now())) return;
    refreshAutoRunning(app, ctx);
    // Ticks that fell due during a long pass are dropped, not caught up.
    next += period;
    const auto now = Clock::now();
    while (next <= now) next += period;
  }
}

}  // namespace klmr::app
