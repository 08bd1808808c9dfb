#include "app/app.h"

#include <memory>

#include "build_config.h"

namespace klmr::app {

App::App(std::string exePath, std::string dir)
    : exe(std::move(exePath)),
      dataDir(std::move(dir)),
      verURL(std::string(build::kPrimaryOrigin) + "/s/sv/version.txt") {}

std::unique_ptr<App> newApp(const std::string& exe, const std::string& dataDir) {
  auto app = std::make_unique<App>(exe, dataDir);
  app->settings = LoadSettings(dataDir);
  app->config = DefaultConfig();
  return app;
}

std::string dirOf(const std::string& path) {
  const auto pos = path.find_last_of("\\/");
  if (pos == std::string::npos) return ".";
  return path.substr(0, pos);
}

}  // namespace klmr::app
