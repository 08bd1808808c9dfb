// The re-login supervisor: runs on the status watch, one account after another.
#include "app/relogin/supervisor.h"

#include "app/app.h"
#include "app/assistant/assistant.h"
#include "app/games/manager.h"
#include "base/log.h"
#include "core/gameurl.h"
#include "core/remote.h"
#include "core/windowtitle.h"

namespace klmr::app {

namespace {

constexpr auto kFetchWhileOut = std::chrono::seconds(6);
constexpr auto kFetchWhileIn = std::chrono::seconds(60);
constexpr auto kSessionLimit = std::chrono::seconds(6);
constexpr auto kClosePoll = std::chrono::milliseconds(100);
const char* const kOldGameStillOpen = "game cũ chưa đóng được";

// A track's phase and note, to log what the supervisor decided (lost, reopening, given up and why).
struct PhaseMark {
  std::string phase;
  std::string note;
  bool operator==(const PhaseMark&) const = default;
};
PhaseMark markOf(const ReloginTrack& t) {
  return {t.Phase, t.Note};
}
void logDecision(const std::string& id, const PhaseMark& before, const ReloginTrack& t) {
  if (markOf(t) == before) return;
  log::info(log::Area::Relogin, log::Text(id), ": ", log::Text(t.Phase.empty() ? "in game" : t.Phase),
            " after ", t.Tries, " tries: ", log::Text(t.Note));
}

bool isRunning(const AutoStatus& s) { return s.HasStatus && s.State == "running"; }

// The tasks to restart should the character drop now. Needs app.mu.
std::vector<QueueItem> runningItemsLocked(App& app, const std::string& id, const AutoStatus& status) {
  if (auto q = app.queues.find(id); q != app.queues.end() && q->second.Active) return q->second.Remaining();
  if (!isRunning(status)) return {};
  const auto last = app.relogin->lastStart.find(id);
  if (last == app.relogin->lastStart.end() || last->second.Kind != status.Kind) return {};
  QueueItem item;
  item.Kind = last->second.Kind;
  item.Name = status.Name;
  item.Params = last->second.Params;
  return {item};
}

// Records a failed attempt and keeps the login for the next one: the old game may be gone already or
// leave later (it did not close in time), and the relaunch must not end with its entry.
void reopenFailed(App& app, const Context& ctx, const std::string& id, const std::string& username,
                  const std::string& token, const std::string& reason) {
  log::warn(log::Area::Relogin, log::Text(id), ": reopen failed: ", log::Text(reason));
  std::lock_guard lock(app.mu);
  ReloginTrack& track = app.relogin->track(id);
  const PhaseMark before = markOf(track);
  track.OpenFailed(app.relogin->now(), reason);
  logDecision(id, before, track);
  app.relogin->orphans[id] = {username, token};
  app.relogin->watch = ctx;
}

// Closes the account's game and starts a new one that enters `charId` on `lineId` by itself, with the
// launcher token of the closed one.
void reopenGame(App& app, const Context& ctx, const std::string& id, const std::string& username,
                const std::string& token, std::int64_t charId, std::int64_t lineId) {
  Settings settings;
  std::string title;
  bool found = false;
  {
    std::lock_guard lock(app.mu);
    settings = app.settings;
    if (app.accountsLoaded) {
      reloadAccountsLocked(app, false);
      if (const Account* a = app.accounts.find(id)) {
        found = true;
        title = a->title;
      }
    }
    // An account deleted meanwhile is let go; its game is not touched.
    if (!found) {
      log::info(log::Area::Relogin, log::Text(id), ": account deleted, not reopened");
      return app.relogin->forget(id);
    }
  }
  log::info(log::Area::Relogin, log::Text(id), ": reopening the game (character ", charId, ", line ", lineId,
            ")");

  Instances& reg = app.game->registry();
  (void)reg.Stop(id);
  // A real process wait: measured on the steady clock even when the re-login clock is a test's.
  const auto deadline = std::chrono::steady_clock::now() + app.relogin->closeWait;
  while (reg.Running(id)) {
    if (std::chrono::steady_clock::now() > deadline) {
      return reopenFailed(app, ctx, id, username, token, kOldGameStillOpen);
    }
    if (!ctx.sleep(kClosePoll)) return;  // the launcher is closing
  }

  if (Error e = app.game->Reserve(id, username)) return reopenFailed(app, ctx, id, username, token, e.message());
  reg.SetToken(id, token);
  const std::string version = FetchVersion(ctx, *app.client, app.hosts.get(), app.verURL, app.api.backoff);
  const std::string url = GameURLAuto(app.primary, version, settings.fps, settings.lang, GameLogin{username, token},
                                      GameTarget{charId, lineId});
  if (Error e = app.game->Launch(id, url, WindowTitle(title, username), settings.discord)) {
    return reopenFailed(app, ctx, id, username, token, e.message());
  }
  std::lock_guard lock(app.mu);
  app.relogin->orphans.erase(id);
  ReloginTrack& track = app.relogin->track(id);
  const PhaseMark before = markOf(track);
  track.Opened(app.relogin->now());
  logDecision(id, before, track);
}

}  // namespace

void installRelogin(App& app) {
  app.autoHooks.observed = [&app](const Context& ctx, const std::string& id, const std::string& username,
                                  const std::string& token, const AutoStatus& status) {
    reloginStep(app, ctx, id, username, token, status);
  };
  app.autoHooks.passDone = [&app] { dropGoneRelogin(app); };
  app.autoHooks.manualStart = [&app](const std::string& id, const std::string& kind,
                                     const std::map<std::string, std::string>& params) {
    noteAutoStart(app, id, kind, params);
  };
}

void reloginStep(App& app, const Context& ctx, const std::string& id, const std::string& username,
                 const std::string& token, const AutoStatus& status) {
  if (status.Failed) return;
  ReloginTime now;
  ReloginSetting setting;
  std::optional<ReloginTime> lastFetch;
  bool seen = false;
  {
    std::lock_guard lock(app.mu);
    // A pending relaunch keeps the login of the game it watches now.
    if (auto o = app.relogin->orphans.find(id); o != app.relogin->orphans.end()) o->second = {username, token};
    now = app.relogin->now();
    setting = app.relogin->prefs.For(id);
    const ReloginTrack& track = app.relogin->track(id);
    if (auto it = app.relogin->sessionAt.find(id); it != app.relogin->sessionAt.end()) lastFetch = it->second;
    seen = track.Seen || track.OpenedAt.has_value();
  }

  if (status.NotInGame) {
    if (!(setting.On && seen)) {
      std::lock_guard lock(app.mu);
      ReloginTrack& track = app.relogin->track(id);
      const PhaseMark before = markOf(track);
      (void)track.Lost(now, setting, GameSession{});  // clears a pending track when off
      logDecision(id, before, track);
      if (!track.pending()) app.relogin->orphans.erase(id);
      return;
    }
    if (lastFetch && now - *lastFetch < kFetchWhileOut) return;
    const auto [session, ok] = fetchSession(app, ctx, id, username, token);
    // Only a session that says so counts as a disconnect; the status alone may be a service hiccup.
    if (!ok || session.online) return;
    ReloginReopen reopen;
    {
      std::lock_guard lock(app.mu);
      ReloginTrack& track = app.relogin->track(id);
      const PhaseMark before = markOf(track);
      reopen = track.Lost(now, setting, session);
      logDecision(id, before, track);
    }
    if (reopen.Reopen) reopenGame(app, ctx, id, username, token, reopen.CharID, reopen.LineID);
    return;
  }

  if (!lastFetch || now - *lastFetch >= kFetchWhileIn) (void)fetchSession(app, ctx, id, username, token);
  std::vector<QueueItem> resume;
  GameSession known;  // the character and line, for the games' file
  {
    std::lock_guard lock(app.mu);
    GameSession session;
    if (auto it = app.relogin->sessions.find(id); it != app.relogin->sessions.end() && it->second.online) {
      session = it->second;
    }
    ReloginTrack& track = app.relogin->track(id);
    const PhaseMark before = markOf(track);
    track.InGame(now, setting, session);
    logDecision(id, before, track);
    app.relogin->orphans.erase(id);  // back in game: nothing pending any more
    known.charId = track.CharID;
    known.charName = track.CharName;
    known.lineId = track.LineID;
    const auto q = app.queues.find(id);
    const bool active = isRunning(status) || (q != app.queues.end() && q->second.Active);
    track.SetRunning(runningItemsLocked(app, id, status));
    resume = track.TakeResume(now, active);
  }
  app.game->NoteCharacter(id, known.charId, known.charName, known.lineId);
  // An active queue is never replaced, and invalid items are dropped: both silently.
  if (!resume.empty()) (void)resumeQueue(app, ctx, id, username, token, resume);
}

void dropGoneRelogin(App& app) {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(app.mu);
    for (const auto& [id, track] : app.relogin->tracks) ids.push_back(id);
  }
  for (const std::string& id : ids) {
    if (app.game->registry().Running(id)) continue;
    ReloginState::Login login;
    ReloginReopen reopen;
    std::optional<Context> ctx;
    {
      std::lock_guard lock(app.mu);
      const auto orphan = app.relogin->orphans.find(id);
      const ReloginSetting setting = app.relogin->prefs.For(id);
      const bool deleted = app.accountsLoaded && app.accounts.find(id) == nullptr;
      // A game closed by the player, nothing pending any more (the game came back without a character),
      // re-login switched off, or the account deleted: the account is let go.
      if (orphan == app.relogin->orphans.end() || !app.relogin->track(id).pending() || !setting.On ||
          !app.relogin->watch || deleted) {
        app.relogin->forget(id);
        continue;
      }
      login = orphan->second;
      ctx = app.relogin->watch;
      ReloginTrack& track = app.relogin->track(id);
      const PhaseMark before = markOf(track);
      reopen = track.Lost(app.relogin->now(), setting, GameSession{});
      logDecision(id, before, track);
    }
    if (reopen.Reopen) reopenGame(app, *ctx, id, login.username, login.token, reopen.CharID, reopen.LineID);
  }
}

void noteAutoStart(App& app, const std::string& id, const std::string& kind,
                   const std::map<std::string, std::string>& params) {
  QueueItem item;
  item.Kind = kind;
  item.Params = params;
  std::lock_guard lock(app.mu);
  app.relogin->lastStart[id] = std::move(item);
}

std::pair<GameSession, bool> fetchSession(App& app, const Context& ctx, const std::string& id,
                                          const std::string& username, const std::string& token) {
  auto [limited, release] = Context::withTimeout(ctx, kSessionLimit);
  auto got = app.api.Session(limited, username, token);
  release();
  std::lock_guard lock(app.mu);
  app.relogin->setSession(id, got.ok() ? *got : GameSession{}, got.ok());
  return {got.ok() ? *got : GameSession{}, got.ok()};
}

}  // namespace klmr::app
