// A launcher that is about to be killed: it starts the games a job file names through the real game
// manager, keeping them in the data folder's instances file, says it is ready, and waits to be ended
// from outside (SIGKILL, TerminateProcess). Never ends its games itself.
//
//   takeback_launcher JOB.json
//   {"launcher": path the projector is found beside, "data": data folder, "origins": [3 origins],
//    "ids": [account ids to play], "ready": file written once every game runs and is on file}
//
// Exit codes: 2 bad job, 3 a game did not start, 4 not ready in time, 5 never killed.
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/api.h"
#include "app/app.h"
#include "app/games/manager.h"
#include "app/shell/support.h"
#include "base/log.h"
#include "core/instancefile.h"
#include "core/json.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

using namespace klmr;
using namespace std::chrono_literals;

std::size_t attached(app::App& a) {
  std::size_t n = 0;
  for (const Instance& i : a.game->registry().List()) n += i.starting ? 0 : 1;
  return n;
}

int run(const std::string& jobPath) {
  auto text = platform::readFile(jobPath);
  if (!text.ok()) return 2;
  const Json job = Json::parse(*text, nullptr, false);
  if (!job.is_object()) return 2;
  std::vector<std::string> origins = job.value("origins", std::vector<std::string>{});
  const std::vector<std::string> ids = job.value("ids", std::vector<std::string>{});
  const std::string data = job.value("data", "");
  // The launcher's own log, so that a test that waits in vain can tell where this one stands.
  static auto logged = app::startLog(data);
  // Never freed: the process is killed with it.
  auto* launcher = app::newApp(job.value("launcher", ""), data,
                               app::ServiceSetup{NewHosts(origins), nullptr, {Duration(5), Duration(10)}})
                       .release();
  if (app::takeBackGames(*launcher) != 0) return 2;
  for (const std::string& id : ids) {
    app::Request req;
    req.method = "POST";
    req.path = req.target = "/api/play";
    req.body = Json{{"id", id}}.dump();
    app::Response res;
    app::hPlay(*launcher, req, res);
    const Json reply = Json::parse(res.body, nullptr, false);
    if (!reply.is_object() || reply.value("ok", false) != true) {
      std::fprintf(stderr, "%s: %s\n", id.c_str(), res.body.c_str());
      return 3;
    }
    klmr::log::info(klmr::log::Area::Game, klmr::log::Text(id), ": play answered");
  }
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (attached(*launcher) != ids.size() || LoadInstanceRecords(data).records.size() != ids.size()) {
    if (std::chrono::steady_clock::now() > deadline) {
      klmr::log::error(klmr::log::Area::Game, "not ready: ", attached(*launcher), " games attached");
      klmr::log::flush();
      return 4;
    }
    std::this_thread::sleep_for(10ms);
  }
  if (platform::writeFileAtomic(job.value("ready", ""), "ready\n")) return 2;
  // The test kills this process long before; a test that does not still sees it end.
  std::this_thread::sleep_for(120s);
  return 5;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::commandLineArgs(argc, argv);
  if (args.size() != 1) return 2;
  platform::exitNow(run(args[0]));
}
