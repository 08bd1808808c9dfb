#include "app/shell/workers.h"

#include "app/app.h"
#include "app/assistant/assistant.h"
#include "app/click/clicker.h"
#include "app/shell/self_update.h"
#include "core/status.h"
#include "core/update.h"

namespace klmr::app {

void fetchConfig(App& app, const Context& stop) {
  auto fetched = FetchConfig(stop, *app.client, app.hosts.get(), app.primary + "/s/sv/launcher.json", app.api.backoff);
  if (!fetched.ok()) return;  // the built-in configuration stays; no second attempt this run
  bool update = false;
  {
    std::lock_guard lock(app.mu);
    app.config = Merge(DefaultConfig(), *fetched);
    // The announcement as it came, not merged: a built-in value never triggers an update.
    update = NeedsUpdate(app.version, *fetched);
    if (update) app.updating = "downloading";
  }
  if (update) runUpdate(app, stop, *fetched);
}

void pollStatus(App& app, const Context& stop) {
  StatusTracker tracker;
  const std::string url = app.primary + "/status";
  do {
    tracker.Observe(FetchOnline(stop, *app.client, app.hosts.get(), url, app.api.backoff));
    std::lock_guard lock(app.mu);
    app.online = tracker.shown();
    app.onlineOK = tracker.known();
  } while (stop.sleep(tracker.Next()));
}

void Workers::join() {
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

Workers background(App& app, const Context& stop) {
  Workers w;
  w.threads_.emplace_back([&app, stop] { fetchConfig(app, stop); });
  w.threads_.emplace_back([&app, stop] { watchAutopilot(app, stop); });
  w.threads_.emplace_back([&app, stop] { app.click->WatchHotkey(stop); });
  w.threads_.emplace_back([&app, stop] { pollStatus(app, stop); });
  w.threads_.emplace_back([&app, stop] { fetchTakenBackTokens(app, stop); });
  return w;
}

}  // namespace klmr::app
