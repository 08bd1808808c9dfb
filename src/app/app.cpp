#include "app/app.h"

#include <memory>

#include "platform/files.h"

namespace klmr::app {

namespace {
std::string accountsPath(const App& app) { return platform::joinPath(app.dataDir, kAccountsFile); }
}  // namespace

std::int64_t accountsModified(const App& app) {
  return platform::modificationTime(accountsPath(app)).value_or(0);
}

void reloadAccountsLocked(App& app, bool force) { reloadAccountsLocked(app, force, accountsModified(app)); }

void reloadAccountsLocked(App& app, bool force, std::int64_t mtime) {
  if (!force && app.accountsLoaded && mtime == app.accMtime) return;
  const bool hadStore = app.accountsLoaded;
  AccountStore fresh = LoadAccounts(accountsPath(app));
  if (hadStore) {
    for (const auto& a : fresh.accounts()) {
      if (app.accounts.find(a.id) == nullptr) app.highlight = a.id;
    }
  }
  app.accounts = std::move(fresh);
  app.accountsLoaded = true;
  app.accMtime = mtime;
}

void markSavedLocked(App& app) {
  if (auto mtime = platform::modificationTime(accountsPath(app))) app.accMtime = *mtime;
}

std::string takeVerifiedToken(App& app, const std::string& id) {
  std::lock_guard lock(app.mu);
  auto it = app.verified.find(id);
  if (it == app.verified.end()) return {};
  std::string token = std::move(it->second);
  app.verified.erase(it);
  return token;
}



}  // namespace klmr::app
