// A launcher record and its page server in-process, talking to the simulated game service over real
// loopback HTTP. Each test gets its own data folder and protection key.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "app/games/manager.h"
#include "app/ui_server.h"
#include "platform/files.h"
#include "scoped_env.h"
#include "simservice.h"
#include "test_dir.h"
#include "test_http.h"
#include "watchdog.h"

namespace klmr::test {

class LauncherFixture : public ::testing::Test {
 protected:
  // Games the launcher starts end with this test program, even when it crashes (see the stand-in).
  LauncherFixture()
      : keyHome_("XDG_DATA_HOME", platform::joinPath(dir.path(), "keys")),
        gamesEndWithUs_("KLMR_FAKE_FLASH_END_WITH_PARENT", "1") {}

  void SetUp() override {
    auto started = sim::SimService::start();
    ASSERT_TRUE(started.ok()) << started.error().message();
    service = std::move(*started);
    app = newLauncher();
    // A hung test names the games it left and the workers still waiting on them, and where the page
    // server and the service stand (a request that never came back).
    gameReport_ = std::make_unique<WatchdogReport>(
        "game manager", [this] { return app ? app->game->Describe() : std::string("no launcher record"); });
    serverReport_ = std::make_unique<WatchdogReport>("page server and service", [this] { return describeServers(); });
    auto server = app::startServer(*app);
    ASSERT_TRUE(server.ok()) << server.error().message();
    ui = std::move(*server);
  }

  void TearDown() override {
    if (ui) ui->stop();
    if (service) service->stop();
  }

  // Another launcher record on the same data folder, as a second process would have.
  std::unique_ptr<app::App> newLauncher() const {
    std::vector<std::string> origins;
    for (int i = 0; i < sim::SimService::kOrigins; ++i) origins.push_back(service->origin(i));
    return app::newApp(launcherExe(), platform::joinPath(dir.path(), "data"),
                       app::ServiceSetup{NewHosts(origins), nullptr, {Duration(5), Duration(10)}});
  }

  // The launcher's place decides where the game manager looks for the projector.
  static std::string launcherExe() {
#ifdef KLMR_LAUNCHER_DIR
    return platform::joinPath(KLMR_LAUNCHER_DIR, "Kalmirova");
#else
    return "Kalmirova";
#endif
  }

  Json post(const std::string& path, const Json& body) { return postText(path, body.dump()); }
  Json postText(const std::string& path, const std::string& body) {
    const HttpReply r = httpRequest(ui->addr(), "POST", path, {{"X-Launcher-Key", ui->key()}}, body);
    EXPECT_EQ(r.status, 200) << path;
    return Json::parse(r.body);
  }
  Json state() { return Json::parse(httpRequest(ui->addr(), "GET", "/api/state", {{"X-Launcher-Key", ui->key()}}).body); }
  std::size_t serviceRequests(std::string_view prefix = "/account/api/") const {
    std::size_t n = 0;
    for (int i = 0; i < sim::SimService::kOrigins; ++i) n += service->requests(i, prefix).size();
    return n;
  }

  std::string describeServers() const {
    std::string out;
    if (ui) {
      out += std::to_string(ui->openConnections()) + " page connections open, " +
             std::to_string(ui->acceptErrors()) + " failed accepts; ";
    }
    for (int i = 0; service && i < sim::SimService::kOrigins; ++i) {
      const auto seen = service->requests(i);
      out += "origin " + std::to_string(i) + ": " + std::to_string(seen.size()) + " requests" +
             (seen.empty() ? std::string() : ", last " + seen.back().method + " " + seen.back().path) + "; ";
    }
    return out;
  }

  TestDir dir;
  std::unique_ptr<sim::SimService> service;
  std::unique_ptr<app::App> app;
  std::unique_ptr<app::UiServer> ui;

 private:
  std::unique_ptr<WatchdogReport> gameReport_;  // gone before the launcher record
  std::unique_ptr<WatchdogReport> serverReport_;
  ScopedEnv keyHome_;
  ScopedEnv gamesEndWithUs_;
};

}  // namespace klmr::test
