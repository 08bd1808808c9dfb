// Adding, editing, renaming and deleting saved accounts.
#include "app/api.h"
#include "base/clock.h"
#include "core/loginerr.h"
#include "http/reply.h"

namespace klmr::app {

namespace {

struct SaveRequest {
  std::string username;
  std::string password;
  std::string title;
  std::string originalId;
};

Error decodeJSON(const Json& j, SaveRequest& r) {
  return FieldReader(j, "SaveRequest")
      .get("username", r.username)
      .get("password", r.password)
      .get("title", r.title)
      .get("originalId", r.originalId)
      .error();
}

struct IdRequest {
  std::string id;
};

Error decodeJSON(const Json& j, IdRequest& r) { return FieldReader(j, "IdRequest").get("id", r.id).error(); }

}  // namespace

void hAccountSave(App& app, const Request& req, Response& res) {
  SaveRequest body;
  if (Error e = readBody(req, body)) return fail(res, e);

  std::string username = NormalizeUsername(body.username);
  std::string password = body.password;
  bool check = true;
  bool editing = false;
  {
    std::lock_guard lock(app.mu);
    const Account* found = body.originalId.empty() ? nullptr : app.accounts.find(body.originalId);
    if (found != nullptr && found->kind == "shared") {
      // Only the label of a shared account belongs to the player.
      Error e = app.accounts.SetTitle(body.originalId, body.title);
      markSavedLocked(app);
      if (e) return fail(res, e);
      return writeJSON(res, Json{{"ok", true}, {"id", body.originalId}});
    }
    editing = found != nullptr;
    if (password.empty() && found != nullptr) {
      if (auto stored = app.accounts.Credentials(found->id); stored.ok()) {
        password = stored->password;
        check = username != found->username;
      }
    }
  }
  if (username.empty() || password.empty()) return fail(res, errMissingLogin);

  std::string token;
  if (check) {
    auto got = app.api.LauncherToken(req.ctx, username, password, "");
    if (!got.ok()) return fail(res, VerifyError(got.error()));
    token = std::move(*got);
  }

  std::lock_guard lock(app.mu);
  auto saved = app.accounts.Upsert("owned", username, password, body.title, unixNow());
  Error err = saved.ok() ? Error() : saved.error();
  if (saved.ok() && editing && saved->id != body.originalId) {
    err = app.accounts.Delete(body.originalId);
    app.verified.erase(body.originalId);
  }
  markSavedLocked(app);
  if (err) return fail(res, err);
  if (!token.empty()) app.verified[saved->id] = token;
  writeJSON(res, Json{{"ok", true}, {"id", saved->id}, {"username", saved->username}, {"checked", check}});
}

void hAccountDelete(App& app, const Request& req, Response& res) {
  IdRequest body;
  if (Error e = readBody(req, body)) return fail(res, e);
  Error err;
  {
    std::lock_guard lock(app.mu);
    err = app.accounts.Delete(body.id);
    app.verified.erase(body.id);
    markSavedLocked(app);
  }
  if (err) return fail(res, err);
  writeOK(res);
}

}  // namespace klmr::app
