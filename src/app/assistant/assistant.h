// The assistant: the pass-through to the service's assistant API, the per-account queues and their
// driver, the 3-second status watch and the panel preferences.
//
// Locks: `app.stepMu` (held across the service calls of one queue step) before `app.mu` (taken only
// for short in-memory sections), never the reverse. Status reads never run under `app.mu`.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/http_types.h"
#include "core/autoqueue.h"

namespace klmr::app {

extern const char* const kNoLoggedInGame;  // the refusal for an account without a logged-in game

// Proxy routes, then the queue and preference routes.
void autoRoutes(Router& router, App& app);
void queueRoutes(Router& router, App& app);

// One proxied action ("catalog", "start", "stop", "status", "history").
void autoHandler(App& app, const std::string& action, const Request& req, Response& res);
// The service's reply byte for byte as it came; an empty one becomes {"ok":true}.
void writeServiceReply(Response& res, const std::string& raw);

// One status read, at most 6 s.
AutoStatus probe(App& app, const Context& ctx, const std::string& username, const std::string& token);
// A status-bearing reply (or the error instead of it) as the queue model sees it.
AutoStatus probeFrom(const Result<std::string>& reply);
std::string CleanCharName(const std::string& text);
std::string CleanStep(const std::string& text);

// Queue driver: one pass for the account's queue. The caller holds `app.stepMu` (not `app.mu`).
void stepQueueLocked(App& app, const Context& ctx, const std::string& id, const std::string& username,
                     const std::string& token, const AutoStatus& status);
// Replaces a finished queue of the account by one of `items` and starts its first item at once; an
// active queue is never replaced. Takes `app.stepMu` then `app.mu`. False when nothing was stored
// (invalid items or an active queue).
bool resumeQueue(App& app, const Context& ctx, const std::string& id, const std::string& username,
                 const std::string& token, const std::vector<QueueItem>& items);
// True when the current item was running (the caller then stops it on the service). Takes `app.mu`.
bool cancelQueue(App& app, const std::string& id, const std::string& note);
// Cancels the active queues of accounts without a registry entry. Takes `app.mu`.
void cancelGoneQueues(App& app, const std::set<std::string>& present);
bool queueActive(App& app, const std::string& id);
// The queue reply: {"ok":true} and the account's queue snapshot when it has one. Takes `app.mu`.
void queueReply(App& app, const std::string& id, Response& res);
// Snapshots of every queue for the state reply. Needs `app.mu`.
Json autoQueuesLocked(App& app);

void hQueueStart(App& app, const Request& req, Response& res);
void hQueueSkip(App& app, const Request& req, Response& res);
void hQueueCancel(App& app, const Request& req, Response& res);
void hQueueClear(App& app, const Request& req, Response& res);
void hPrefsGet(App& app, const Request& req, Response& res);
void hPrefsSave(App& app, const Request& req, Response& res);

// The watch: one pass over every running logged-in game, then every `period` until `ctx` ends.
// Passes never overlap; ticks due during a long pass are dropped.
void refreshAutoRunning(App& app, const Context& ctx);
void watchAutopilot(App& app, const Context& ctx, std::chrono::milliseconds period = std::chrono::seconds(3));
// One account's status read, with a queue step when its queue is active.
AutoStatus watchOne(App& app, const Context& ctx, const std::string& id, const std::string& username,
                    const std::string& token);

}  // namespace klmr::app
