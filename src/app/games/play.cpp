// Starting and stopping games from the page.
#include "app/api.h"
#include "app/games/manager.h"
#include "base/clock.h"
#include "core/gameurl.h"
#include "core/loginerr.h"
#include "core/remote.h"
#include "core/windowtitle.h"
#include "http/reply.h"

namespace klmr::app {

namespace {

constexpr auto kReportLimit = std::chrono::seconds(5);

struct PlayRequest {
  std::string id;
  bool noLogin = false;
};

Error decodeJSON(const Json& j, PlayRequest& r) {
  return FieldReader(j, "PlayRequest").get("id", r.id).get("noLogin", r.noLogin).error();
}

struct StopRequest {
  std::string id;
};

Error decodeJSON(const Json& j, StopRequest& r) { return FieldReader(j, "StopRequest").get("id", r.id).error(); }

// Releases the reserved slot unless the game was handed on to the launch.
class Reservation {
 public:
  Reservation(Game& game, std::string id) : game_(game), id_(std::move(id)) {}
  ~Reservation() {
    if (!handedOver_) game_.Release(id_);
  }
  void handOver() { handedOver_ = true; }

 private:
  Game& game_;
  std::string id_;
  bool handedOver_ = false;
};

Json reloginExtra(const std::string& id) { return Json{{"relogin", true}, {"id", id}}; }

}  // namespace

void hPlay(App& app, const Request& req, Response& res) {
  PlayRequest body;
  if (Error e = readBody(req, body)) return fail(res, e);

  Settings settings;
  std::string instance = "guest";
  std::string kind, title;
  Result<Credentials> creds = Credentials{};
  {
    std::lock_guard lock(app.mu);
    settings = app.settings;
    reloadAccountsLocked(app, false);
    std::string id = body.id;
    if (id.empty() && !body.noLogin) id = app.accounts.LastUsed();
    if (!id.empty() && !body.noLogin) {
      instance = id;
      creds = app.accounts.Credentials(id);
      if (const Account* a = app.accounts.find(id)) {
        kind = a->kind;
        title = a->title;
      }
    }
  }
  if (!creds.ok()) {
    if (Is(creds.error(), errCannotDecrypt) && kind == "owned") return failWith(res, creds.error(), reloginExtra(instance));
    return fail(res, creds.error());
  }
  const std::string username = creds->username;

  if (Error e = app.game->Reserve(instance, username)) return fail(res, e);
  Reservation reservation(*app.game, instance);

  std::optional<GameLogin> login;
  if (!username.empty()) {
    std::string token = takeVerifiedToken(app, instance);
    if (token.empty()) {
      auto got = app.api.LauncherToken(req.ctx, username, creds->password, creds->shareCode);
      if (!got.ok()) {
        const Error err = PlayError(got.error(), kind, username);
        if (ErrorCode(err) == "bad_login" && kind == "owned") return failWith(res, err, reloginExtra(instance));
        return fail(res, err);
      }
      token = std::move(*got);
    }
    app.game->registry().SetToken(instance, token);
    login = GameLogin{username, token};
  }

  const std::string version = FetchVersion(req.ctx, *app.client, app.hosts.get(), app.verURL, app.api.backoff);
  reservation.handOver();
  const std::string address = GameURLAuto(app.primary, version, settings.fps, settings.lang, login, std::nullopt);
  if (Error e = app.game->Launch(instance, address, WindowTitle(title, username), settings.discord)) {
    return fail(res, e);
  }
  if (login) {
    std::lock_guard lock(app.mu);
    (void)app.accounts.Touch(instance, unixNow());
    markSavedLocked(app);
  }
  writeJSON(res, Json{{"ok", true}, {"id", instance}});
}

void hStop(App& app, const Request& req, Response& res) {
  StopRequest body;
  if (Error e = readBody(req, body)) return fail(res, e);
  if (Error e = app.game->registry().Stop(body.id)) return fail(res, e);
  writeOK(res);
}

void reportGameClosed(App& app, const std::string& username, const std::string& token, int exitCode) {
  auto [ctx, release] = Context::withTimeout(Context::background(), kReportLimit);
  (void)app.api.ReportGameClosed(ctx, username, exitCode, token);
  release();
}

bool mainRunning(App& app, const std::string& id) {
  const Instances& reg = app.game->registry();
  return reg.Running(id.empty() ? "guest" : id) || reg.Full();
}

}  // namespace klmr::app
