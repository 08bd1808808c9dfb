// GET /api/state while every assistant status read hangs: the watch waits on the service with
// `stepMu` held, and the state reply must not wait with it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "app/assistant/assistant.h"
#include "app/games/manager.h"
#include "app/ui_server.h"
#include "base/clock.h"
#include "simservice.h"
#include "test_http.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int benchStateWhileStatusHangs() {
  auto sim = klmr::sim::SimService::start();
  if (!sim.ok()) return 1;
  auto& service = **sim;
  const auto dir = std::filesystem::temp_directory_path() / ("klmr-bench-" + std::to_string(std::random_device{}()));
  std::vector<std::string> origins;
  for (int i = 0; i < klmr::sim::SimService::kOrigins; ++i) origins.push_back(service.origin(i));
  auto app = klmr::app::newApp("bench", dir.string(), {klmr::NewHosts(origins), nullptr, {}});
  // Five logged-in games, each with an active queue, so every pass steps a queue under stepMu.
  for (int i = 0; i < 5; ++i) {
    const std::string user = "player" + std::to_string(i), id = "owned:" + user;
    service.addAccount(user, "pw");
    service.setCharacter(user, {.online = true});
    auto token = app->api.LauncherToken(klmr::Context::background(), user, "pw", "");
    auto& reg = app->game->registry();
    if (!token.ok() || reg.Reserve(id, user, klmr::unixNow()) || !reg.Attach(id, 1000 + i, [] { return klmr::Error(); }) ||
        !reg.SetToken(id, *token) ||
        !klmr::app::resumeQueue(*app, klmr::Context::background(), id, user, *token, {{.Kind = "quests"}})) {
      return 1;
    }
  }
  for (int i = 0; i < klmr::sim::SimService::kOrigins; ++i)
    service.addFault(i, klmr::sim::Fault::hang().at("/account/api/auto/status"));

  auto server = klmr::app::startServer(*app);
  if (!server.ok()) return 1;
  auto [ctx, cancel] = klmr::Context::withCancel(klmr::Context::background());
  std::thread watch([&app, c = ctx] { klmr::app::watchAutopilot(*app, c, std::chrono::milliseconds(50)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the first pass is waiting on a read

  klmr::test::HttpConnection conn((*server)->addr());
  const klmr::test::HeaderList headers = {{"X-Launcher-Key", (*server)->key()}};
  std::vector<double> ms;
  for (int i = 0; i < 200; ++i) {
    const auto start = Clock::now();
    if (conn.request("GET", "/api/state", headers).status != 200) return 1;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  cancel();
  watch.join();
  (*server)->stop();
  for (auto& reg = app->game->registry(); const auto& i : reg.List()) reg.Remove(i.id);
  std::filesystem::remove_all(dir);
  std::sort(ms.begin(), ms.end());
  std::printf("GET /api/state while every status read hangs (5 games): p50: %.2f ms  p99: %.2f ms  max: %.2f ms\n",
              ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());
  return 0;
}
