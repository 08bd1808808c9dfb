// The registry of the games the launcher has started or is starting: at most five, one per instance
// id (an account id, or "guest"), each with its process id, start time, login token and stop function.
//
// Thread-safety: every operation takes the registry's own lock; `Stop` calls the stop function after
// releasing it. Lock order: the game manager's presence lock before this one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace klmr {

extern const Error errAlreadyRunning;  // "Tài khoản này đang chạy"
extern const Error errNotRunning;      // "Tài khoản này không chạy"

struct Instance {
  std::string id;
  std::string username;  // empty for a guest game
  std::int64_t pid = 0;  // 0 while starting
  std::int64_t startedAt = 0;
  bool starting = true;
};

Json toJSON(const Instance& i);
// One field list for the tree (`toJSON`) and the text of the state reply.
void writeValue(JsonWriter& w, const Instance& i);
void writeValue(JsonTree& w, const Instance& i);

class Instances {
 public:
  using StopFn = std::function<Error()>;

  explicit Instances(std::size_t max) : max_(max) {}

  Error Reserve(const std::string& id, const std::string& username, std::int64_t now);
  bool Attach(const std::string& id, std::int64_t pid, StopFn stop);
  bool SetToken(const std::string& id, const std::string& token);

  struct Login {
    std::string username;
    std::string token;
  };
  // The username and token, only when a token is stored.
  std::optional<Login> Token(const std::string& id) const;
  std::size_t Remove(const std::string& id);
  Error Stop(const std::string& id);
  bool Running(const std::string& id) const;
  std::size_t Count() const;
  bool Full() const;
  std::size_t Max() const { return max_; }
  std::vector<Instance> List() const;
  // The oldest game that is no longer starting.
  std::optional<Instance> First() const;
  // Returns once no game is registered.
  void Wait() const;

 private:
  struct Entry {
    Instance pub;
    StopFn stop;
    std::string token;
  };
  Entry* findLocked(const std::string& id);
  const Entry* findLocked(const std::string& id) const;

  mutable std::mutex mu_;
  mutable std::condition_variable cond_;
  const std::size_t max_;
  std::vector<Entry> items_;
};

}  // namespace klmr
