#include <algorithm>

#include "app/api.h"
#include "app/assistant/assistant.h"
#include "app/click/clicker.h"
#include "app/games/manager.h"
#include "app/relogin/supervisor.h"
#include "core/json_writer.h"
#include "core/loginerr.h"
#include "http/reply.h"

namespace klmr::app {

namespace {

// The tree form builds these every time; the text form keeps the two largest parts, the account list
// and the configuration, until they change.
void writeAccountsLocked(JsonTree& w, App& app) { w.field("accounts", app.accounts.Views()); }

void writeAccountsLocked(JsonWriter& w, App& app) {
  if (app.accountsTextRev != app.accounts.revision() || app.accountsText.empty()) {
    app.accountsText.clear();
    JsonWriter list(app.accountsText);
    writeValue(list, app.accounts.Views());
    app.accountsTextRev = app.accounts.revision();
  }
  w.key("accounts").raw(app.accountsText);
}

void writeConfigLocked(JsonTree& w, App& app) { w.field("config", app.config); }

void writeConfigLocked(JsonWriter& w, App& app) {
  if (app.configText.empty() || !(app.configTextOf == app.config)) {
    app.configText.clear();
    JsonWriter text(app.configText);
    writeValue(text, app.config);
    app.configTextOf = app.config;
  }
  w.key("config").raw(app.configText);
}

// What the reply reads without app.mu: the clicker's views (its lock is never held together with
// app.mu), the registry (which has its own lock) and the two file-system queries of a poll, so that
// concurrent polls hold app.mu only while they write.
struct Unlocked {
  Json clicks = Json::object();
  std::vector<Instance> instances;
  std::size_t maxInstances = 0;
  bool flashFound = false;
  std::int64_t accountsMtime = 0;
};

Unlocked readUnlocked(App& app) {
  Unlocked u;
  for (const auto& [id, view] : app.click->Views()) u.clicks[id] = toJSON(view);
  u.instances = app.game->registry().List();
  u.maxInstances = app.game->registry().Max();
  u.flashFound = app.game->FlashFound();
  u.accountsMtime = accountsModified(app);
  return u;
}

// Whether the last-used account's game (the guest's when there is none) is registered, or every slot
// is taken: read from the same registry snapshot as "instances", so the two always agree.
bool lastUsedRunning(const Unlocked& u, const std::string& lastUsed) {
  const std::string& id = lastUsed.empty() ? std::string("guest") : lastUsed;
  const bool registered =
      std::any_of(u.instances.begin(), u.instances.end(), [&](const Instance& i) { return i.id == id; });
  return registered || u.instances.size() >= u.maxInstances;
}

// The reply, key by key in its order: a new key is one more line. Called with app.mu held.
template <class W>
void writeStateLocked(W& w, App& app, const Unlocked& u) {
  reloadAccountsLocked(app, false, u.accountsMtime);
  const std::string lastUsed = app.accounts.LastUsed();
  const bool running = lastUsedRunning(u, lastUsed);
  w.beginObject()
      .field("version", app.version)
      .field("settings", app.settings);
  writeConfigLocked(w, app);
  w.field("online", app.online)
      .field("onlineKnown", app.onlineOK)
      .field("running", running)
      .field("instances", u.instances)
      .field("maxInstances", kMaxInstances)
      .field("flashFound", u.flashFound)
      .field("updating", app.updating);
  writeAccountsLocked(w, app);
  w.field("lastUsedId", lastUsed)
      .field("highlight", app.highlight)
      .field("encrypted", true)
      .field("autoRunning", app.autoRun)
      .field("autoChars", app.autoChar)
      .field("autoSteps", app.autoStep)
      .field("autoQueues", autoQueuesLocked(app))
      .field("autoClick", u.clicks)
      .field("relogin", reloginViewsLocked(app))
      .field("tookBack", app.tookBack)
      .field("browser", app.browser.load())
      .endObject();
}

}  // namespace

Json stateReply(App& app) {
  JsonTree tree;
  const Unlocked unlocked = readUnlocked(app);
  {
    std::lock_guard lock(app.mu);
    writeStateLocked(tree, app, unlocked);
  }
  return std::move(tree.result());
}

std::string stateReplyText(App& app) {
  std::string out;
  out.reserve(16 * 1024);
  JsonWriter w(out);
  const Unlocked unlocked = readUnlocked(app);
  {
    std::lock_guard lock(app.mu);
    writeStateLocked(w, app, unlocked);
  }
  return out;
}

void hState(App& app, const Request&, Response& res) { writeRawJSON(res, stateReplyText(app)); }

}  // namespace klmr::app
