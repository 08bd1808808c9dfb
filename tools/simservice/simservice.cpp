#include "simservice.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "origin.h"
#include "service.h"

namespace klmr::sim {

namespace {

const std::pair<const char*, Fault::Kind> kFaultKinds[] = {
    {"refuse", Fault::Kind::Refuse}, {"status", Fault::Kind::Status}, {"hang", Fault::Kind::Hang},
    {"drop", Fault::Kind::Drop},     {"cut", Fault::Kind::Cut},       {"delay", Fault::Kind::Delay},
};

// {"kind", "code", "body", "delayMs", "path", "count"}; unknown kinds and mistyped fields give nothing.
std::optional<Fault> faultFromJSON(const Json& in) try {
  Fault f;
  const std::string kind = in.value("kind", std::string());
  const auto known = std::find_if(std::begin(kFaultKinds), std::end(kFaultKinds),
                                  [&](const auto& k) { return kind == k.first; });
  if (known == std::end(kFaultKinds)) return std::nullopt;
  f.kind = known->second;
  f.code = in.value("code", f.code);
  f.body = in.value("body", f.body);
  f.delayMs = in.value("delayMs", f.delayMs);
  f.path = in.value("path", f.path);
  f.count = in.value("count", f.count);
  return f;
} catch (const Json::exception&) {
  return std::nullopt;
}

// POST "/_sim/requests" {"prefix"}: the logged requests of every origin whose path starts so.
SimReply requestsReply(const SimService& sim, const SimRequest& req) {
  const Json in = Json::parse(req.body, nullptr, false);
  if (req.method != "POST" || !in.is_object()) return failReply(400, "bad request");
  const auto at = in.find("prefix");
  const std::string prefix = at != in.end() && at->is_string() ? at->get<std::string>() : std::string();
  Json list = Json::array();
  for (int i = 0; i < SimService::kOrigins; ++i) {
    for (const LoggedRequest& r : sim.requests(i, prefix)) {
      list.push_back({{"origin", i}, {"path", r.path}, {"body", r.body}});
    }
  }
  return okReply({{"requests", std::move(list)}});
}

}  // namespace

SimService::SimService() = default;

SimService::~SimService() {
  stop();
}

Result<std::unique_ptr<SimService>> SimService::start(const SimOptions& options) {
  std::unique_ptr<SimService> sim(new SimService());
  sim->state_ = std::make_unique<ServiceState>(options);
  SimService* self = sim.get();
  const Origin::Handler handler = [self, control = options.control](const SimRequest& req) {
    // Faults and the request logs belong to the origins, so their control lives here rather than in
    // the state.
    if (req.path == "/_sim/requests") return requestsReply(*self, req);
    if (control && req.path.rfind("/_sim/", 0) == 0) {
      if (auto reply = control(req.path, req.body))
        return SimReply{reply->status, "application/json", reply->body};
    }
    if (req.path != "/_sim/fault" && req.path != "/_sim/fault/clear") return self->state_->handle(req);
    const Json in = Json::parse(req.body, nullptr, false);
    const auto at = in.is_object() ? in.find("origin") : in.end();
    const int i = at != in.end() && at->is_number_integer() ? at->get<int>() : -1;
    if (req.method != "POST" || i < 0 || i >= kOrigins) return failReply(400, "origin missing");
    if (req.path == "/_sim/fault/clear") {
      self->clearFaults(i);
      return okReply();
    }
    auto fault = faultFromJSON(in);
    if (!fault) return failReply(400, "bad fault");
    self->addFault(i, std::move(*fault));
    return okReply();
  };
  for (int i = 0; i < kOrigins; ++i) {
    auto origin = Origin::listen("127.0.0.1", options.ports[i], handler);
    if (!origin.ok()) return origin.error();
    sim->origins_[i] = std::move(*origin);
  }
  return sim;
}

void SimService::stop() {
  for (auto& o : origins_) {
    if (o) o->stop();
  }
}

std::string SimService::origin(int i) const {
  return "http://" + address(i);
}
std::string SimService::address(int i) const {
  return origins_.at(i)->address();
}

void SimService::addAccount(const std::string& username, const std::string& password,
                            std::vector<SimCharacter> chars, int vip) {
  state_->addAccount(username, password, std::move(chars), vip);
}
void SimService::setPassword(const std::string& username, const std::string& password) {
  state_->setPassword(username, password);
}
void SimService::setLocked(const std::string& username, bool locked) {
  state_->setLocked(username, locked);
}
bool SimService::setCharacter(const std::string& username, const CharacterState& state) {
  return state_->setCharacter(username, state);
}
CharacterState SimService::character(const std::string& username) const {
  return state_->character(username);
}
std::vector<std::string> SimService::tokens(const std::string& username) const {
  return state_->tokens(username);
}
bool SimService::drop(const std::string& username, bool connected) {
  CharacterState dropped;
  dropped.connected = connected;
  return state_->setCharacter(username, dropped);
}
bool SimService::refuseGameLogin(const std::string& username, std::int64_t seconds) {
  return state_->refuseGameLogin(username, seconds);
}
bool SimService::setSessionOffline(const std::string& username, bool offline) {
  return state_->setSessionOffline(username, offline);
}
void SimService::setLines(std::vector<SimLine> lines) { state_->setLines(std::move(lines)); }

void SimService::setOnline(int count) {
  state_->setOnline(count);
}
void SimService::setLauncherJson(std::string body) {
  state_->setDocument("/s/sv/launcher.json", "application/json", std::move(body));
}
void SimService::announceUpdate(const UpdateAnnouncement& update) {
  Json doc = {{"version", update.version}, {"exeUrl", update.exeURL}, {"sha256", update.sha256}};
  if (!update.sig.empty()) doc["sig"] = update.sig;
  setLauncherJson(doc.dump());
}
void SimService::setVersion(std::string text) {
  state_->setDocument("/s/sv/version.txt", "text/plain; charset=utf-8", std::move(text));
}
void SimService::setPresenceJson(std::string body) {
  state_->setDocument("/s/sv/presence.json", "application/json", std::move(body));
}
void SimService::setDocument(const std::string& path, std::string contentType, std::string body) {
  state_->setDocument(path, std::move(contentType), std::move(body));
}

void SimService::advance(std::chrono::seconds by) {
  state_->advance(by.count());
}
std::int64_t SimService::now() const {
  return state_->now();
}

bool SimService::forgetAssistant(const std::string& username) {
  return state_->forgetAssistant(username);
}
bool SimService::setNextRunId(const std::string& username, std::int64_t id) {
  return state_->setNextRunId(username, id);
}
bool SimService::failAssistant(const std::string& username, const AssistantFailure& failure) {
  return state_->failAssistant(username, failure);
}
std::string SimService::startAssistant(const std::string& username, const std::string& kind) {
  return state_->startAssistant(username, kind);
}

void SimService::addFault(int i, Fault fault) {
  origins_.at(i)->addFault(std::move(fault));
}
void SimService::clearFaults(int i) {
  origins_.at(i)->clearFaults();
}
void SimService::clearFaults() {
  for (auto& o : origins_) o->clearFaults();
}

std::vector<LoggedRequest> SimService::requests(int i, std::string_view pathPrefix) const {
  return origins_.at(i)->requests(pathPrefix);
}
void SimService::clearRequests() {
  for (auto& o : origins_) o->clearRequests();
}

}  // namespace klmr::sim
