// Puts the application record together: the shared client, the settings, the game manager with its
// presence runner and exit report, the clicker and the re-login supervisor. The one place that knows
// every subsystem the record holds.
#include <memory>

#include "app/api.h"
#include "app/app.h"
#include "app/click/clicker.h"
#include "app/games/manager.h"
#include "app/games/window_title.h"
#include "app/relogin/supervisor.h"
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
      relogin(std::make_unique<ReloginState>()),
      primary(std::move(primaryOrigin)),
      verURL(primary + "/s/sv/version.txt") {}

App::~App() = default;

std::function<std::vector<Instance>()> instanceList(App& app) {
  return [g = app.game.get()] { return g->registry().List(); };
}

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
  app->relogin->prefs = LoadReloginPrefs(dataDir);
  installRelogin(*app);
  app->config = DefaultConfig();
  app->game = std::make_unique<Game>(platform::dirOf(exe));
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

}  // namespace klmr::app
