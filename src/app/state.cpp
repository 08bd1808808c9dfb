#include "app/api.h"
#include "app/auto.h"
#include "app/reply.h"
#include "core/loginerr.h"

namespace klmr::app {

namespace {
Json stringMap(const std::map<std::string, std::string>& m) {
  Json out = Json::object();
  for (const auto& [k, v] : m) out[k] = v;
  return out;
}
}  // namespace

Json stateReply(App& app) {
  Json reply;
  {
    std::lock_guard lock(app.mu);
    reloadAccountsLocked(app, false);
    Json accounts = Json::array();
    for (const auto& v : app.accounts.Views()) accounts.push_back(toJSON(v));
    reply["version"] = kVersion;
    reply["settings"] = toJSON(app.settings);
    reply["config"] = toJSON(app.config);
    reply["online"] = app.online;
    reply["onlineKnown"] = app.onlineOK;
    reply["running"] = false;  // filled in below, outside the lock
    Json instances = Json::array();
    for (const auto& i : app.game->registry().List()) instances.push_back(toJSON(i));
    reply["instances"] = std::move(instances);
    reply["maxInstances"] = kMaxInstances;
    reply["flashFound"] = app.game->FlashFound();
    reply["updating"] = app.updating;
    reply["accounts"] = std::move(accounts);
    reply["lastUsedId"] = app.accounts.LastUsed();
    reply["highlight"] = app.highlight;
    reply["encrypted"] = true;
    reply["autoRunning"] = stringMap(app.autoRun);
    reply["autoChars"] = stringMap(app.autoChar);
    reply["autoSteps"] = stringMap(app.autoStep);
    reply["autoQueues"] = autoQueuesLocked(app);
    reply["autoClick"] = Json::object();
    reply["relogin"] = reloginViewsLocked(app);
  }
  reply["running"] = mainRunning(app, reply["lastUsedId"].get<std::string>());
  return reply;
}

void hState(App& app, const Request&, Response& res) { writeJSON(res, stateReply(app)); }

}  // namespace klmr::app
