// The launcher's entry point: start-up, the single-instance check, the window and the way out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "base/context.h"

namespace klmr::app {

struct App;

struct CommandLine {
  std::optional<std::string> shareLink;  // the last argument starting with "klmr:" (any case), as written
  bool updated = false;                  // "--updated": this start follows a self-update
  bool browser = false;                  // "--browser": the page in the user's browser, not in a window
};

// The restart after a self-update of a launcher started with "--browser": both flags in the one
// argument a restart passes.
inline constexpr std::string_view kUpdatedBrowser = "--updated-browser";

CommandLine scanCommandLine(const std::vector<std::string>& args);

// Where the page is shown: in the launcher's window, in the user's browser, or nowhere (the fallback
// box). The browser when asked for, or under Wine without a page engine (its download page is of no use
// there); the fallback when the engine is missing anywhere else.
enum class PageHost { window, browser, fallback };
PageHost choosePageHost(bool browserAsked, bool engineInstalled, bool wine);

// Developer tools only for exactly "1".
bool debugEnabled(const std::optional<std::string>& value);

// Whether the running executable is the installed launcher (its file name, any letter case), the one
// that registers the "klmr:" handler.
bool isLauncherFile(const std::string& exe);

// The fallback when the page cannot be shown: Yes opens the download page of the page engine, No starts
// a guest game and returns when every game has ended, anything else returns at once.
void noWebView(const Context& stop, App& app);

// Runs the launcher; returns the process exit code. The product runs with the service it was built
// for; test builds of the launcher point it at a simulated one.
int run(const std::vector<std::string>& args, ServiceSetup service = {});

}  // namespace klmr::app
