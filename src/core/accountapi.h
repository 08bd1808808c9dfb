// The game service's account API: one JSON exchange (`post`) over the origin failover and one thin
// operation per call. Every call takes a context first and runs on the caller's thread; none takes a
// lock, so callers must not hold theirs across a call (one may take up to 40 s).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/transport.h"

namespace klmr {

// One share code of an owned account. The raw values are kept as the service wrote them and sent back
// unchanged (the launcher never interprets them).
struct ShareKey {
  std::string id;  // raw JSON
  std::string label;
  std::string createdAt;   // raw JSON
  std::string lastUsedAt;  // raw JSON
  bool revoked = false;
};

struct SessionChar {
  std::int64_t id = 0;
  std::string name;
  std::int64_t level = 0;
  bool online = false;
};

struct SessionLine {
  std::int64_t id = 0;
  std::string name;
  bool open = false;
};

struct GameSession {
  bool connected = false;
  bool online = false;
  std::int64_t charId = 0;
  std::string charName;
  std::int64_t level = 0;
  std::int64_t lineId = 0;
  std::vector<SessionChar> chars;
  std::vector<SessionLine> lines;
};

Error decodeJSON(const Json& j, SessionChar& c);
Error decodeJSON(const Json& j, SessionLine& l);
Error decodeJSON(const Json& j, GameSession& s);

// Calls that are never sent a second time once they may have reached the service.
inline constexpr const char* nonRetryPaths[] = {"/account/api/share/create", "/account/api/auto/start"};
inline constexpr const char* autoActions[] = {"catalog", "start", "stop", "status", "history"};

extern const char* const kNotInGameFromLauncher;  // "Tài khoản này chưa vào game từ launcher"

struct AccountAPI {
  platform::HttpClient* http = nullptr;  // null: the platform's default client
  std::string base;                      // the primary origin
  std::shared_ptr<Hosts> hosts;          // null: defaultHosts()
  std::array<Duration, 2> backoff = retryBackoff;

  // The generic exchange: `in` is a JSON object; on success the reply is returned for decoding.
  Result<Json> post(const Context& ctx, const std::string& path, const Json& in) const;
  // Same exchange, returning the reply's bytes as they came (checked to be JSON).
  Result<std::string> postRaw(const Context& ctx, const std::string& path, const Json& in) const;
  // The exchange with a body that is already JSON text (for raw values that must pass unchanged).
  Result<std::string> postText(const Context& ctx, const std::string& path, std::string body) const;

  Result<std::string> LauncherToken(const Context& ctx, const std::string& username, const std::string& password,
                                    const std::string& shareCode) const;
  Result<std::string> ShareCreate(const Context& ctx, const std::string& label, const std::string& username,
                                  const std::string& password, const std::string& shareCode) const;
  Result<std::vector<ShareKey>> ShareList(const Context& ctx, const std::string& username,
                                          const std::string& password, const std::string& shareCode) const;
  // The whole reply as raw JSON text, byte for byte as the service sent it.
  Result<std::string> AutoCall(const Context& ctx, const std::string& action, const Json& params,
                               const std::string& username, const std::string& token) const;
  Result<std::int64_t> ReportGameClosed(const Context& ctx, const std::string& username, std::int64_t exitCode,
                                        const std::string& token) const;
  Result<GameSession> Session(const Context& ctx, const std::string& username, const std::string& token) const;

 private:
  Result<std::string> exchange(const Context& ctx, const std::string& path, std::string body) const;
  Result<std::string> exchangeOnce(const Context& ctx, const std::string& path, std::string body) const;
};

}  // namespace klmr
