#include "app/relogin/relogin_state.h"

namespace klmr::app {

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

}  // namespace klmr::app
