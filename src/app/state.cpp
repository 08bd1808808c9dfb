#include "app/api.h"
#include "app/auto.h"
#include "app/reply.h"
#include "core/json_writer.h"
#include "core/loginerr.h"

namespace klmr {

// Text forms of the records the state carries many of; the field lists follow their `toJSON`, and a
// test holds the two together.
static void writeValue(JsonWriter& w, const Settings& s) {
  w.beginObject().field("fps", s.fps).field("discord", s.discord).field("lang", s.lang);
  if (s.uiScale != 0) w.field("uiScale", s.uiScale);
  if (s.window) {
    const WindowPlace& p = *s.window;
    w.key("window").beginObject().field("x", p.x).field("y", p.y).field("w", p.w).field("h", p.h);
    if (p.max) w.field("max", true);
    w.endObject();
  }
  w.endObject();
}

static void writeValue(JsonWriter& w, const NewsItem& n) {
  w.beginObject().field("date", n.date).field("title", n.title);
  if (!n.titleEN.empty()) w.field("titleEn", n.titleEN);
  w.field("url", n.url).endObject();
}

static void writeValue(JsonWriter& w, const RemoteConfig& c) {
  w.beginObject()
      .field("version", c.version)
      .field("exeUrl", c.exeURL)
      .field("sha256", c.sha256)
      .field("news", c.news)
      .key("links")
      .beginObject()
      .field("register", c.links.registerURL)
      .field("donate", c.links.donate)
      .field("discord", c.links.discord)
      .field("guide", c.links.guide)
      .endObject()
      .field("notice", c.notice);
  if (!c.noticeEN.empty()) w.field("noticeEn", c.noticeEN);
  w.endObject();
}

static void writeValue(JsonWriter& w, const AccountView& v) {
  w.beginObject()
      .field("id", v.id)
      .field("username", v.username)
      .field("kind", v.kind)
      .field("title", v.title)
      .field("addedAt", v.addedAt)
      .field("lastUsed", v.lastUsed)
      .endObject();
}

static void writeValue(JsonWriter& w, const Instance& i) {
  w.beginObject()
      .field("id", i.id)
      .field("username", i.username)
      .field("pid", i.pid)
      .field("startedAt", i.startedAt)
      .field("starting", i.starting)
      .endObject();
}

}  // namespace klmr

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
  bool flashFound = false;
  std::int64_t accountsMtime = 0;
};

Unlocked readUnlocked(App& app) {
  Unlocked u;
  for (const auto& [id, view] : app.click->Views()) u.clicks[id] = toJSON(view);
  u.instances = app.game->registry().List();
  u.flashFound = app.game->FlashFound();
  u.accountsMtime = accountsModified(app);
  return u;
}

// The reply, key by key in its order: a new key is one more line. Called with app.mu held; "running"
// is written as false and set by the caller outside the lock. Returns the id of the last-used account.
template <class W>
std::string writeStateLocked(W& w, App& app, const Unlocked& u) {
  reloadAccountsLocked(app, false, u.accountsMtime);
  std::string lastUsed = app.accounts.LastUsed();
  w.beginObject()
      .field("version", app.version)
      .field("settings", app.settings);
  writeConfigLocked(w, app);
  w.field("online", app.online)
      .field("onlineKnown", app.onlineOK)
      .field("running", false)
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
  return lastUsed;
}

}  // namespace

Json stateReply(App& app) {
  JsonTree tree;
  std::string lastUsed;
  const Unlocked unlocked = readUnlocked(app);
  {
    std::lock_guard lock(app.mu);
    lastUsed = writeStateLocked(tree, app, unlocked);
  }
  tree.result()["running"] = mainRunning(app, lastUsed);
  return std::move(tree.result());
}

std::string stateReplyText(App& app) {
  std::string out;
  out.reserve(16 * 1024);
  JsonWriter w(out);
  std::string lastUsed;
  const Unlocked unlocked = readUnlocked(app);
  {
    std::lock_guard lock(app.mu);
    lastUsed = writeStateLocked(w, app, unlocked);
  }
  // "running" depends on the registry, which is read outside app.mu: patch the false written above.
  // Only a key can be preceded by `,"` (inside a string a quote is escaped), and no record before
  // it has a key of that name, so the first match is the one.
  static constexpr std::string_view kRunningFalse = ",\"running\":false,";
  if (mainRunning(app, lastUsed)) {
    const auto at = out.find(kRunningFalse);
    if (at != std::string::npos) out.replace(at + 11, 5, "true");
  }
  return out;
}

void hState(App& app, const Request&, Response& res) { writeRawJSON(res, stateReplyText(app)); }

}  // namespace klmr::app
