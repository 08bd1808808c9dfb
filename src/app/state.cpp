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

// The reply, key by key in its order: a new key is one more line. Called with app.mu held; "running"
// is written as false and set by the caller outside the lock. Returns the id of the last-used account.
template <class W>
std::string writeStateLocked(W& w, App& app, const Json& clicks) {
  reloadAccountsLocked(app, false);
  std::string lastUsed = app.accounts.LastUsed();
  w.beginObject()
      .field("version", app.version)
      .field("settings", app.settings)
      .field("config", app.config)
      .field("online", app.online)
      .field("onlineKnown", app.onlineOK)
      .field("running", false)
      .field("instances", app.game->registry().List())
      .field("maxInstances", kMaxInstances)
      .field("flashFound", app.game->FlashFound())
      .field("updating", app.updating)
      .field("accounts", app.accounts.Views())
      .field("lastUsedId", lastUsed)
      .field("highlight", app.highlight)
      .field("encrypted", true)
      .field("autoRunning", app.autoRun)
      .field("autoChars", app.autoChar)
      .field("autoSteps", app.autoStep)
      .field("autoQueues", autoQueuesLocked(app))
      .field("autoClick", clicks)
      .field("relogin", reloginViewsLocked(app))
      .endObject();
  return lastUsed;
}

// The clicker's views, read before app.mu is taken: its lock is never held together with app.mu.
Json clickViews(App& app) {
  Json out = Json::object();
  for (const auto& [id, view] : app.click->Views()) out[id] = toJSON(view);
  return out;
}

}  // namespace

Json stateReply(App& app) {
  JsonTree tree;
  std::string lastUsed;
  const Json clicks = clickViews(app);
  {
    std::lock_guard lock(app.mu);
    lastUsed = writeStateLocked(tree, app, clicks);
  }
  tree.result()["running"] = mainRunning(app, lastUsed);
  return std::move(tree.result());
}

std::string stateReplyText(App& app) {
  std::string out;
  out.reserve(16 * 1024);
  JsonWriter w(out);
  std::string lastUsed;
  const Json clicks = clickViews(app);
  {
    std::lock_guard lock(app.mu);
    lastUsed = writeStateLocked(w, app, clicks);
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
