#include "core/accountapi.h"

#include <algorithm>

#include "base/log.h"
#include "core/loginerr.h"
#include "core/text.h"

namespace klmr {

const char* const kNotInGameFromLauncher = "Tài khoản này chưa vào game từ launcher";

namespace {

constexpr Duration kPerAttempt{12000};
constexpr Duration kTotal{40000};
constexpr std::size_t kReplyLimit = 1 << 20;

bool isNonRetry(const std::string& path) {
  return std::any_of(std::begin(nonRetryPaths), std::end(nonRetryPaths), [&](const char* p) { return path == p; });
}

struct Envelope {
  bool ok = false;
  std::string error;
  std::string message;
};

Error decodeJSON(const Json& j, Envelope& e) {
  return FieldReader(j, "reply").get("ok", e.ok).get("error", e.error).get("message", e.message).error();
}

Error decodeShareKey(const std::string& raw, ShareKey& key) {
  auto members = rawObjectMembers(raw);
  if (!members.ok()) return members.error();
  for (const auto& [name, value] : *members) {
    if (name == "id") {
      key.id = value;
    } else if (name == "createdAt") {
      key.createdAt = value;
    } else if (name == "lastUsedAt") {
      key.lastUsedAt = value;
    } else if (name == "label" || name == "revoked") {
      const Json field = {{name, Json::parse(value)}};
      if (Error e = FieldReader(field, "ShareKey").get("label", key.label).get("revoked", key.revoked).error()) {
        return e;
      }
    }
  }
  return {};
}

}  // namespace

Error decodeJSON(const Json& j, SessionChar& c) {
  return FieldReader(j, "SessionChar").get("id", c.id).get("name", c.name).get("level", c.level).get("online", c.online).error();
}

Error decodeJSON(const Json& j, SessionLine& l) {
  return FieldReader(j, "SessionLine").get("id", l.id).get("name", l.name).get("open", l.open).error();
}

Error decodeJSON(const Json& j, GameSession& s) {
  return FieldReader(j, "GameSession")
      .get("connected", s.connected)
      .get("online", s.online)
      .get("charId", s.charId)
      .get("charName", s.charName)
      .get("level", s.level)
      .get("lineId", s.lineId)
      .get("chars", s.chars)
      .get("lines", s.lines)
      .error();
}

Result<std::string> AccountAPI::exchangeOnce(const Context& ctx, const std::string& path,
                                             std::string body) const {
  std::string origin = base;
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  ServiceRequest req;
  req.method = "POST";
  req.url = origin + path;
  req.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  req.body = std::move(body);
  req.retry = !isNonRetry(path);
  req.perAttempt = kPerAttempt;
  req.total = kTotal;
  req.sizeLimit = kReplyLimit;
  Hosts* h = hosts ? hosts.get() : defaultHosts().get();
  ServiceReply reply = doRequest(ctx, http ? *http : defaultClient(), h, req, backoff);
  if (reply.err) return networkError(reply.err);

  auto doc = decodeDocument(reply.body);
  Envelope env;
  if (!doc.ok() || decodeJSON(*doc, env)) {
    if (reply.status != 200) return mapError(reply.status, "");
    return Error::API(200, "Máy chủ trả lời không hợp lệ");
  }
  if (reply.status == 200 && env.ok) return std::move(reply.body);
  const std::string& text = env.error.empty() ? env.message : env.error;
  return mapError(reply.status == 200 ? 400 : reply.status, text);
}

Result<std::string> AccountAPI::exchange(const Context& ctx, const std::string& path,
                                         std::string body) const {
  auto reply = exchangeOnce(ctx, path, std::move(body));
  if (!reply.ok()) {
    if (const APIError* api = AsAPIError(reply.error())) {
      log::warn(log::Area::Service, log::Path(path), " failed: status ", api->status, ": ", reply.error());
    } else {
      log::warn(log::Area::Service, log::Path(path), " failed: ", reply.error());
    }
  }
  return reply;
}

namespace {
std::string encodeBody(const Json& in) { return in.dump(-1, ' ', false, Json::error_handler_t::replace); }
}  // namespace

Result<std::string> AccountAPI::postText(const Context& ctx, const std::string& path, std::string body) const {
  return exchange(ctx, path, std::move(body));
}

Result<Json> AccountAPI::post(const Context& ctx, const std::string& path, const Json& in) const {
  auto raw = exchange(ctx, path, encodeBody(in));
  if (!raw.ok()) return raw.error();
  return decodeDocument(*raw);
}

Result<std::string> AccountAPI::postRaw(const Context& ctx, const std::string& path, const Json& in) const {
  return exchange(ctx, path, encodeBody(in));
}

Result<std::string> AccountAPI::LauncherToken(const Context& ctx, const std::string& username,
                                              const std::string& password, const std::string& shareCode) const {
  Json in = {{"username", username}};
  if (!shareCode.empty()) {
    in["shareCode"] = shareCode;
  } else {
    in["password"] = password;
  }
  auto reply = post(ctx, "/account/api/launcher-token", in);
  if (!reply.ok()) return reply.error();
  std::string token;
  if (Error e = FieldReader(*reply, "reply").get("token", token).error()) return e;
  if (token.empty()) return Error::API(200, "Máy chủ không cấp mã đăng nhập");
  return token;
}

Result<std::string> AccountAPI::ShareCreate(const Context& ctx, const std::string& label, const std::string& username,
                                            const std::string& password, const std::string& /*shareCode*/) const {
  auto reply = post(ctx, "/account/api/share/create", {{"username", username}, {"password", password}, {"label", label}});
  if (!reply.ok()) return reply.error();
  std::string code;
  if (Error e = FieldReader(*reply, "reply").get("code", code).error()) return e;
  if (code.empty()) return Error::API(200, "Máy chủ không tạo được link chia sẻ");
  return code;
}

Result<std::vector<ShareKey>> AccountAPI::ShareList(const Context& ctx, const std::string& username,
                                                    const std::string& password,
                                                    const std::string& /*shareCode*/) const {
  auto raw = exchange(ctx, "/account/api/share/list", encodeBody({{"username", username}, {"password", password}}));
  if (!raw.ok()) return raw.error();
  auto members = rawObjectMembers(*raw);
  if (!members.ok()) return members.error();
  std::vector<ShareKey> keys;
  for (const auto& [name, value] : *members) {
    if (name != "keys" || value == "null") continue;
    auto items = rawArrayItems(value);
    if (!items.ok()) return items.error();
    for (const auto& item : *items) {
      ShareKey key;
      if (item != "null") {
        if (Error e = decodeShareKey(item, key)) return e;
      }
      keys.push_back(std::move(key));
    }
  }
  return keys;
}

Result<std::string> AccountAPI::AutoCall(const Context& ctx, const std::string& action, const Json& params,
                                         const std::string& username, const std::string& token) const {
  if (std::find(std::begin(autoActions), std::end(autoActions), action) == std::end(autoActions)) {
    return Error::New("unknown auto action " + quote(action));
  }
  if (username.empty() || token.empty()) return Error::API(409, kNotInGameFromLauncher);
  Json in = {{"username", username}, {"token", token}};
  if (params.is_object()) {
    for (auto it = params.begin(); it != params.end(); ++it) in[it.key()] = it.value();
  }
  return postRaw(ctx, "/account/api/auto/" + action, in);
}

Result<std::int64_t> AccountAPI::ReportGameClosed(const Context& ctx, const std::string& username,
                                                  std::int64_t exitCode, const std::string& token) const {
  if (username.empty() || token.empty()) return std::int64_t{0};
  auto reply = post(ctx, "/account/api/launcher/offline", {{"username", username}, {"token", token}, {"exitCode", exitCode}});
  if (!reply.ok()) return reply.error();
  std::int64_t closed = 0;
  if (Error e = FieldReader(*reply, "reply").get("closed", closed).error()) return e;
  return closed;
}

Result<GameSession> AccountAPI::Session(const Context& ctx, const std::string& username,
                                        const std::string& token) const {
  if (username.empty() || token.empty()) return Error::New(kNotInGameFromLauncher);
  auto reply = post(ctx, "/account/api/launcher/session", {{"username", username}, {"token", token}});
  if (!reply.ok()) return reply.error();
  GameSession s;
  if (Error e = decodeJSON(*reply, s)) return e;
  return s;
}

}  // namespace klmr
