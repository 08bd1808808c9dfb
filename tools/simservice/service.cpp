#include "service.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace klmr::sim {

namespace {

constexpr const char* kJSON = "application/json";
constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kNotInGame = "Nhân vật chưa vào game";
constexpr const char* kMaintenance = "Máy chủ đang bảo trì";
constexpr const char* kBadToken = "Mã đăng nhập launcher không hợp lệ, hãy vào game lại từ launcher";

std::int64_t systemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string normalise(std::string s) {
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string base64url(const std::string& in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : in) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(acc >> bits) & 0x3f];
    }
  }
  if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 0x3f];
  return out;
}

// Request fields of the wrong type read as absent.
std::string str(const Json& in, const char* key) {
  const auto it = in.find(key);
  return it != in.end() && it->is_string() ? it->get<std::string>() : std::string();
}
std::int64_t integer(const Json& in, const char* key, std::int64_t fallback = 0) {
  const auto it = in.find(key);
  return it != in.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}
bool boolean(const Json& in, const char* key, bool fallback = false) {
  const auto it = in.find(key);
  return it != in.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Invalid UTF-8 from a request must not stop the reply.
std::string encode(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

SimReply textReply(int status, std::string body) {
  return SimReply{status, kText, std::move(body)};
}
SimReply notFound() {
  return textReply(404, "404 page not found\n");
}

}  // namespace

SimReply okReply(Json fields) {
  Json body = {{"ok", true}, {"error", ""}, {"message", ""}};
  for (auto& [k, v] : fields.items()) body[k] = std::move(v);
  return SimReply{200, kJSON, encode(body)};
}

SimReply failReply(int status, const std::string& error, const std::string& message) {
  const Json body = {{"ok", false}, {"error", error}, {"message", message}};
  return SimReply{status, kJSON, encode(body)};
}

ServiceState::ServiceState(const SimOptions& options)
    : clock_(options.startTime != 0 ? options.startTime : systemNow()),
      realTime_(options.realTime),
      rng_(options.seed != 0 ? options.seed : std::random_device{}()) {
  documents_["/s/sv/launcher.json"] = {kJSON, "{}\n"};
  documents_["/s/sv/version.txt"] = {kText, "1a2b3c\n"};
  documents_["/s/sv/presence.json"] = {kJSON, "{}\n"};
  lines_ = {{1, "Line 1", true}, {2, "Line 2", true}, {3, "Line 3", false}};
}

SimReply ServiceState::handle(const SimRequest& req) {
  std::lock_guard lock(mu_);
  syncClockLocked();
  const bool api = req.path.rfind("/account/api/", 0) == 0;
  const bool control = req.path.rfind("/_sim/", 0) == 0;
  if (api || control) {
    if (req.method != "POST") return textReply(405, "405 method not allowed\n");
    const Json in = Json::parse(req.body, nullptr, false);
    if (!in.is_object()) return failReply(400, "Yêu cầu không hợp lệ");
    return api ? accountCall(req.path.substr(13), in) : controlCall(req.path.substr(6), in);
  }
  if (req.method != "GET" && req.method != "HEAD") return textReply(405, "405 method not allowed\n");
  if (req.path == "/status") return SimReply{200, kJSON, encode({{"ok", true}, {"online", online_}})};
  const auto doc = documents_.find(req.path);
  if (doc == documents_.end()) return notFound();
  return SimReply{200, doc->second.contentType, doc->second.body};
}

SimReply ServiceState::accountCall(const std::string& call, const Json& in) {
  if (call == "launcher-token") return launcherToken(in);
  if (call.rfind("share/", 0) == 0) return shareCall(call.substr(6), in);
  const bool autoAction = call.rfind("auto/", 0) == 0;
  if (!autoAction && call != "launcher/offline" && call != "launcher/session") return notFound();
  Account* acc = byTokenLocked(in);
  if (acc == nullptr) return failReply(401, kBadToken);
  if (autoAction) return autoCall(*acc, call.substr(5), in);
  if (call == "launcher/session") return sessionReply(*acc);
  const int closed = acc->game.connected ? 1 : 0;
  setGameLocked(*acc, {});
  return okReply({{"closed", closed}});
}

SimReply ServiceState::launcherToken(const Json& in) {
  Account* acc = findLocked(str(in, "username"));
  const std::string shareCode = str(in, "shareCode");
  std::int64_t shareId = 0;
  if (!shareCode.empty()) {
    ShareKey* key = nullptr;
    if (acc != nullptr) {
      for (ShareKey& k : acc->shares) key = k.code == shareCode ? &k : key;
    }
    if (key == nullptr) return failReply(401, "invalid_share");
    if (key->revoked) return failReply(401, "share_revoked");
    key->lastUsedAt = clock_;
    shareId = key->id;
  } else if (acc == nullptr || str(in, "password") != acc->password) {
    return failReply(401, "invalid_credentials");
  }
  if (acc->locked) return failReply(403, "locked");
  Token token{randomHex(16), shareId};
  acc->tokens.push_back(token);
  return okReply({{"token", token.value}});
}

SimReply ServiceState::shareCall(const std::string& call, const Json& in) {
  Account* acc = byPasswordLocked(in);
  if (acc == nullptr) return failReply(401, "invalid_credentials");
  if (acc->locked) return failReply(403, "locked");
  if (call == "create") {
    // Every call makes a new key: a repeated request is a second share.
    ShareKey key;
    key.id = nextShareId_++;
    key.code = base64url(acc->username + ":" + std::to_string(key.id) + "." + randomHex(8));
    key.label = str(in, "label");
    key.createdAt = clock_;
    acc->shares.push_back(key);
    return okReply({{"code", key.code}, {"id", key.id}});
  }
  if (call == "list") {
    Json keys = Json::array();
    for (const ShareKey& k : acc->shares) {
      keys.push_back({{"id", k.id},
                      {"label", k.label},
                      {"createdAt", k.createdAt},
                      {"lastUsedAt", k.lastUsedAt},
                      {"revoked", k.revoked}});
    }
    return okReply({{"keys", std::move(keys)}});
  }
  if (call == "revoke") {
    // Ids are numbers; the same digits in a string name no key.
    const auto id = in.find("id");
    const bool numeric = id != in.end() && id->is_number_integer();
    for (ShareKey& k : acc->shares) {
      if (!numeric || k.id != id->get<std::int64_t>()) continue;
      k.revoked = true;
      std::erase_if(acc->tokens, [&](const Token& t) { return t.shareId == k.id; });
      return okReply();
    }
    return failReply(200, "Không tìm thấy link chia sẻ");
  }
  return notFound();
}

SimReply ServiceState::autoCall(Account& acc, const std::string& action, const Json& in) {
  for (auto it = acc.failures.begin(); it != acc.failures.end(); ++it) {
    if (!it->action.empty() && it->action != action) continue;
    const SimReply reply = failReply(it->status, it->error);
    if (it->count > 0 && --it->count == 0) acc.failures.erase(it);
    return reply;
  }
  Assistant& a = acc.assistant;
  if (action == "history") {
    const std::int64_t run = integer(in, "id");
    if (run <= 0) return okReply({{"history", a.historyJSON()}});
    auto log = a.runLogJSON(run);
    if (!log) return failReply(200, "Không tìm thấy lần chạy này");
    return okReply(std::move(*log));
  }
  if (action != "catalog" && action != "start" && action != "stop" && action != "status") return notFound();
  if (!acc.game.online) return failReply(200, kNotInGame);
  const SimCharacter* ch = currentCharLocked(acc);
  Json out = {{"char", ch != nullptr ? ch->name : std::string()}};
  if (action == "catalog") {
    out["vip"] = acc.vip;
    out["name"] = out["char"];
    out["level"] = ch != nullptr ? ch->level : 0;
    out["entries"] = a.catalogueJSON(acc.vip);
  } else if (action == "start") {
    const auto params = in.find("params");
    const std::string refusal =
        a.start(str(in, "kind"), params != in.end() ? *params : Json(), acc.vip, clock_);
    if (!refusal.empty()) return failReply(200, refusal);
  } else if (action == "stop") {
    a.stop(clock_);
  }
  if (Json status = a.statusJSON(); !status.is_null()) out["status"] = std::move(status);
  return okReply(std::move(out));
}

SimReply ServiceState::sessionReply(const Account& acc) const {
  const SimCharacter* ch = acc.sessionOffline ? nullptr : currentCharLocked(acc);
  Json chars = Json::array();
  for (const SimCharacter& c : acc.chars) {
    chars.push_back({{"id", c.id}, {"name", c.name}, {"level", c.level}, {"online", ch == &c}});
  }
  Json lines = Json::array();
  for (const SimLine& l : lines_) lines.push_back({{"id", l.id}, {"name", l.name}, {"open", l.open}});
  return okReply({{"connected", acc.game.connected && !acc.sessionOffline},
                  {"online", ch != nullptr},
                  {"charId", ch != nullptr ? ch->id : 0},
                  {"charName", ch != nullptr ? ch->name : std::string()},
                  {"level", ch != nullptr ? ch->level : 0},
                  {"lineId", ch != nullptr ? acc.game.lineId : 0},
                  {"chars", std::move(chars)},
                  {"lines", lines}});
}

SimReply ServiceState::controlCall(const std::string& call, const Json& in) {
  if (call == "account") {
    const std::string username = str(in, "username");
    if (normalise(username).empty()) return failReply(400, "username missing");
    addAccountLocked(username, str(in, "password"), {}, static_cast<int>(integer(in, "vip")));
    return okReply();
  }
  if (call == "drop" || call == "game/refuse" || call == "session" || call == "lines") return gameControl(call, in);
  if (call == "character" || call == "game/login") {
    Account* acc = findLocked(str(in, "username"));
    if (acc == nullptr) return failReply(404, "no such account");
    CharacterState s{.connected = boolean(in, "connected", boolean(in, "online")),
                     .online = boolean(in, "online"),
                     .charId = integer(in, "charId"),
                     .lineId = static_cast<int>(integer(in, "lineId"))};
    if (call == "game/login") {
      // The game logs in with the launcher token from its address, as often as it is started.
      const std::string token = str(in, "token");
      const bool known = std::any_of(acc->tokens.begin(), acc->tokens.end(),
                                     [&](const Token& t) { return t.value == token; });
      if (!known) return failReply(401, kBadToken);
      if (clock_ < acc->refuseLoginUntil) {
        // The game shows its "cannot connect" screen and stays out.
        setGameLocked(*acc, {});
        return failReply(503, kMaintenance);
      }
      s.connected = s.online = true;
    }
    setGameLocked(*acc, s);
    const SimCharacter* ch = currentCharLocked(*acc);
    return okReply({{"connected", acc->game.connected},
                    {"online", acc->game.online},
                    {"charId", ch != nullptr ? ch->id : 0},
                    {"charName", ch != nullptr ? ch->name : std::string()},
                    {"lineId", acc->game.lineId}});
  }
  if (call == "online") {
    online_ = static_cast<int>(integer(in, "online"));
    return okReply();
  }
  if (call == "document") {
    const std::string path = str(in, "path");
    if (path.empty() || path[0] != '/') return failReply(400, "path missing");
    const std::string type = str(in, "contentType");
    documents_[path] = {type.empty() ? kJSON : type, str(in, "body")};
    return okReply();
  }
  if (call.rfind("assistant/", 0) == 0) return assistantControl(call.substr(10), in);
  if (call == "advance") {
    advanceToLocked(clock_ + std::max<std::int64_t>(0, integer(in, "seconds")));
    return okReply({{"now", clock_}});
  }
  return notFound();
}

SimReply ServiceState::gameControl(const std::string& call, const Json& in) {
  if (call == "lines") {
    const auto list = in.find("lines");
    if (list == in.end() || !list->is_array()) return failReply(400, "lines missing");
    std::vector<SimLine> lines;
    for (const Json& l : *list) {
      if (!l.is_object()) return failReply(400, "a line is not an object");
      lines.push_back({integer(l, "id"), str(l, "name"), boolean(l, "open", true)});
    }
    lines_ = std::move(lines);
    return okReply();
  }
  Account* acc = findLocked(str(in, "username"));
  if (acc == nullptr) return failReply(404, "no such account");
  if (call == "drop") {
    CharacterState dropped;
    dropped.connected = boolean(in, "connected");
    setGameLocked(*acc, dropped);
  } else if (call == "game/refuse") {
    acc->refuseLoginUntil = clock_ + std::max<std::int64_t>(0, integer(in, "seconds"));
  } else {
    acc->sessionOffline = boolean(in, "offline");
  }
  return okReply();
}

SimReply ServiceState::assistantControl(const std::string& call, const Json& in) {
  Account* acc = findLocked(str(in, "username"));
  if (acc == nullptr) return failReply(404, "no such account");
  if (call == "forget") {
    acc->assistant.forget();
    return okReply();
  }
  if (call == "ids") {
    acc->assistant.setNextId(integer(in, "next", 1));
    return okReply();
  }
  if (call == "fail") {
    AssistantFailure f{str(in, "action"), static_cast<int>(integer(in, "status", 503)), str(in, "error"),
                       static_cast<int>(integer(in, "count", 1))};
    if (f.count == 0) {
      acc->failures.clear();
    } else {
      acc->failures.push_back(std::move(f));
    }
    return okReply();
  }
  if (call == "start") {
    const std::string refusal = acc->assistant.start(str(in, "kind"), Json::object(), acc->vip, clock_);
    return refusal.empty() ? okReply() : failReply(200, refusal);
  }
  return notFound();
}

ServiceState::Account* ServiceState::findLocked(const std::string& username) {
  const auto it = accounts_.find(normalise(username));
  return it == accounts_.end() ? nullptr : &it->second;
}

const ServiceState::Account* ServiceState::findLocked(const std::string& username) const {
  const auto it = accounts_.find(normalise(username));
  return it == accounts_.end() ? nullptr : &it->second;
}

ServiceState::Account* ServiceState::byTokenLocked(const Json& in) {
  Account* acc = findLocked(str(in, "username"));
  const std::string token = str(in, "token");
  if (acc == nullptr || token.empty()) return nullptr;
  for (const Token& t : acc->tokens) {
    if (t.value == token) return acc;
  }
  return nullptr;
}

ServiceState::Account* ServiceState::byPasswordLocked(const Json& in) {
  Account* acc = findLocked(str(in, "username"));
  return acc != nullptr && str(in, "password") == acc->password ? acc : nullptr;
}

void ServiceState::setGameLocked(Account& acc, CharacterState state) {
  if (state.online) {
    state.connected = true;
    const bool known = std::any_of(acc.chars.begin(), acc.chars.end(),
                                   [&](const SimCharacter& c) { return c.id == state.charId; });
    if (!known) state.charId = acc.chars.empty() ? 0 : acc.chars.front().id;
    if (state.lineId <= 0) state.lineId = 1;
  } else {
    state.charId = 0;
    state.lineId = 0;
  }
  // An assistant runs only while its character is in game.
  if (!state.online || state.charId != acc.game.charId)
    acc.assistant.stop(clock_, "error", "Nhân vật đã rời game");
  acc.game = state;
}

const SimCharacter* ServiceState::currentCharLocked(const Account& acc) const {
  if (!acc.game.online) return nullptr;
  for (const SimCharacter& c : acc.chars) {
    if (c.id == acc.game.charId) return &c;
  }
  return nullptr;
}

std::string ServiceState::randomHex(int bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    const auto b = static_cast<unsigned>(rng_() & 0xff);
    out += kDigits[b >> 4];
    out += kDigits[b & 0xf];
  }
  return out;
}

void ServiceState::syncClockLocked() {
  if (!realTime_) return;
  advanceToLocked(systemNow());
}

void ServiceState::advanceToLocked(std::int64_t now) {
  if (now <= clock_) return;
  clock_ = now;
  for (auto& [name, acc] : accounts_) acc.assistant.advanceTo(clock_);
}

void ServiceState::addAccountLocked(const std::string& username, const std::string& password,
                                    std::vector<SimCharacter> chars, int vip) {
  const std::string key = normalise(username);
  Account& acc = accounts_[key];
  acc.username = key;
  acc.password = password;
  acc.vip = vip;
  if (chars.empty()) chars.push_back({1000 + static_cast<std::int64_t>(accounts_.size()), username, 10});
  acc.chars = std::move(chars);
}

// Control from the process that owns the service.

void ServiceState::addAccount(const std::string& username, const std::string& password,
                              std::vector<SimCharacter> chars, int vip) {
  std::lock_guard lock(mu_);
  addAccountLocked(username, password, std::move(chars), vip);
}

void ServiceState::setPassword(const std::string& username, const std::string& password) {
  std::lock_guard lock(mu_);
  if (Account* acc = findLocked(username)) acc->password = password;
}

void ServiceState::setLocked(const std::string& username, bool locked) {
  std::lock_guard lock(mu_);
  if (Account* acc = findLocked(username)) acc->locked = locked;
}

bool ServiceState::setCharacter(const std::string& username, const CharacterState& state) {
  std::lock_guard lock(mu_);
  Account* acc = findLocked(username);
  if (acc == nullptr) return false;
  setGameLocked(*acc, state);
  return true;
}

CharacterState ServiceState::character(const std::string& username) const {
  std::lock_guard lock(mu_);
  const Account* acc = findLocked(username);
  return acc != nullptr ? acc->game : CharacterState{};
}

bool ServiceState::refuseGameLogin(const std::string& username, std::int64_t seconds) {
  std::lock_guard lock(mu_);
  Account* acc = findLocked(username);
  if (acc == nullptr) return false;
  acc->refuseLoginUntil = clock_ + std::max<std::int64_t>(0, seconds);
  return true;
}

bool ServiceState::setSessionOffline(const std::string& username, bool offline) {
  std::lock_guard lock(mu_);
  Account* acc = findLocked(username);
  if (acc == nullptr) return false;
  acc->sessionOffline = offline;
  return true;
}

void ServiceState::setLines(std::vector<SimLine> lines) {
  std::lock_guard lock(mu_);
  lines_ = std::move(lines);
}

std::vector<std::string> ServiceState::tokens(const std::string& username) const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  if (const Account* acc = findLocked(username)) {
    for (const Token& t : acc->tokens) out.push_back(t.value);
  }
  return out;
}

void ServiceState::setOnline(int count) {
  std::lock_guard lock(mu_);
  online_ = count;
}

void ServiceState::setDocument(const std::string& path, std::string contentType, std::string body) {
  std::lock_guard lock(mu_);
  documents_[path] = {std::move(contentType), std::move(body)};
}

void ServiceState::advance(std::int64_t seconds) {
  std::lock_guard lock(mu_);
  advanceToLocked(clock_ + std::max<std::int64_t>(0, seconds));
}

bool ServiceState::forgetAssistant(const std::string& username) {
  std::lock_guard lock(mu_);
  return assistantControl("forget", {{"username", username}}).status == 200;
}

bool ServiceState::setNextRunId(const std::string& username, std::int64_t id) {
  std::lock_guard lock(mu_);
  return assistantControl("ids", {{"username", username}, {"next", id}}).status == 200;
}

bool ServiceState::failAssistant(const std::string& username, const AssistantFailure& f) {
  std::lock_guard lock(mu_);
  return assistantControl("fail", {{"username", username},
                                   {"action", f.action},
                                   {"status", f.status},
                                   {"error", f.error},
                                   {"count", f.count}})
             .status == 200;
}

std::string ServiceState::startAssistant(const std::string& username, const std::string& kind) {
  std::lock_guard lock(mu_);
  syncClockLocked();
  const SimReply r = assistantControl("start", {{"username", username}, {"kind", kind}});
  if (r.status != 200) return "no such account";
  const Json body = Json::parse(r.body);
  return body.value("ok", false) ? std::string() : body.value("error", std::string());
}

std::int64_t ServiceState::now() const {
  std::lock_guard lock(mu_);
  return clock_;
}

}  // namespace klmr::sim
