// A simulated game service for tests and the demo: three origins on loopback ports over one shared
// state, serving the account API, the public documents and a small control surface under "/_sim/".
//
// Control over HTTP, for a stand-in game and the demo (POST, JSON, on any origin; never logged, never
// faulted): "/_sim/game/login" {username, token, charId?, lineId?} as the game does with the token from
// its address; "/_sim/character" {username, online, connected?, charId?, lineId?}; "/_sim/account"
// {username, password, vip?}; "/_sim/online" {online}; "/_sim/document" {path, body, contentType?};
// "/_sim/advance" {seconds}; "/_sim/assistant/forget" {username}; "/_sim/assistant/ids" {username, next};
// "/_sim/assistant/fail" {username, action?, status, error?, count?}; "/_sim/assistant/start" {username, kind};
// "/_sim/drop" {username, connected?} (the game loses its character, and its connection unless
// `connected`); "/_sim/game/refuse" {username, seconds} (the game's logins fail for that long);
// "/_sim/session" {username, offline} (the session call reports the account offline); "/_sim/lines"
// {lines: [{id, name, open}]} (the game lines every session lists); "/_sim/fault" {origin, kind, code?, body?, delayMs?, path?, count?} with
// kind one of refuse, status, hang, drop, cut, delay (a refusal cuts the connection that asked for it,
// so send it through another origin); "/_sim/fault/clear" {origin}.
//
// Thread-safety: every method may be called from any thread while requests are served. `stop` (also
// run by the destructor) closes the listeners and every connection and joins all threads; hung or
// delayed requests end with it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace klmr::sim {

// A misbehaviour of one origin. Built with the named constructors, narrowed with `at` and `times`:
//   sim->addFault(0, Fault::status(503).at("/account/api/").times(2));
struct Fault {
  enum class Kind {
    Refuse,  // the origin stops listening and cuts open connections; whole origin, `path` and `count` unused
    Status,  // answer with `code` and `body` without looking at the request
    Hang,    // never answer, until the faults of the origin are cleared (then answer normally)
    Drop,    // read the request, then close the connection without a word
    Cut,     // answer normally but send only part of the body that Content-Length announces
    Delay,   // wait `delayMs`, then answer normally
  };
  Kind kind = Kind::Status;
  int code = 503;
  std::string body{};
  int delayMs = 0;
  std::string path{};  // applies to request paths starting with this; empty: every path
  int count = -1;      // how many requests it applies to; -1: until cleared

  static Fault refuse() { return Fault{.kind = Kind::Refuse}; }
  static Fault status(int code, std::string body = {}) {
    return Fault{.kind = Kind::Status, .code = code, .body = std::move(body)};
  }
  static Fault notFound() { return status(404, "404 page not found\n"); }
  static Fault hang() { return Fault{.kind = Kind::Hang}; }
  static Fault drop() { return Fault{.kind = Kind::Drop}; }
  static Fault cut() { return Fault{.kind = Kind::Cut}; }
  static Fault delay(int ms) { return Fault{.kind = Kind::Delay, .delayMs = ms}; }

  Fault at(std::string pathPrefix) const {
    Fault f = *this;
    f.path = std::move(pathPrefix);
    return f;
  }
  Fault times(int n) const {
    Fault f = *this;
    f.count = n;
    return f;
  }
};

// A request as an origin read it (control requests under "/_sim/" are not logged).
struct LoggedRequest {
  std::string method;
  std::string target;  // as sent, query included
  std::string path;    // without the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct SimCharacter {
  std::int64_t id = 0;
  std::string name;
  int level = 1;
};

// Where an account's game stands: not connected, logged in without a character, or in game.
struct CharacterState {
  bool connected = false;
  bool online = false;
  std::int64_t charId = 0;  // 0 with `online`: the account's first character
  int lineId = 0;           // 0 with `online`: line 1
};

struct SimLine {
  std::int64_t id = 0;
  std::string name;
  bool open = true;
};

// An injected answer to an account's assistant calls: `status` with {"ok":false,"error":error}.
struct AssistantFailure {
  std::string action;  // "catalog", "start", "stop", "status" or "history"; empty: every action
  int status = 503;
  std::string error{};
  int count = 1;  // how many calls it answers; -1: until the account is failed again with count 0
};

// The self-update announcement of "launcher.json"; `sig` (the publisher's signature) is left out when
// empty, as a service that does not sign its releases sends it.
struct UpdateAnnouncement {
  std::string version;
  std::string exeURL;
  std::string sha256;
  std::string sig{};
};

// The answer to a control request that the service leaves to its program.
struct ControlReply {
  int status = 200;
  std::string body;  // JSON
};

struct SimOptions {
  std::array<std::uint16_t, 3> ports{};  // 0: the system picks
  std::int64_t startTime = 0;            // Unix seconds of the simulated clock; 0: the system's now
  bool realTime = false;                 // the clock follows the system clock (the demo) instead of `advance`
  std::uint64_t seed = 0;                // tokens and share codes; 0: random
  // Control requests under "/_sim/" for what the program runs beside the service (its download host):
  // called with the path and the body first; nothing leaves the request to the service.
  std::function<std::optional<ControlReply>(const std::string& path, const std::string& body)> control{};
};

class ServiceState;
class Origin;

class SimService {
 public:
  static constexpr int kOrigins = 3;

  static Result<std::unique_ptr<SimService>> start(const SimOptions& options = {});
  ~SimService();
  SimService(const SimService&) = delete;
  SimService& operator=(const SimService&) = delete;
  void stop();

  std::string origin(int i) const;   // "http://127.0.0.1:PORT"
  std::string address(int i) const;  // "127.0.0.1:PORT"

  // Accounts. Usernames are matched trimmed and case-insensitively. Without characters the account
  // gets one named after it.
  void addAccount(const std::string& username, const std::string& password,
                  std::vector<SimCharacter> chars = {}, int vip = 0);
  void setPassword(const std::string& username, const std::string& password);
  void setLocked(const std::string& username, bool locked);
  // False when there is no such account. Going out of game ends a running assistant.
  bool setCharacter(const std::string& username, const CharacterState& state);
  CharacterState character(const std::string& username) const;
  // Launcher tokens issued to the account and still valid, oldest first.
  std::vector<std::string> tokens(const std::string& username) const;
  // The character leaves the game; the game stays connected only with `connected`.
  bool drop(const std::string& username, bool connected = false);
  // The game's logins fail for `seconds` of simulated time (as in a maintenance).
  bool refuseGameLogin(const std::string& username, std::int64_t seconds);
  // While set, the session call reports the account neither connected nor online.
  bool setSessionOffline(const std::string& username, bool offline);
  // The game lines every session lists (by default lines 1 and 2 open, 3 closed).
  void setLines(std::vector<SimLine> lines);

  // Public documents.
  void setOnline(int count);  // "/status"
  void setLauncherJson(std::string body);
  void announceUpdate(const UpdateAnnouncement& update);  // launcher.json with the announcement alone
  void setVersion(std::string text);
  void setPresenceJson(std::string body);
  void setDocument(const std::string& path, std::string contentType, std::string body);

  // The simulated clock that drives the assistant (ignored with `realTime`).
  void advance(std::chrono::seconds by);
  std::int64_t now() const;  // Unix seconds

  // The account's assistant. A restart of the service forgets every run; run ids may be set beyond
  // 2^53; failures answer the account's assistant calls before the assistant looks at them (a
  // failure with count 0 removes the earlier ones); a start from outside the launcher.
  bool forgetAssistant(const std::string& username);
  bool setNextRunId(const std::string& username, std::int64_t id);
  bool failAssistant(const std::string& username, const AssistantFailure& failure);
  std::string startAssistant(const std::string& username, const std::string& kind);

  // Faults of origin `i`, applied in the order added (the first that matches a request wins).
  void addFault(int i, Fault fault);
  void clearFaults(int i);
  void clearFaults();

  // Requests origin `i` has read, in order, whose path starts with `pathPrefix`.
  std::vector<LoggedRequest> requests(int i, std::string_view pathPrefix = {}) const;
  void clearRequests();

 private:
  SimService();
  std::unique_ptr<ServiceState> state_;
  std::array<std::unique_ptr<Origin>, kOrigins> origins_;
};

}  // namespace klmr::sim
