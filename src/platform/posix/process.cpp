#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/posix/internal.h"

extern char** environ;

namespace klmr::platform {

namespace {

// The child is reaped only under `mu_`, and signalled only under `mu_` while not yet reaped, so a
// signal can reach nothing but our own child (running or a zombie), never a process that reused its
// pid. The blocking part of `wait` uses WNOWAIT and leaves the zombie in place, so it needs no lock.
class PosixProcess final : public Process {
 public:
  explicit PosixProcess(pid_t pid) : pid_(pid) {}
  ~PosixProcess() override {
    // An ended child nobody waited for is reaped rather than left a zombie for the launcher's life.
    std::lock_guard lock(mu_);
    if (!reaped_) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
    }
  }

  int pid() const override { return pid_; }

  Result<int> wait() override {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      // ECHILD: another wait() has reaped it meanwhile; its result is below.
      if (errno != ECHILD) return posix::pathError("wait", std::to_string(pid_), errno);
      break;
    }
    std::lock_guard lock(mu_);
    if (!reaped_) {
      int status = 0;
      pid_t r = 0;
      while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
      }
      if (r != pid_) return posix::pathError("wait", std::to_string(pid_), errno);
      reaped_ = true;
      // Killed by a signal: there is no exit code, which the launcher reports as -1.
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return code_;
  }

  Error terminate() override {
    std::lock_guard lock(mu_);
    if (reaped_) return {};
    // A zombie accepts the signal without effect, so an already ended child is harmless too.
    if (::kill(pid_, SIGTERM) != 0 && errno != ESRCH) {
      return posix::pathError("terminate", std::to_string(pid_), errno);
    }
    return {};
  }

 private:
  const pid_t pid_;
  std::mutex mu_;
  bool reaped_ = false;  // guarded by mu_
  int code_ = -1;        // guarded by mu_
};

// posix_spawn's attribute objects, destroyed on every path out.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attr{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Result<std::unique_ptr<Process>> startProcess(const std::string& program, const std::string& argument,
                                              const std::string& workDir) {
  // The child changes folder before exec; a relative program path still means one relative to ours,
  // as on Windows.
  std::error_code ec;
  const std::string path = program.empty() ? program : std::filesystem::absolute(program, ec).string();
  SpawnSetup s;
  // No folder given: the launcher's own, as on Windows.
  int rc = workDir.empty() ? 0 : posix_spawn_file_actions_addchdir_np(&s.actions, workDir.c_str());
  // The game gets the standard streams only, not the launcher's sockets and lock files: those would
  // otherwise outlive the launcher in the game process.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
  // A launcher thread may block signals, and ignored ones survive exec; the game starts with a clean
  // slate, so that terminate() reaches it.
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&defaults, sig);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&s.attr, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&s.attr, &defaults);
  if (rc == 0) rc = posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (rc != 0) return posix::pathError("exec", program, rc);

  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  pid_t pid = 0;
  rc = posix_spawn(&pid, path.c_str(), &s.actions, &s.attr, argv, environ);
  if (rc != 0) {
    // The child reports a failed chdir with the same code as a missing program; tell them apart.
    if (!workDir.empty() && ::access(workDir.c_str(), X_OK) != 0)
      return posix::pathError("chdir", workDir, errno);
    return posix::pathError("exec", program, rc);
  }
  return std::unique_ptr<Process>(std::make_unique<PosixProcess>(pid));
}

void exitNow(int code) {
  std::fflush(nullptr);  // std::cout shares stdout's buffer
  ::_exit(code);
}

}  // namespace klmr::platform
