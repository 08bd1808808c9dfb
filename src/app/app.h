// The application record: one per process, shared by the endpoints and the workers.
//
// Locks: `stepMu` (one assistant step at a time) before `mu` (everything marked "mu" below) before any
// lock of the game manager. `mu` is held only for in-memory work and local file writes, never across a
// call to the game service, a process start or a message box.
#pragma once

#include <atomic>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "build_config.h"
#include "core/accountapi.h"
#include "core/accounts.h"
#include "core/autoqueue.h"
#include "core/instances.h"
#include "core/remote.h"
#include "core/settings.h"
#include "core/transport.h"
#include "core/update.h"
#include "platform/http_client.h"

namespace klmr::app {

// The subsystems the record holds; their headers know nothing of it.
class Clicker;
class Game;
struct ReloginState;

// The launcher's version: the project's, set in one place by the build.
inline constexpr const char* kVersion = build::kVersion;

// Where the status watch and the assistant proxy tell others what they saw. Each may be empty; none
// is called with a lock held.
struct AutoHooks {
  // Every watch pass, for each logged-in game, after its status read and queue step.
  std::function<void(const Context& ctx, const std::string& id, const std::string& username,
                     const std::string& token, const AutoStatus& status)>
      observed;
  // At the end of every watch pass, after the queues of closed games were cancelled.
  std::function<void()> passDone;
  // After the service accepted a manual "start" (its kind and parameters) or "stop" (empty kind).
  std::function<void(const std::string& id, const std::string& kind,
                     const std::map<std::string, std::string>& params)>
      manualStart;
};

struct App {
  std::mutex mu;
  const std::string exe;      // set once: full path of the running executable
  const std::string dataDir;  // set once

  Settings settings;                  // mu
  AccountStore accounts;              // mu
  bool accountsLoaded = false;        // mu: a store has been loaded
  std::int64_t accMtime = 0;          // mu: "accounts.json" when last loaded or saved; 0 when missing
  std::string accountsText;           // mu: the state's "accounts" array as text, for this revision:
  std::uint64_t accountsTextRev = 0;  // mu: the page polls far more often than accounts change
  RemoteConfig config;                // mu: built-in, then merged with the fetched one
  std::string configText;             // mu: the state's "config" as text, made from:
  RemoteConfig configTextOf;          // mu: (comparing is cheaper than writing it again)
  std::int64_t online = -1;           // mu: -1 while no count is available
  bool onlineOK = false;              // mu: the online state is known
  std::string updating;               // mu: "", "downloading" or "ready"
  std::string highlight;              // mu: account the page should highlight
  std::int64_t tookBack = 0;          // mu: games of an earlier launcher taken back at start
  std::vector<std::string> tokenless;  // mu: ids of games taken back without a token, until a worker fetches them

  std::shared_ptr<platform::HttpClient> client;  // set once: 30 s overall per request
  AccountAPI api;                                 // set once: on the primary origin, default origin list
  std::shared_ptr<Hosts> hosts;                   // set once: the origin list every service request uses
  std::function<void()> restart;                  // set once, before the workers start
  std::function<void()> quit;                     // set once, before the page opens: ends the message loop
  std::atomic<bool> browser{false};               // the page is in the user's browser, not in a window
  std::string version = kVersion;                 // set once: this launcher's own version
  DownloadLimits updateLimits;                    // set once: bounds of the self-update download
  std::string updateKey;                          // set once: the publisher's key; "": updates unsigned

  std::map<std::string, std::string> autoRun;   // mu: running assistant per account
  std::map<std::string, std::string> autoChar;  // mu: character name per account
  std::map<std::string, std::string> autoStep;  // mu: current assistant step per account
  std::map<std::string, AutoQueue> queues;      // mu: assistant queue per account
  std::mutex stepMu;
  AutoHooks autoHooks;                          // set once, before the workers start
  std::map<std::string, std::string> verified;  // mu: launcher token from the last password check
  std::unique_ptr<ReloginState> relogin;        // set once; its fields: mu

  const std::string primary;  // set once: the primary service origin
  const std::string verURL;   // set once: the game-version file on the primary origin

  // Last, so it goes first: its exit waiters use the fields above.
  std::unique_ptr<Game> game;  // its own locks
  // After the game manager, so it goes before it: its runs read the instance list.
  std::unique_ptr<Clicker> click;  // its own lock, never taken together with mu

  App(std::string exePath, std::string dir, std::string primaryOrigin);
  ~App();
};

// Where the service is. The product uses the origins it was built with; tests point it elsewhere.
struct ServiceSetup {
  std::shared_ptr<Hosts> hosts;                    // null: defaultHosts()
  std::shared_ptr<platform::HttpClient> client;    // null: the platform client with 30 s overall
  std::array<Duration, 2> backoff = retryBackoff;  // waits between attempts on one origin
  std::string version = kVersion;                  // a test build of a newer launcher says so here
  DownloadLimits updateLimits{};                   // tests shorten the download's deadline
  std::optional<std::string> updateKey{};          // null: the publisher's key the launcher was built with
};

// Builds the record: the shared client, the settings, the built-in remote configuration.
std::unique_ptr<App> newApp(const std::string& exe, const std::string& dataDir, ServiceSetup service = {});

// Reloads the accounts when "accounts.json" changed on disk (always with `force`); accounts that
// appeared meanwhile are highlighted. Needs app.mu.
void reloadAccountsLocked(App& app, bool force);
// The same with the file's modification time (0 when missing) read before the lock was taken, so the
// file-system query does not hold up other threads.
void reloadAccountsLocked(App& app, bool force, std::int64_t mtime);
// "accounts.json"'s modification time, 0 when missing. Needs no lock.
std::int64_t accountsModified(const App& app);
// Records the file's time after this process wrote it, so its own writes are never reloaded. Needs app.mu.
void markSavedLocked(App& app);
// Takes (removes) the launcher token kept from the account's password check; "" when none. Takes app.mu.
std::string takeVerifiedToken(App& app, const std::string& id);

// Takes back the games an earlier launcher left running (their records checked against the running
// processes) and keeps the records of this launcher's games from now on. Asks nothing of the service:
// a game taken back without a token waits in `tokenless`. Once the instance lock is held. Returns the count.
std::size_t takeBackGames(App& app);
// Fetches a token for each game taken back without one (bounded by `stop` and 10 s in all); one of the
// background workers, so a slow service never holds up the window.
void fetchTakenBackTokens(App& app, const Context& stop);

// The game instances as the clicker reads them.
std::function<std::vector<Instance>()> instanceList(App& app);

}  // namespace klmr::app
