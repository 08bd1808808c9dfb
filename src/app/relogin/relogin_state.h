// The re-login supervisor's share of the application record: the player's choices, what it tracks of
// each game, the sessions it fetched and the relaunches still pending.
//
// Thread-safety: guarded by `app.mu`; its methods expect that lock.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/context.h"
#include "core/accountapi.h"
#include "core/autoqueue.h"
#include "core/relogin.h"
#include "core/reloginprefs.h"

namespace klmr::app {

struct ReloginState {
  ReloginPrefs prefs;
  std::map<std::string, ReloginTrack> tracks;
  std::map<std::string, GameSession> sessions;    // last successful fetch
  std::map<std::string, ReloginTime> sessionAt;  // last fetch attempt, successful or not
  std::map<std::string, QueueItem> lastStart;    // task last started through the assistant proxy
  std::function<ReloginTime()> clock;             // set once; empty: the steady clock

  // Accounts with a relaunch pending after a failed attempt, and the login to relaunch them with. Once
  // the launcher has stopped a game to relaunch it, that game's entry leaving the registry (at once, or
  // late when it did not close in time) does not end the relaunch: the account is then retried at the
  // end of each pass, until it is back in game, gives up, or the player switches re-login off.
  struct Login {
    std::string username;
    std::string token;
  };
  std::map<std::string, Login> orphans;
  std::optional<Context> watch;  // the watch's context, for those retries
  // How long a stopped game may take to close before the attempt counts as failed (a test shortens it).
  std::chrono::milliseconds closeWait{10000};

  ReloginTime now() const;
  ReloginTrack& track(const std::string& id);
  void setSession(const std::string& id, const GameSession& session, bool ok);
  void forget(const std::string& id);
};

}  // namespace klmr::app
