#include "app/shell/startup.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "app/api.h"
#include "app/app.h"
#include "app/games/manager.h"
#include "app/shell/native_texts.h"
#include "app/shell/self_update.h"
#include "app/shell/support.h"
#include "app/shell/window.h"
#include "app/shell/workers.h"
#include "app/ui_server.h"
#include "base/log.h"
#include "build_config.h"
#include "core/gameurl.h"
#include "core/remote.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/update.h"
#include "platform/dialogs.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/process.h"
#include "platform/scheme.h"
#include "platform/window_host.h"
#include "platform/window_place.h"

namespace klmr::app {

namespace {

constexpr int kInstanceRetries = 40;  // after "--updated": about 10 s for the old launcher to go
constexpr auto kInstanceRetryWait = std::chrono::milliseconds(250);

// The instance lock's handle, closed at most once by whoever gets there first (exit or restart).
class InstanceCell {
 public:
  explicit InstanceCell(platform::InstanceHandle h) : handle_(h) {}
  ~InstanceCell() { close(); }
  void close() {
    std::lock_guard lock(mu_);
    platform::closeInstance(handle_);
    handle_ = 0;
  }

 private:
  std::mutex mu_;
  platform::InstanceHandle handle_;
};

platform::InstanceAcquire acquireWithRetries(bool updated) {
  auto got = platform::acquireInstance();
  for (int i = 0; !got.acquired && updated && i < kInstanceRetries; ++i) {
    std::this_thread::sleep_for(kInstanceRetryWait);
    got = platform::acquireInstance();
  }
  return got;
}

// The record of the running launcher. Never freed: the games outlive the window and the exit path,
// and their exit waiters use the record until the process ends.
App* theApp = nullptr;

std::string languageOf(App& app) {
  std::lock_guard lock(app.mu);
  return app.settings.lang;
}

}  // namespace

CommandLine scanCommandLine(const std::vector<std::string>& args) {
  CommandLine cmd;
  for (const auto& arg : args) {
    if (asciiLower(arg).rfind("klmr:", 0) == 0) {
      cmd.shareLink = arg;
    } else if (arg == "--updated") {
      cmd.updated = true;
    } else if (arg == "--browser") {
      cmd.browser = true;
    } else if (arg == kUpdatedBrowser) {
      cmd.updated = cmd.browser = true;
    }
  }
  return cmd;
}

PageHost choosePageHost(bool browserAsked, bool engineInstalled, bool wine) {
  if (browserAsked) return PageHost::browser;
  if (engineInstalled) return PageHost::window;
  return wine ? PageHost::browser : PageHost::fallback;
}

bool debugEnabled(const std::optional<std::string>& value) { return value && *value == "1"; }

bool isLauncherFile(const std::string& exe) {
  const auto slash = exe.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
  return asciiLower(name) == asciiLower(platform::kLauncherFileName);
}

void noWebView(const Context& stop, App& app) {
  Settings settings;
  {
    std::lock_guard lock(app.mu);
    settings = app.settings;
  }
  const std::string& lang = settings.lang;
  const int answer = messageBox(lang, nativeWebViewMessage(lang), platform::kBoxYesNoCancelWarn);
  if (answer == platform::kAnswerYes) {
    (void)openBrowser(build::kWebView2Download);
    return;
  }
  if (answer != platform::kAnswerNo) return;
  // A guest game without login, on the launcher's own thread: the process lives as long as the games.
  const std::string version = FetchVersion(stop, *app.client, app.hosts.get(), app.verURL, app.api.backoff);
  const std::string address = GameURL(app.primary, version, settings.fps, settings.lang, std::nullopt);
  if (Error err = app.game->Start("guest", "", address, "Kalmirô", settings.discord)) {
    messageBox(lang, nativeError(lang, err), platform::kBoxWarning);
    return;
  }
  app.game->Wait();
}

int run(const std::vector<std::string>& args, ServiceSetup service) {
  auto exe = platform::executablePath();
  if (!exe.ok()) {
    messageBox("vi", "Không xác định được vị trí launcher.", platform::kBoxWarning);
    return 1;
  }
  auto dataDir = DataDir();
  if (!dataDir.ok()) {
    messageBox("vi", "Không mở được thư mục %APPDATA%.", platform::kBoxWarning);
    return 1;
  }
  const CommandLine cmd = scanCommandLine(args);
  const auto logFile = startLog(*dataDir);
  CleanupOld(*exe);  // before anything else touches files
  if (isLauncherFile(*exe)) (void)platform::registerScheme(*exe);  // a launcher that cannot register still runs
  theApp = newApp(*exe, *dataDir, std::move(service)).release();
  App* const app = theApp;
  // Asked once, and only when it matters: a start with "--browser" never loads the engine's loader.
  const std::string engine = cmd.browser ? std::string() : platform::pageEngineVersion();
  logStart(*app, cmd, engine);
  if (cmd.shareLink) {
    // A link opened while another launcher runs is imported here; the running one shows it next poll.
    auto saved = importShare(*app, *cmd.shareLink);
    const std::string lang = languageOf(*app);
    const Error err = saved.ok() ? Error() : saved.error();
    messageBox(lang, nativeShareResult(lang, saved.ok() ? saved->username : std::string(), err),
               err ? platform::kBoxWarning : platform::kBoxInformation);
  }

  const auto got = acquireWithRetries(cmd.updated);
  if (!got.acquired) {
    log::info(log::Area::Instance, "another launcher runs: handed over to it");
    platform::focusExisting();
    return 0;
  }
  InstanceCell instance(got.handle);
  auto [stop, raiseStop] = Context::withCancel(Context::background());
  // Only the launcher that holds the lock reads and keeps the games' file.
  (void)takeBackGames(*app);

  std::unique_ptr<UiServer> server;
  std::unique_ptr<platform::WindowHost> window;
  const PageHost host = choosePageHost(cmd.browser, !engine.empty(), platform::underWine());
  if (host != PageHost::fallback) {
    if (auto started = startServer(*app); started.ok()) {
      server = std::move(*started);
    } else {
      log::error(log::Area::Launcher, "page server not started: ", started.error());
    }
  }
  if (server) {
    const platform::WindowOptions options{
        debugEnabled(platform::getEnv("KLMR_LAUNCHER_DEBUG")), platform::joinPath(app->dataDir, "WebView2"),
        "Kalmirô", static_cast<int>(kReferenceClient.w), static_cast<int>(kReferenceClient.h),
        [](const std::string& url) { (void)openBrowser(url); }, build::kOpenHint};
    window = host == PageHost::browser ? platform::createBrowserWindow(options) : platform::createWindow(options);
  }
  if (!window) {
    log::warn(log::Area::Launcher, "no page window: the fallback dialog");
    noWebView(stop, *app);
    raiseStop();
    log::info(log::Area::Launcher, "exit after the fallback");
    return 0;
  }

  const auto windowCell = std::make_shared<WindowCell>(*window);
  // A browser asked for on the command line is asked for again by the updated launcher.
  std::function<Error(const std::string&)> startNew = startUpdated;
  if (cmd.browser) {
    startNew = [](const std::string& path) -> Error {
      auto started = platform::startProcess(path, std::string(kUpdatedBrowser), platform::dirOf(path));
      return started.ok() ? Error{} : started.error();
    };
  }
  app->restart = restartAction(windowCell, [&instance] { instance.close(); }, app->exe, std::move(startNew));
  // The page in a browser has no window to close: it asks to quit, and the same exit path follows.
  app->quit = [windowCell] { windowCell->dispatch([](platform::WindowHost& w) { w.end(); }); };
  app->browser = window->inBrowser();
  std::optional<WindowPlace> placement;
  if (!window->inBrowser()) {
    // Placed before the page loads: the window shows up where the user left it.
    const double scale = screenScale();
    const Size minimum = minimumSize(scale);
    window->setMinSize(static_cast<int>(minimum.w), static_cast<int>(minimum.h));
    std::optional<WindowPlace> saved;
    {
      std::lock_guard lock(app->mu);
      saved = app->settings.window;
    }
    restoreWindow(window->nativeHandle(), saved ? *saved : defaultPlace(scale), minimum.w, minimum.h);
    // Captured while the window still exists; the host destroys it right after WM_CLOSE.
    platform::onClose(window->nativeHandle(), [&placement, handle = window->nativeHandle()] {
      if (auto p = captureWindow(handle)) placement = p;
    });
  }

  Workers workers = background(*app, stop);
  const std::string url = server->url(languageOf(*app));
  platform::announceInstance(url);
  window->navigate(url);
  window->run();

  // After a restart the window is still there and this capture is the latest.
  if (!window->inBrowser()) {
    if (auto p = captureWindow(window->nativeHandle())) placement = p;
  }
  if (placement) saveWindow(*app, *placement);
  // Workers may still run (with presence on, as long as games run): from here on a ready update waits
  // for the next start.
  windowCell->close();
  window->destroy();
  window.reset();
  instance.close();
  bool waitForGames = false;
  {
    std::lock_guard lock(app->mu);
    waitForGames = app->settings.discord;
  }
  // The presence stays up while games run; a new launcher may start meanwhile (the lock is gone).
  // Without it the process simply ends and the games keep running.
  log::info(log::Area::Launcher, "window closed", log::Text(waitForGames ? "; waiting for the games (Discord presence)" : ""));
  if (waitForGames) app->game->Wait();
  raiseStop();
  workers.join();
  log::info(log::Area::Launcher, "exit");
  return 0;
}

}  // namespace klmr::app
