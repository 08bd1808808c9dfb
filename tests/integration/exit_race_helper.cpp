// A launcher's last moment: a logged-in game, with its exit waiter and presence runner, ends just as
// the process exits. The argument is the pause, in microseconds, between ending the game and exiting.
// The stand-in projector is found from this program's own folder (KLMR_STANDIN_DIR).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/game.h"
#include "platform/env.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  using namespace klmr;
  if (argc != 2) return 2;
  const auto self = platform::executablePath();
  if (!self.ok()) return 3;
  const auto folder = (std::filesystem::path(*self).parent_path() / KLMR_STANDIN_DIR).lexically_normal();
  // Never freed, like the launcher's application record and its game manager.
  auto* game = new app::Game(folder.string());
  game->runPresence = [](const Context& ctx, std::int64_t) { ctx.wait(); };
  game->onExit = [](const std::string&, const std::string&, int) {
    // What the launcher's report does first: an error built from a static one.
    (void)Error::WithContext("report", errCanceled);
  };
  if (game->Reserve("owned:a", "alice")) return 4;
  (void)game->registry().SetToken("owned:a", "token");
  if (Error e = game->Launch("owned:a", "http://127.0.0.1:9/s/sv/GameLoaders.swf?&fps=30", "A", true)) {
    std::fprintf(stderr, "%s\n", e.message().c_str());
    return 5;
  }
  (void)game->registry().Stop("owned:a");
  std::this_thread::sleep_for(std::chrono::microseconds(std::atoll(argv[1])));
  platform::exitNow(0);  // the launcher's own way out
}
