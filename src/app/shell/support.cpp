#include "app/shell/support.h"

#include <ctime>

#include "app/api.h"
#include "app/games/manager.h"
#include "base/localtime.h"
#include "base/log.h"
#include "http/reply.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/window_host.h"

namespace klmr::app {

namespace {

std::string stamp(std::int64_t unix, const char* format) {
  const std::tm parts = localParts(static_cast<std::time_t>(unix));
  char out[64];
  return std::strftime(out, sizeof out, format, &parts) > 0 ? std::string(out) : std::to_string(unix);
}

std::string pageEngine(const std::string& engineVersion) {
  return engineVersion.empty() ? "none (the fallback dialog)" : engineVersion;
}

}  // namespace

std::shared_ptr<void> startLog(const std::string& dataDir) {
  log::install(std::make_shared<platform::LogFile>(dataDir));
  return std::shared_ptr<void>(nullptr, [](void*) { log::install(nullptr); });
}

void logStart(const App& app, const CommandLine& cmd, const std::string& engineVersion) {
  const char* how = cmd.shareLink ? (cmd.updated ? "with a share link, after an update" : "with a share link")
                                  : (cmd.updated ? "after an update" : "plainly");
  log::info(log::Area::Launcher, "Kalmirô launcher ", log::Text(app.version), " started ", log::Text(how),
            " on ", log::Text(platform::osVersion()), "; page engine: ", log::Text(cmd.browser ? std::string("the browser (asked for)") : pageEngine(engineVersion)));
}

std::string supportText(App& app) {
  Settings settings;
  std::size_t owned = 0, shared = 0;
  {
    std::lock_guard lock(app.mu);
    settings = app.settings;
    for (const Account& a : app.accounts.accounts()) ++(a.kind == "shared" ? shared : owned);
  }
  std::string out = "Kalmirô launcher support file\n";
  out += "written: " + stamp(unixNow(), "%Y-%m-%d %H:%M:%S") + "\n";
  out += "launcher: " + app.version + "\n";
  out += "page engine: " + pageEngine(platform::pageEngineVersion()) + (app.browser.load() ? ", page in the browser" : "") + "\n";
  out += "system: " + platform::osVersion() + "\n";
  out += "settings: " + toJSON(settings).dump() + "\n";
  out += "accounts: " + std::to_string(owned) + " owned, " + std::to_string(shared) + " shared\n";
  const auto games = app.game->registry().List();
  out += "running games: " + std::to_string(games.size()) + "\n";
  for (const Instance& g : games) {
    out += "  pid " + std::to_string(g.pid) + (g.username.empty() ? ", guest" : ", logged in") +
           (g.starting ? ", starting" : "") + ", since " + stamp(g.startedAt, "%Y-%m-%d %H:%M:%S") + "\n";
  }
  log::flush();
  const auto lines = platform::lastLogLines(app.dataDir, kSupportLogLines);
  out += "last " + std::to_string(lines.size()) + " log lines:\n";
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

void hSupport(App& app, const Request& /*req*/, Response& res, const FolderOpener& openFolder) {
  const std::string name = "support-" + stamp(unixNow(), "%Y%m%d-%H%M%S") + ".txt";
  const std::string path = platform::joinPath(app.dataDir, name);
  if (Error e = platform::writeFileAtomic(path, supportText(app))) {
    log::error(log::Area::Files, "support file not written: ", e);
    return fail(res, Error::WithContext("Không lưu được file hỗ trợ", e));
  }
  log::info(log::Area::Launcher, "support file written: ", log::Text(name));
  // The file is there either way; the page says where.
  if (openFolder) {
    if (Error e = openFolder(app.dataDir)) log::warn(log::Area::Launcher, "data folder not opened: ", e);
  }
  writeJSON(res, Json{{"ok", true}, {"path", path}});
}

}  // namespace klmr::app
