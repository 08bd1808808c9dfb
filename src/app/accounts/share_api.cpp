// Share links: importing them, and creating, listing and revoking the codes of an owned account.
#include "app/api.h"
#include "base/clock.h"
#include "core/share.h"
#include "http/reply.h"

namespace klmr::app {

namespace {

const char* const kOwnerOnly = "Chỉ chủ tài khoản mới chia sẻ được";

struct LinkRequest {
  std::string link;
};

Error decodeJSON(const Json& j, LinkRequest& r) { return FieldReader(j, "LinkRequest").get("link", r.link).error(); }

struct ShareRequest {
  std::string id;
  std::string label;
  std::string keyId;  // raw JSON, as the list gave it
};

// The body's fields; "keyId" is taken as the raw text it was written with.
Error readShareRequest(const Request& req, ShareRequest& out) {
  if (req.bodyTooLarge) return errBodyTooLarge;
  auto text = firstValueText(req.body, http::kMaxRequestBody);
  if (!text.ok()) return text.error();
  const Json doc = Json::parse(*text);
  if (Error e = FieldReader(doc, "ShareRequest").get("id", out.id).get("label", out.label).error()) return e;
  if (!doc.is_object()) return {};
  auto members = rawObjectMembers(*text);
  if (!members.ok()) return members.error();
  for (const auto& [name, raw] : *members) {
    if (name == "keyId") out.keyId = raw;
  }
  return {};
}

// A JSON array of share keys, with their raw values written back as they came.
std::string keysJSON(const std::vector<ShareKey>& keys) {
  const auto raw = [](const std::string& v) { return v.empty() ? std::string("null") : v; };
  std::string out = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const ShareKey& k = keys[i];
    if (i > 0) out += ',';
    out += "{\"id\":" + raw(k.id) + ",\"label\":" + Json(k.label).dump(-1, ' ', false, Json::error_handler_t::replace) +
           ",\"createdAt\":" + raw(k.createdAt) + ",\"lastUsedAt\":" + raw(k.lastUsedAt) +
           ",\"revoked\":" + (k.revoked ? "true" : "false") + "}";
  }
  return out + "]";
}

}  // namespace

Result<Account> importShare(App& app, const std::string& link) {
  auto parsed = ParseShare(link);
  if (!parsed.ok()) return parsed.error();
  std::lock_guard lock(app.mu);
  const std::string id = "shared:" + NormalizeUsername(parsed->username);
  const Account* existing = app.accounts.find(id);
  const std::string title = existing ? existing->title : std::string();
  auto saved = app.accounts.Upsert("shared", parsed->username, parsed->code, title, unixNow());
  markSavedLocked(app);
  if (saved.ok()) app.highlight = saved->id;
  return saved;
}

Result<Credentials> credsFor(App& app, const std::string& id) {
  std::lock_guard lock(app.mu);
  const Account* a = app.accounts.find(id);
  if (a == nullptr) return errAccountNotFound;
  if (a->kind != "owned") return Error::New(kOwnerOnly);
  return app.accounts.Credentials(id);
}

void hAccountImport(App& app, const Request& req, Response& res) {
  LinkRequest body;
  if (Error e = readBody(req, body)) return fail(res, e);
  auto saved = importShare(app, body.link);
  if (!saved.ok()) return fail(res, saved.error());
  writeJSON(res, Json{{"ok", true}, {"id", saved->id}, {"username", saved->username}});
}

namespace {

// Reads the body, finds the owner's credentials and runs `call` with them, without the lock.
template <class Call>
void shareCall(App& app, const Request& req, Response& res, Call call) {
  ShareRequest body;
  if (Error e = readShareRequest(req, body)) return fail(res, e);
  auto creds = credsFor(app, body.id);
  if (!creds.ok()) return fail(res, creds.error());
  call(body, *creds);
}

}  // namespace

void hShareCreate(App& app, const Request& req, Response& res) {
  shareCall(app, req, res, [&](const ShareRequest& body, const Credentials& c) {
    auto code = app.api.ShareCreate(req.ctx, body.label, c.username, c.password, c.shareCode);
    if (!code.ok()) return fail(res, code.error());
    writeJSON(res, Json{{"ok", true}, {"code", *code}, {"link", std::string(kShareLinkPrefix) + *code}});
  });
}

void hShareList(App& app, const Request& req, Response& res) {
  shareCall(app, req, res, [&](const ShareRequest&, const Credentials& c) {
    auto keys = app.api.ShareList(req.ctx, c.username, c.password, c.shareCode);
    if (!keys.ok()) return fail(res, keys.error());
    writeRawJSON(res, "{\"ok\":true,\"keys\":" + keysJSON(*keys) + "}");
  });
}

void hShareRevoke(App& app, const Request& req, Response& res) {
  shareCall(app, req, res, [&](const ShareRequest& body, const Credentials& c) {
    const auto str = [](const std::string& s) { return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace); };
    std::string text = "{\"username\":" + str(c.username) + ",\"password\":" + str(c.password) +
                       ",\"id\":" + (body.keyId.empty() ? std::string("null") : body.keyId) + "}";
    auto done = app.api.postText(req.ctx, "/account/api/share/revoke", std::move(text));
    if (!done.ok()) return fail(res, done.error());
    writeOK(res);
  });
}

}  // namespace klmr::app
