// The games of an earlier launcher, taken back at start once this launcher holds the instance lock.
#include "app/app.h"

namespace klmr::app {

namespace {
constexpr auto kTokenLimit = std::chrono::seconds(10);  // all fresh tokens together; the window waits
}  // namespace

std::size_t takeBackGames(App& app, const Context& ctx) {
  bool discord = false;
  {
    std::lock_guard lock(app.mu);
    discord = app.settings.discord;
  }
  app.game->keepRecords(app.dataDir);
  const std::vector<InstanceRecord> back = app.game->TakeBack(discord);
  std::vector<std::string> tokenless;
  {
    std::lock_guard lock(app.mu);
    app.tookBack = static_cast<std::int64_t>(back.size());
    for (const InstanceRecord& r : back) {
      if (!r.username.empty() && r.token.empty()) tokenless.push_back(r.id);
      // What the supervisor knew of the character before: a drop is brought back into it.
      if (r.charId <= 0) continue;
      ReloginTrack& track = app.relogin.track(r.id);
      track.Seen = true;
      track.CharID = r.charId;
      track.CharName = r.charName;
      track.LineID = r.lineId;
    }
  }
  if (tokenless.empty()) return back.size();

  // A token that no longer opens (another user key): a fresh one, as a start takes it, so the game's
  // end is reported and its assistants and re-login are watched.
  auto [limited, release] = Context::withTimeout(ctx, kTokenLimit);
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
  return back.size();
}

}  // namespace klmr::app
