// The presence runner: while one game runs with the Discord setting on, keeps its "playing" status
// in the Discord client up to date, follows the online count and the service's presence file, and
// connects again when Discord was not running or went away.
//
// Thread-safety: runs on a thread of its own and shares nothing but its context; at most one runs at
// a time (the game manager hands it from game to game).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/context.h"
#include "platform/http_client.h"
#include "presence/config.h"
#include "presence/ipc.h"

namespace klmr::presence {

struct RunnerSetup {
  platform::HttpClient* http = nullptr;  // for "presence.json" and the status address
  std::string presenceURL;               // the primary origin followed by "/s/sv/presence.json"
  PresenceConfig defaults;               // defaultPresence(...)
  PipeOpener open = platform::openDiscordPipe;
  // Periods of the three timers: reconnect, presence file, online count. Tests shorten them.
  std::chrono::milliseconds reconnectEvery{20000};
  std::chrono::milliseconds configEvery{300000};
  std::chrono::milliseconds onlineEvery{30000};
};

// Runs until `ctx` ends, then closes the connection (Discord clears the activity).
void Run(const Context& ctx, std::int64_t pid, const RunnerSetup& setup);

// GETs `url` + "?t=<now>" (no cache, 8 s at most) and decodes the JSON answer.
Result<Json> fetchJSON(const Context& ctx, platform::HttpClient& http, const std::string& url);
// `current` merged with the service's presence file; `current` itself on any failure.
PresenceConfig fetchConfig(const Context& ctx, platform::HttpClient& http, const std::string& url,
                           const PresenceConfig& current);
// The online count, or -1 when it is unavailable.
std::int64_t fetchOnline(const Context& ctx, platform::HttpClient& http, const std::string& url);

}  // namespace klmr::presence
