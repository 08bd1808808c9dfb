// The games of an earlier launcher, taken back at start once this launcher holds the instance lock.
#include "app/app.h"
#include "app/games/manager.h"
#include "app/relogin/relogin_state.h"

namespace klmr::app {

namespace {
constexpr auto kTokenLimit = std::chrono::seconds(10);  // all fresh tokens together
}  // namespace

std::size_t takeBackGames(App& app) {
  bool discord = false;
  {
    std::lock_guard lock(app.mu);
    discord = app.settings.discord;
  }
  app.game->keepRecords(app.dataDir);
  const std::vector<InstanceRecord> back = app.game->TakeBack(discord);
  std::lock_guard lock(app.mu);
  app.tookBack = static_cast<std::int64_t>(back.size());
  for (const InstanceRecord& r : back) {
    if (!r.username.empty() && r.token.empty()) app.tokenless.push_back(r.id);
    // What the supervisor knew of the character before: a drop is brought back into it.
    if (r.charId <= 0) continue;
    ReloginTrack& track = app.relogin->track(r.id);
    track.Seen = true;
    track.CharID = r.charId;
    track.CharName = r.charName;
    track.LineID = r.lineId;
  }
  return back.size();
}

// A token that no longer opens (another user key): a fresh one, as a start takes it, so the game's
// end is reported and its assistants and re-login are watched. On a worker, as the service may be slow.
void fetchTakenBackTokens(App& app, const Context& stop) {
  std::vector<std::string> tokenless;
  {
    std::lock_guard lock(app.mu);
    tokenless.swap(app.tokenless);
  }
  if (tokenless.empty()) return;
  auto [limited, release] = Context::withTimeout(stop, kTokenLimit);
  for (const std::string& id : tokenless) {
    Result<Credentials> creds = Credentials{};
    {
      std::lock_guard lock(app.mu);
      creds = app.accounts.Credentials(id);
    }
    if (!creds.ok()) continue;
    auto token = app.api.LauncherToken(limited, creds->username, creds->password, creds->shareCode);
    if (token.ok()) app.game->RecordToken(id, *token);
  }
  release();
}

}  // namespace klmr::app
