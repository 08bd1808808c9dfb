#include "app/app.h"

#include <memory>

#include "app/api.h"
#include "app/wintitle.h"
#include "build_config.h"
#include "platform/files.h"
#include "presence/run.h"

namespace klmr::app {

namespace {
constexpr std::chrono::milliseconds kClientTimeout{30000};
// The build's KLMR_UPDATE_PUBLIC_KEY, checked when the build was configured.
constexpr const char* kUpdatePublicKey = KLMR_UPDATE_PUBLIC_KEY;
}  // namespace

App::App(std::string exePath, std::string dir, std::string primaryOrigin)
    : exe(std::move(exePath)),
      dataDir(std::move(dir)),
      primary(std::move(primaryOrigin)),
      verURL(primary + "/s/sv/version.txt") {}

std::unique_ptr<App> newApp(const std::string& exe, const std::string& dataDir, ServiceSetup service) {
  auto hosts = service.hosts ? service.hosts : defaultHosts();
  const std::string primary = hosts->list().empty() ? std::string(build::kPrimaryOrigin) : hosts->list().front();
  auto app = std::make_unique<App>(exe, dataDir, primary);
  app->client = service.client ? service.client : platform::newHttpClient(kClientTimeout);
  app->hosts = hosts;
  app->version = service.version;
  app->updateLimits = service.updateLimits;
  app->updateKey = service.updateKey.value_or(kUpdatePublicKey);
  app->api = AccountAPI{app->client.get(), primary, hosts, service.backoff};
  app->settings = LoadSettings(dataDir);
  app->relogin.prefs = LoadReloginPrefs(dataDir);
  installRelogin(*app);
  app->config = DefaultConfig();
  app->game = std::make_unique<Game>(dirOf(exe));
  app->game->retitle = retitle;
  // The Discord status of the oldest running game; the game manager starts and stops the runner.
  auto presence = std::make_shared<presence::RunnerSetup>();
  presence->http = app->client.get();
  presence->presenceURL = primary + "/s/sv/presence.json";
  presence->defaults = presence::defaultPresence(primary + "/status");
  app->game->runPresence = [presence](const Context& ctx, std::int64_t pid) { presence::Run(ctx, pid, *presence); };
  app->game->onExit = [a = app.get()](const std::string& user, const std::string& token, int code) {
    reportGameClosed(*a, user, token, code);
  };
  app->click = std::make_unique<Clicker>(dataDir, win32Click(), instanceList(*app));
  std::lock_guard lock(app->mu);
  reloadAccountsLocked(*app, true);
  return app;
}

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

Clicker::ListFn instanceList(App& app) {
  return [g = app.game.get()] { return g->registry().List(); };
}

std::string dirOf(const std::string& path) {
  const auto pos = path.find_last_of("\\/");
  if (pos == std::string::npos) return ".";
  return path.substr(0, pos);
}

}  // namespace klmr::app
