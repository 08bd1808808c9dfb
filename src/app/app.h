// The application record: one per process, shared by the endpoints and the workers.
//
// Locks: `stepMu` (one assistant step at a time) before `mu` (everything marked "mu" below) before any
// lock of the game manager. `mu` is held only for in-memory work and local file writes, never across a
// call to the game service, a process start or a message box.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/remote.h"
#include "core/settings.h"

namespace klmr::app {

inline constexpr const char* kVersion = "1.8.1";

struct App {
  std::mutex mu;
  const std::string exe;      // set once: full path of the running executable
  const std::string dataDir;  // set once

  Settings settings;                  // mu
  std::optional<std::int64_t> accMtime;  // mu: "accounts.json" when last loaded or saved
  RemoteConfig config;                // mu: built-in, then merged with the fetched one
  std::int64_t online = -1;           // mu: -1 while no count is available
  bool onlineOK = false;              // mu: the online state is known
  std::string updating;               // mu: "", "downloading" or "ready"
  std::string highlight;              // mu: account the page should highlight

  std::function<void()> restart;  // set once, before the workers start

  std::map<std::string, std::string> autoRun;   // mu: running assistant per account
  std::map<std::string, std::string> autoChar;  // mu: character name per account
  std::map<std::string, std::string> autoStep;  // mu: current assistant step per account
  std::mutex stepMu;
  std::map<std::string, std::string> verified;  // mu: launcher token from the last password check

  const std::string verURL;  // set once: the game-version file on the primary origin

  App(std::string exePath, std::string dir);
};

// Builds the record: loads the settings and takes the built-in remote configuration.
std::unique_ptr<App> newApp(const std::string& exe, const std::string& dataDir);

// The folder part of a path: everything before the last "\" or "/"; "." when there is neither.
std::string dirOf(const std::string& path);

}  // namespace klmr::app
