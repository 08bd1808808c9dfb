// What the launcher tells a maintainer: the start and exit lines of its log, and the support file the
// player saves from the settings panel and hands over.
#pragma once

#include <functional>
#include <string>

#include "app/app.h"
#include "app/shell/startup.h"

namespace klmr::app {

// The file's text.
std::string supportText(App& app);

inline constexpr std::size_t kSupportLogLines = 300;

// Installs the log file of `dataDir` until the returned handle goes.
std::shared_ptr<void> startLog(const std::string& dataDir);
// The start line: version, how the launcher was started, the page engine.
void logStart(const App& app, const CommandLine& cmd, const std::string& engineVersion);

}  // namespace klmr::app
