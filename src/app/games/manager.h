// The game manager: starts the Flash projector beside the launcher with a game address, keeps the
// instance registry, watches each game until it ends, reports a logged-in game's end, and hands the one
// Discord presence runner from game to game.
//
// Thread-safety: any thread. Lock order: the presence lock, then the records lock, then the registry's
// lock. The presence runner must return promptly when cancelled; no start or stop waits for it under a
// lock: each runner waits for the one before it on its own thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/context.h"
#include "core/instancefile.h"
#include "core/instances.h"

namespace klmr::app {

extern const Error errNoFlashPlayer;

class Game {
 public:
  using PresenceRunner = std::function<void(const Context& ctx, std::int64_t pid)>;
  using Retitle = std::function<void(std::int64_t pid, const std::string& title, const Context& done)>;
  using OnExit = std::function<void(const std::string& username, const std::string& token, int exitCode)>;

  // The projector is "FlashPlayer.exe" in `dir`.
  explicit Game(const std::string& dir);
  // Games outlive the launcher, so nothing here stops them: whoever destroys a Game (tests do; the
  // launcher never does) stops its games first. Waits for all workers.
  ~Game();

  bool FlashFound() const;
  Error Reserve(const std::string& id, const std::string& username);
  void Release(const std::string& id);
  Error Launch(const std::string& id, const std::string& address, const std::string& title, bool discord);
  Error Start(const std::string& id, const std::string& username, const std::string& address,
              const std::string& title, bool discord);
  // Waits until no game is registered and a presence hand-over in progress has finished.
  void Wait();
  // For diagnostics: each registered game, how many exit waiters and title workers still run, and
  // whether a presence runner is on or still ending.
  std::string Describe();

  // From now on the attached games are kept in "instances.json" in `dataDir`, rewritten at every change,
  // so that the next launcher can take them back. Once the instance lock is held.
  void keepRecords(const std::string& dataDir);
  // Registers the games recorded by an earlier launcher whose processes still run as our projector,
  // each with an exit waiter and a stop function, like a game launched here; the others are dropped,
  // and the file is rewritten from the registry. Returns the records of the games taken back.
  std::vector<InstanceRecord> TakeBack(bool discord);
  // A login token for a running game (one taken back without one); kept in the file too.
  void RecordToken(const std::string& id, const std::string& token);
  // The character and line a game is in, as the re-login supervisor learned them.
  void NoteCharacter(const std::string& id, std::int64_t charId, const std::string& charName, std::int64_t lineId);

  Instances& registry() { return reg_; }
  const std::string& flashPath() const { return flash_; }

  // Set once, before the first launch.
  PresenceRunner runPresence;
  Retitle retitle;
  OnExit onExit;

 private:
  void reportExit(const std::string& id, int code);
  void syncPresenceLocked(const std::string& id, bool start);
  void stopPresenceLocked();
  void runnerEnded();
  void addWorker(std::function<void()> work);
  void rememberGame(const std::string& id, std::int64_t pid, std::int64_t processStart, const std::string& title);
  void forgetGame(const std::string& id);
  void saveRecordsLocked();

  const std::string flash_;
  Instances reg_{5};

  std::mutex pmu_;
  std::condition_variable pEnded_;  // a runner thread has returned
  bool pActive_ = false;            // pmu_: a runner shows pOwner_
  std::string pOwner_;              // pmu_: the game the presence shows
  Canceller pCancel_;               // pmu_
  std::thread pRunner_;             // pmu_: the latest runner, active or cancelled; it joins the one before
  int pLive_ = 0;                   // pmu_: runner threads that have not returned

  // What the file holds beyond the registry. Lock order: pmu_, then recMu_, then the registry's lock.
  std::mutex recMu_;
  std::string recDir_;                           // recMu_: empty while no file is kept
  std::map<std::string, InstanceRecord> recs_;  // recMu_: attached games by id

  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::mutex workersMu_;
  std::list<Worker> workers_;  // exit waiters and title workers; finished ones are joined as new ones start
};

}  // namespace klmr::app
