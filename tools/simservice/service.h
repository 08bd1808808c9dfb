// The state all three origins share, and the handler that answers a request from it. No sockets here:
// the origins hand in parsed requests and write out the replies.
//
// Thread-safety: every public method takes `mu_`; the handler runs on many connection threads at once.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "assistant.h"
#include "simservice.h"

namespace klmr::sim {

struct SimRequest {
  std::string method;
  std::string target;
  std::string path;
  std::string body;
};

struct SimReply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
};

class ServiceState {
 public:
  explicit ServiceState(const SimOptions& options);

  SimReply handle(const SimRequest& req);

  void addAccount(const std::string& username, const std::string& password, std::vector<SimCharacter> chars,
                  int vip);
  void setPassword(const std::string& username, const std::string& password);
  void setLocked(const std::string& username, bool locked);
  bool setCharacter(const std::string& username, const CharacterState& state);
  CharacterState character(const std::string& username) const;
  std::vector<std::string> tokens(const std::string& username) const;
  bool refuseGameLogin(const std::string& username, std::int64_t seconds);
  bool setSessionOffline(const std::string& username, bool offline);
  void setLines(std::vector<SimLine> lines);

  void setOnline(int count);
  void setDocument(const std::string& path, std::string contentType, std::string body);

  void advance(std::int64_t seconds);
  std::int64_t now() const;

  // The assistant of one account. False when there is no such account.
  bool forgetAssistant(const std::string& username);
  bool setNextRunId(const std::string& username, std::int64_t id);
  bool failAssistant(const std::string& username, const AssistantFailure& failure);
  // Starts a run as another client of the service would; the refusal sentence, or "" when started.
  std::string startAssistant(const std::string& username, const std::string& kind);

 private:
  struct ShareKey {
    std::int64_t id = 0;
    std::string code;
    std::string label;
    std::int64_t createdAt = 0;
    std::int64_t lastUsedAt = 0;
    bool revoked = false;
  };
  struct Token {
    std::string value;
    std::int64_t shareId = 0;  // the share it was issued for; 0: the password
  };
  struct Account {
    std::string username;
    std::string password;
    bool locked = false;
    int vip = 0;
    std::vector<SimCharacter> chars;
    CharacterState game;
    std::int64_t refuseLoginUntil = 0;  // simulated time; the game's logins fail before it
    bool sessionOffline = false;        // the session call says "not connected" whatever the game does
    std::vector<Token> tokens;
    std::vector<ShareKey> shares;
    Assistant assistant;
    std::vector<AssistantFailure> failures;  // injected refusals of assistant calls, first match wins
  };
  struct Document {
    std::string contentType;
    std::string body;
  };

  SimReply accountCall(const std::string& call, const Json& in);
  SimReply controlCall(const std::string& call, const Json& in);
  SimReply launcherToken(const Json& in);
  SimReply shareCall(const std::string& call, const Json& in);
  SimReply autoCall(Account& acc, const std::string& action, const Json& in);
  SimReply assistantControl(const std::string& call, const Json& in);
  SimReply sessionReply(const Account& acc) const;
  SimReply gameControl(const std::string& call, const Json& in);

  Account* findLocked(const std::string& username);
  const Account* findLocked(const std::string& username) const;
  // The account when `in` carries its username and one of its tokens.
  Account* byTokenLocked(const Json& in);
  Account* byPasswordLocked(const Json& in);
  void setGameLocked(Account& acc, CharacterState state);
  const SimCharacter* currentCharLocked(const Account& acc) const;
  std::string randomHex(int bytes);
  void syncClockLocked();
  void advanceToLocked(std::int64_t now);
  void addAccountLocked(const std::string& username, const std::string& password,
                        std::vector<SimCharacter> chars, int vip);

  mutable std::mutex mu_;
  std::map<std::string, Account> accounts_;    // by normalised username
  std::map<std::string, Document> documents_;  // by path
  int online_ = 0;
  std::vector<SimLine> lines_;
  std::int64_t clock_ = 0;
  bool realTime_ = false;
  // Past 2^53, where a JavaScript number no longer holds every integer: clients must keep ids as text.
  std::int64_t nextShareId_ = 9007199254740993;
  std::mt19937_64 rng_;
};

// Reply bodies: the envelope with "ok", "error" and "message" first.
SimReply okReply(Json fields = Json::object());
SimReply failReply(int status, const std::string& error, const std::string& message = {});

}  // namespace klmr::sim
