// A launcher's last moment, a hundred times: in a child process of its own, a logged-in game (with its
// exit waiter and presence runner) ends just as the process exits the launcher's way, with a pause of
// 0 to 5 ms between the two. A child that a sanitizer stops, or that hangs, fails the run. Forked, not
// started anew, so that the hundred runs cost little. The stand-in projector is found from this
// program's folder (KLMR_STANDIN_DIR).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/games/manager.h"
#include "platform/env.h"
#include "platform/process.h"

namespace {

using namespace klmr;
using namespace std::chrono_literals;

[[noreturn]] void endGameAsTheProcessExits(const std::string& folder, std::chrono::microseconds pause) {
  // Never freed, like the launcher's application record and its game manager.
  auto* game = new app::Game(folder);
  game->runPresence = [](const Context& ctx, std::int64_t) { ctx.wait(); };
  game->onExit = [](const std::string&, const std::string&, int) {
    // What the launcher's report does first: an error built from a static one.
    (void)Error::WithContext("report", errCanceled);
  };
  if (game->Reserve("owned:a", "alice")) ::_exit(4);
  (void)game->registry().SetToken("owned:a", "token");
  if (Error e = game->Launch("owned:a", "http://127.0.0.1:9/s/sv/GameLoaders.swf?&fps=30", "A", true)) {
    std::fprintf(stderr, "%s\n", e.message().c_str());
    ::_exit(5);
  }
  (void)game->registry().Stop("owned:a");
  std::this_thread::sleep_for(pause);
  platform::exitNow(0);  // the launcher's own way out
}

// The child's exit status, or -1 when it did not end within `limit` (it is then killed).
int waitBounded(pid_t pid, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(1ms);
  }
  return status;
}

}  // namespace

int main() {
  const auto self = platform::executablePath();
  if (!self.ok()) return 3;
  const std::string folder = (std::filesystem::path(*self).parent_path() / KLMR_STANDIN_DIR).lexically_normal().string();
  int failed = 0;
  for (int i = 0; i < 100; ++i) {
    const auto pause = std::chrono::microseconds(i * 50);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return 6;
    if (child == 0) endGameAsTheProcessExits(folder, pause);
    const int status = waitBounded(child, 20s);
    if (status == -1) {
      std::fprintf(stderr, "pause %lld us: the exit hung\n", static_cast<long long>(pause.count()));
      ++failed;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "pause %lld us: the exit ended with status %d\n", static_cast<long long>(pause.count()), status);
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}
