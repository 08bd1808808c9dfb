// The re-login setting of one account, read with its character and line lists and saved from the page,
// and the re-login states of the state reply.
#include "app/app.h"
#include "app/games/manager.h"
#include "app/http_types.h"
#include "app/relogin/supervisor.h"
#include "http/reply.h"

namespace klmr::app {

namespace {

const char* const kNoSuchAccount = "Không tìm thấy tài khoản này trong launcher";

struct GetRequest {
  std::string id;
};

Error decodeJSON(const Json& j, GetRequest& r) { return FieldReader(j, "reloginGetRequest").get("id", r.id).error(); }

struct SaveRequest {
  std::string id;
  ReloginSetting setting;
};

Error decodeJSON(const Json& j, SaveRequest& r) {
  return FieldReader(j, "reloginSaveRequest")
      .get("id", r.id)
      .get("on", r.setting.On)
      .get("charId", r.setting.CharID)
      .get("lineId", r.setting.LineID)
      .get("resume", r.setting.Resume)
      .error();
}

Json charsJSON(const GameSession& s) {
  Json out = Json::array();
  for (const SessionChar& c : s.chars) {
    out.push_back(Json{{"id", c.id}, {"name", c.name}, {"level", c.level}, {"online", c.online}});
  }
  return out;
}

Json linesJSON(const GameSession& s) {
  Json out = Json::array();
  for (const SessionLine& l : s.lines) out.push_back(Json{{"id", l.id}, {"name", l.name}, {"open", l.open}});
  return out;
}

}  // namespace

void hReloginGet(App& app, const Request& req, Response& res) {
  GetRequest body;
  if (Error e = readBody(req, body)) return fail(res, e);

  const auto login = app.game->registry().Token(body.id);
  bool supported = true;
  if (login) supported = fetchSession(app, req.ctx, body.id, login->username, login->token).second;

  ReloginSetting setting;
  GameSession session;
  ReloginView view;
  {
    std::lock_guard lock(app.mu);
    setting = app.relogin->prefs.For(body.id);
    if (auto it = app.relogin->sessions.find(body.id); it != app.relogin->sessions.end()) session = it->second;
    if (auto it = app.relogin->tracks.find(body.id); it != app.relogin->tracks.end()) {
      view = it->second.View(setting.On);
    } else {
      view.On = setting.On;
    }
  }
  writeJSON(res, Json{{"ok", true},
                      {"setting", toJSON(setting)},
                      {"view", toJSON(view)},
                      {"chars", charsJSON(session)},
                      {"lines", linesJSON(session)},
                      {"running", login.has_value()},
                      {"supported", supported}});
}

void hReloginSave(App& app, const Request& req, Response& res) {
  SaveRequest body;
  if (Error e = readBody(req, body)) return fail(res, e);

  ReloginSetting stored;
  {
    std::lock_guard lock(app.mu);
    reloadAccountsLocked(app, false);
    if (!app.accountsLoaded || app.accounts.find(body.id) == nullptr) return fail(res, Error::New(kNoSuchAccount));
    // Settings of deleted accounts go, so that they never take the places of newer accounts.
    ReloginPrefs copy;
    for (const auto& [id, setting] : app.relogin->prefs.Accounts) {
      if (app.accounts.find(id) != nullptr) copy.Accounts.emplace(id, setting);
    }
    copy.Accounts[body.id] = body.setting;
    copy = Normalize(copy);
    if (Error e = SaveReloginPrefs(app.dataDir, copy)) return fail(res, e);
    app.relogin->prefs = std::move(copy);
    stored = app.relogin->prefs.For(body.id);
  }
  writeJSON(res, Json{{"ok", true}, {"setting", toJSON(stored)}});
}

void reloginRoutes(Router& router, App& app) {
  router.add("POST", "/api/relogin/get", [&app](const Request& q, Response& r) { hReloginGet(app, q, r); });
  router.add("POST", "/api/relogin/save", [&app](const Request& q, Response& r) { hReloginSave(app, q, r); });
}

Json reloginViewsLocked(App& app) {
  std::map<std::string, ReloginView> views;  // sorted by id, as every JSON map
  for (const auto& [id, setting] : app.relogin->prefs.Accounts) {
    if (setting.On) views[id].On = true;
  }
  for (const auto& [id, track] : app.relogin->tracks) {
    const bool on = app.relogin->prefs.For(id).On;
    if (on || !track.Phase.empty() || !track.Note.empty()) views[id] = track.View(on);
  }
  Json out = Json::object();
  for (const auto& [id, view] : views) out[id] = toJSON(view);
  return out;
}

}  // namespace klmr::app
