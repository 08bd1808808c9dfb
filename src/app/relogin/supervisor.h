// The re-login supervisor's share of the application record and its operations: it applies the
// tracking rules to the running games on the status watch, fetches sessions, closes and reopens a
// dropped game into its character and line, and restarts the interrupted assistant tasks.
//
// Thread-safety: `ReloginState` is guarded by `app.mu`; its methods expect that lock. The free
// functions take the locks they need themselves (lock order `stepMu`, then `mu`) and hold none across a
// service call, a process stop or launch, or a sleep.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/http_types.h"
#include "app/relogin/relogin_state.h"
#include "base/context.h"
#include "core/accountapi.h"
#include "core/autoqueue.h"
#include "core/relogin.h"

namespace klmr::app {

struct App;

// Puts the supervisor on the status watch and the assistant proxy (their hooks). Before the workers start.
void installRelogin(App& app);
// One watch visit of a running, logged-in game, after its status read and queue step.
void reloginStep(App& app, const Context& ctx, const std::string& id, const std::string& username,
                 const std::string& token, const AutoStatus& status);
// Forgets the accounts whose game is no longer registered (closing a game ends its re-login), except
// those with a pending relaunch: those are retried, or kept to show how their relaunch ended.
void dropGoneRelogin(App& app);
// The assistant proxy started a task (or stopped, with an empty kind).
void noteAutoStart(App& app, const std::string& id, const std::string& kind,
                   const std::map<std::string, std::string>& params);
// The account's game session, at most 6 s; the cache and the fetch time are updated either way.
std::pair<GameSession, bool> fetchSession(App& app, const Context& ctx, const std::string& id,
                                          const std::string& username, const std::string& token);

// POST /api/relogin/get, /api/relogin/save
void hReloginGet(App& app, const Request& req, Response& res);
void hReloginSave(App& app, const Request& req, Response& res);
void reloginRoutes(Router& router, App& app);
// The state reply's "relogin" map. Needs app.mu.
Json reloginViewsLocked(App& app);

}  // namespace klmr::app
