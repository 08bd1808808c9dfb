// The pass-through to the service's assistant API: the page names the account, the launcher adds the
// username and the launcher token its game was started with.
#include "app/assistant/assistant.h"

#include "app/games/manager.h"
#include "core/text.h"
#include "http/reply.h"

namespace klmr::app {

const char* const kNoLoggedInGame =
    "Tài khoản này chưa vào game từ launcher (hoặc vào không tự đăng nhập), hãy mở game bằng nút ▶ Vào game trước";

namespace {

constexpr auto kProbeLimit = std::chrono::seconds(6);
constexpr std::size_t kCharNameRunes = 24;
constexpr std::size_t kStepRunes = 120;

struct ProxyRequest {
  std::string id;
  std::string kind;
  std::optional<std::map<std::string, std::string>> params;
  std::int64_t run = 0;
};

Error decodeJSON(const Json& j, ProxyRequest& r) {
  return FieldReader(j, "autoRequest").get("id", r.id).get("kind", r.kind).get("params", r.params).get("run", r.run).error();
}

struct StatusObject {
  std::string kind, name, state, error, step;
  std::int64_t startedAt = 0;
};
Error decodeJSON(const Json& j, StatusObject& s) {
  return FieldReader(j, "status")
      .get("kind", s.kind)
      .get("name", s.name)
      .get("state", s.state)
      .get("startedAt", s.startedAt)
      .get("error", s.error)
      .get("step", s.step)
      .error();
}
struct StatusReply {
  std::string chr;
  std::optional<StatusObject> status;
};
Error decodeJSON(const Json& j, StatusReply& r) {
  return FieldReader(j, "statusReply").get("char", r.chr).get("status", r.status).error();
}

std::string firstRunes(const std::string& s, std::size_t n) {
  const auto runes = decodeRunes(s);
  return runes.size() <= n ? s : s.substr(0, runes[n].pos);
}

Json paramsJSON(const std::map<std::string, std::string>& params) {
  Json out = Json::object();
  for (const auto& [k, v] : params) out[k] = v;
  return out;
}

}  // namespace

void writeServiceReply(Response& res, const std::string& raw) {
  if (trimSpace(raw).empty()) {
    writeOK(res);
    return;
  }
  writePassedJSON(res, raw);
}

void autoHandler(App& app, const std::string& action, const Request& req, Response& res) {
  ProxyRequest in;
  if (Error e = readBody(req, in)) return fail(res, e);
  const auto login = app.game->registry().Token(in.id);
  if (!login || login->username.empty()) return fail(res, Error::New(kNoLoggedInGame));

  Json body = Json::object();
  if (action == "start") {
    body["kind"] = in.kind;
    body["params"] = in.params ? paramsJSON(*in.params) : Json(nullptr);
  } else if (action == "stop") {
    body["all"] = true;
  } else if (action == "history" && in.run > 0) {
    body["id"] = in.run;
  }

  // A stop ends the account's queue first, so the queue is over even when the call then fails.
  std::unique_lock<std::mutex> step;
  if (action == "stop") {
    step = std::unique_lock(app.stepMu);
    (void)cancelQueue(app, in.id, "Đã dừng trợ thủ, hàng đợi dừng theo");
  }
  auto reply = app.api.AutoCall(req.ctx, action, body, login->username, login->token);
  if (!reply.ok()) return fail(res, reply.error());
  if (app.autoHooks.manualStart) {
    if (action == "stop") app.autoHooks.manualStart(in.id, "", {});
    if (action == "start") app.autoHooks.manualStart(in.id, in.kind, in.params.value_or(std::map<std::string, std::string>{}));
  }
  writeServiceReply(res, *reply);
}

AutoStatus probe(App& app, const Context& ctx, const std::string& username, const std::string& token) {
  auto [limited, cancel] = Context::withTimeout(ctx, kProbeLimit);
  AutoStatus s = probeFrom(app.api.AutoCall(limited, "status", Json(), username, token));
  cancel();
  return s;
}

AutoStatus probeFrom(const Result<std::string>& reply) {
  AutoStatus s;
  if (!reply.ok()) {
    const APIError* api = AsAPIError(reply.error());
    if (api != nullptr && api->message == kCharNotInGame) {
      s.NotInGame = true;
    } else {
      s.Failed = true;
    }
    return s;
  }
  auto doc = decodeDocument(*reply);
  StatusReply r;
  if (!doc.ok() || decodeJSON(*doc, r)) {
    s.Failed = true;
    return s;
  }
  s.Char = r.chr;
  if (r.status) {
    s.HasStatus = true;
    s.Kind = r.status->kind;
    s.Name = r.status->name;
    s.State = r.status->state;
    s.StartedAt = r.status->startedAt;
    s.Error = r.status->error;
    s.Step = r.status->step;
  }
  return s;
}

std::string CleanCharName(const std::string& text) { return firstRunes(trimSpace(text), kCharNameRunes); }

std::string CleanStep(const std::string& text) {
  std::string joined;
  for (const auto& word : fields(text)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  return firstRunes(joined, kStepRunes);
}

void autoRoutes(Router& router, App& app) {
  for (const char* action : {"catalog", "start", "stop", "status", "history"}) {
    router.add("POST", std::string("/api/auto/") + action,
               [&app, a = std::string(action)](const Request& q, Response& r) { autoHandler(app, a, q, r); });
  }
  queueRoutes(router, app);
}

}  // namespace klmr::app
