// The re-login data of the application record and the session fetch shared by the watch and the page.
#include "app/app.h"
#include "app/relogin.h"

namespace klmr::app {

namespace {
constexpr auto kSessionLimit = std::chrono::seconds(6);
}  // namespace

ReloginTime ReloginState::now() const { return clock ? clock() : ReloginClock::now(); }

ReloginTrack& ReloginState::track(const std::string& id) { return tracks[id]; }

void ReloginState::setSession(const std::string& id, const GameSession& session, bool ok) {
  sessionAt[id] = now();
  if (ok) sessions[id] = session;
}

void ReloginState::forget(const std::string& id) {
  tracks.erase(id);
  sessions.erase(id);
  sessionAt.erase(id);
  lastStart.erase(id);
  orphans.erase(id);
}

std::pair<GameSession, bool> fetchSession(App& app, const Context& ctx, const std::string& id,
                                          const std::string& username, const std::string& token) {
  auto [limited, release] = Context::withTimeout(ctx, kSessionLimit);
  auto got = app.api.Session(limited, username, token);
  release();
  std::lock_guard lock(app.mu);
  app.relogin.setSession(id, got.ok() ? *got : GameSession{}, got.ok());
  return {got.ok() ? *got : GameSession{}, got.ok()};
}

}  // namespace klmr::app
