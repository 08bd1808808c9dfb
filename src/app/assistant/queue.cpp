// The queue driver and the queue and preference endpoints.
#include "app/assistant/assistant.h"
#include "app/games/manager.h"
#include "base/log.h"
#include "core/autoprefs.h"
#include "http/reply.h"

namespace klmr::app {

namespace {

// With at most 30 items, one more pass than items walks past every item that fails at once.
constexpr int kMaxIterations = 31;
constexpr auto kStartLimit = std::chrono::seconds(10);

struct QueueRequest {
  std::string id;
};
Error decodeJSON(const Json& j, QueueRequest& r) { return FieldReader(j, "queueRequest").get("id", r.id).error(); }

struct QueueItemIn {
  std::string kind;
  std::string name;
  std::map<std::string, std::string> params;
};
Error decodeJSON(const Json& j, QueueItemIn& r) {
  return FieldReader(j, "queueItemIn").get("kind", r.kind).get("name", r.name).get("params", r.params).error();
}
struct QueueStartRequest {
  std::string id;
  std::vector<QueueItemIn> items;
};
Error decodeJSON(const Json& j, QueueStartRequest& r) {
  return FieldReader(j, "queueStartRequest").get("id", r.id).get("items", r.items).error();
}

Json paramsJSON(const std::map<std::string, std::string>& params) {
  Json out = Json::object();
  for (const auto& [k, v] : params) out[k] = v;
  return out;
}

std::optional<Instances::Login> loginOf(App& app, const std::string& id) {
  auto login = app.game->registry().Token(id);
  if (!login || login->username.empty()) return std::nullopt;
  return login;
}

// What a queue's log line tells: whether it runs, which item, in what state.
struct QueueMark {
  bool active = false;
  int current = 0;
  std::string state;
  bool waiting = false;
  bool operator==(const QueueMark&) const = default;
};

QueueMark markOf(const AutoQueue& q) {
  const QueueItem* item = q.current();
  return {q.Active, q.Current, item ? item->State : std::string(), q.Waiting};
}

// Logs the queue's move since `before`, if it moved. Needs app.mu (the queue is under it).
void logMove(const std::string& id, const QueueMark& before, const AutoQueue& q) {
  const QueueMark now = markOf(q);
  if (now == before) return;
  if (!now.active) {
    log::info(log::Area::Queue, log::Text(id), ": queue ended: ", log::Text(q.Note));
    return;
  }
  const QueueItem* item = q.current();
  log::info(log::Area::Queue, log::Text(id), ": item ", now.current + 1, "/", q.Items.size(), " ",
            log::Text(item ? item->Kind : std::string()), " ", log::Text(now.state),
            log::Text(now.waiting ? " (waiting for the running assistant)" : ""));
}

}  // namespace

void stepQueueLocked(App& app, const Context& ctx, const std::string& id, const std::string& username,
                     const std::string& token, const AutoStatus& status) {
  AutoStatus seen = status;
  for (int i = 0; i < kMaxIterations; ++i) {
    std::optional<QueueItem> item;
    {
      std::lock_guard lock(app.mu);
      auto q = app.queues.find(id);
      if (q == app.queues.end()) return;
      const QueueMark before = markOf(q->second);
      q->second.Observe(seen);
      if (auto need = q->second.NeedStart(); need && !seen.Failed) {
        if (seen.HasStatus && seen.State == "running") {
          // The character runs another assistant: wait for it instead of being refused.
          q->second.Waiting = true;
          q->second.current()->Note = kWaitOtherAssistant;
        } else {
          item = std::move(need);
        }
      }
      logMove(id, before, q->second);
    }
    if (!item) return;

    auto [limited, cancel] = Context::withTimeout(ctx, kStartLimit);
    auto reply = app.api.AutoCall(limited, "start", {{"kind", item->Kind}, {"params", paramsJSON(item->Params)}},
                                  username, token);
    cancel();

    bool again = false;
    {
      std::lock_guard lock(app.mu);
      auto q = app.queues.find(id);
      // Closing the game may have cancelled the queue during the call; an ended queue stays ended.
      if (q == app.queues.end() || !q->second.Active) return;
      const QueueMark before = markOf(q->second);
      if (!reply.ok()) {
        log::warn(log::Area::Queue, log::Text(id), ": start of ", log::Text(item->Kind),
                  " refused: ", reply.error());
        again = q->second.StartFailed(reply.error());
      } else {
        const AutoStatus started = probeFrom(reply);
        q->second.Started(started.Kind, started.StartedAt);
      }
      logMove(id, before, q->second);
    }
    if (!again) return;
    seen = AutoStatus{};
  }
}

bool resumeQueue(App& app, const Context& ctx, const std::string& id, const std::string& username,
                 const std::string& token, const std::vector<QueueItem>& items) {
  auto queue = NewAutoQueue(items);
  if (!queue.ok()) return false;
  std::lock_guard step(app.stepMu);
  {
    std::lock_guard lock(app.mu);
    auto q = app.queues.find(id);
    if (q != app.queues.end() && q->second.Active) return false;
    log::info(log::Area::Queue, log::Text(id), ": queue of ", queue->Items.size(),
              " items resumed after a re-login");
    app.queues[id] = std::move(*queue);
  }
  stepQueueLocked(app, ctx, id, username, token, probe(app, ctx, username, token));
  return true;
}

bool cancelQueue(App& app, const std::string& id, const std::string& note) {
  std::lock_guard lock(app.mu);
  auto q = app.queues.find(id);
  if (q == app.queues.end() || !q->second.Active) return false;
  const bool running = q->second.CurrentRunning();
  q->second.Cancel(note);
  log::info(log::Area::Queue, log::Text(id), ": queue cancelled: ", log::Text(note));
  return running;
}

void cancelGoneQueues(App& app, const std::set<std::string>& present) {
  std::lock_guard lock(app.mu);
  for (auto& [id, q] : app.queues) {
    if (q.Active && !present.contains(id)) {
      q.Cancel("Game đã đóng, hàng đợi dừng");
      log::info(log::Area::Queue, log::Text(id), ": queue cancelled: the game closed");
    }
  }
}

bool queueActive(App& app, const std::string& id) {
  std::lock_guard lock(app.mu);
  auto q = app.queues.find(id);
  return q != app.queues.end() && q->second.Active;
}

void queueReply(App& app, const std::string& id, Response& res) {
  Json reply = {{"ok", true}};
  {
    std::lock_guard lock(app.mu);
    if (auto q = app.queues.find(id); q != app.queues.end()) reply["queue"] = toJSON(q->second.Snapshot());
  }
  writeJSON(res, reply);
}

Json autoQueuesLocked(App& app) {
  Json out = Json::object();
  for (const auto& [id, q] : app.queues) out[id] = toJSON(q.Snapshot());
  return out;
}

void hQueueStart(App& app, const Request& req, Response& res) {
  QueueStartRequest in;
  if (Error e = readBody(req, in)) return fail(res, e);
  const auto login = loginOf(app, in.id);
  if (!login) return fail(res, Error::New(kNoLoggedInGame));
  std::vector<QueueItem> items;
  items.reserve(in.items.size());
  for (auto& it : in.items) items.push_back({.Kind = it.kind, .Name = it.name, .Params = std::move(it.params)});
  auto queue = NewAutoQueue(items);
  if (!queue.ok()) return fail(res, queue.error());

  std::lock_guard step(app.stepMu);
  {
    std::lock_guard lock(app.mu);
    auto q = app.queues.find(in.id);
    if (q != app.queues.end() && q->second.Active) {
      return fail(res, Error::New("Tài khoản này đang có hàng đợi trợ thủ, hãy huỷ hàng đợi trước"));
    }
    log::info(log::Area::Queue, log::Text(in.id), ": queue of ", queue->Items.size(), " items started");
    app.queues[in.id] = std::move(*queue);
  }
  stepQueueLocked(app, req.ctx, in.id, login->username, login->token, probe(app, req.ctx, login->username, login->token));
  queueReply(app, in.id, res);
}

void hQueueSkip(App& app, const Request& req, Response& res) {
  QueueRequest in;
  if (Error e = readBody(req, in)) return fail(res, e);
  const auto login = loginOf(app, in.id);
  if (!login) return fail(res, Error::New(kNoLoggedInGame));

  std::lock_guard step(app.stepMu);
  bool running = false;
  {
    std::lock_guard lock(app.mu);
    auto q = app.queues.find(in.id);
    if (q == app.queues.end() || !q->second.Active) return fail(res, Error::New("Không có hàng đợi trợ thủ"));
    running = q->second.RequestSkip();
  }
  // The stop reply carries the status of the run just stopped, which lets the pass mark it skipped.
  const AutoStatus status = running ? probeFrom(app.api.AutoCall(req.ctx, "stop", Json(), login->username, login->token))
                                    : probe(app, req.ctx, login->username, login->token);
  stepQueueLocked(app, req.ctx, in.id, login->username, login->token, status);
  queueReply(app, in.id, res);
}

void hQueueCancel(App& app, const Request& req, Response& res) {
  QueueRequest in;
  if (Error e = readBody(req, in)) return fail(res, e);
  std::lock_guard step(app.stepMu);
  const bool running = cancelQueue(app, in.id, "Đã huỷ hàng đợi");
  if (running) {
    if (const auto login = loginOf(app, in.id)) {
      auto stopped = app.api.AutoCall(req.ctx, "stop", Json(), login->username, login->token);
      if (!stopped.ok()) return fail(res, stopped.error());
    }
  }
  queueReply(app, in.id, res);
}

void hQueueClear(App& app, const Request& req, Response& res) {
  QueueRequest in;
  if (Error e = readBody(req, in)) return fail(res, e);
  std::lock_guard step(app.stepMu);
  {
    std::lock_guard lock(app.mu);
    auto q = app.queues.find(in.id);
    if (q != app.queues.end() && !q->second.Active) app.queues.erase(q);
  }
  queueReply(app, in.id, res);
}

void hPrefsGet(App& app, const Request&, Response& res) {
  std::string dir;
  {
    std::lock_guard lock(app.mu);
    dir = app.dataDir;
  }
  writeJSON(res, Json{{"ok", true}, {"prefs", toJSON(LoadAutoPrefs(dir))}});
}

void hPrefsSave(App& app, const Request& req, Response& res) {
  AutoPrefs in;
  if (Error e = readBody(req, in)) return fail(res, e);
  Error saved;
  {
    std::lock_guard lock(app.mu);
    // Picks and values of deleted accounts go, so that they never take the places of newer accounts.
    // An empty store may be an accounts file that could not be read just now: nothing is dropped then.
    reloadAccountsLocked(app, false);
    if (app.accountsLoaded && !app.accounts.accounts().empty()) {
      std::erase_if(in.Picks, [&](const auto& e) { return app.accounts.find(e.first) == nullptr; });
      std::erase_if(in.Values, [&](const auto& e) { return app.accounts.find(e.first) == nullptr; });
    }
    saved = SaveAutoPrefs(app.dataDir, in);
  }
  if (saved) return fail(res, saved);
  writeOK(res);
}

void queueRoutes(Router& router, App& app) {
  router.add("POST", "/api/auto/queue/start", [&app](const Request& q, Response& r) { hQueueStart(app, q, r); });
  router.add("POST", "/api/auto/queue/skip", [&app](const Request& q, Response& r) { hQueueSkip(app, q, r); });
  router.add("POST", "/api/auto/queue/cancel", [&app](const Request& q, Response& r) { hQueueCancel(app, q, r); });
  router.add("POST", "/api/auto/queue/clear", [&app](const Request& q, Response& r) { hQueueClear(app, q, r); });
  router.add("GET", "/api/auto/prefs", [&app](const Request& q, Response& r) { hPrefsGet(app, q, r); });
  router.add("POST", "/api/auto/prefs", [&app](const Request& q, Response& r) { hPrefsSave(app, q, r); });
}

}  // namespace klmr::app
