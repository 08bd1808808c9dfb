#include "platform/process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>

#include "platform/posix/internal.h"

extern char** environ;

namespace klmr::platform {

namespace {

// Field 22 of /proc/PID/stat: the start time in clock ticks after boot. The command name (field 2) may
// hold blanks and parentheses, so the count starts after its last ")".
Result<std::int64_t> startTimeOf(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::ifstream in(path, std::ios::binary);
  if (!in) return posix::pathError("read", path, ESRCH);
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return posix::pathError("read", path, ESRCH);
  std::size_t pos = close + 1;
  // After ")" come field 3 (state) onwards; field 22 is the 20th of them.
  for (int field = 3; field < 22; ++field) {
    pos = stat.find(' ', pos + 1);
    if (pos == std::string::npos) return posix::pathError("read", path, EINVAL);
  }
  std::int64_t ticks = 0;
  const char* begin = stat.data() + pos + 1;
  const auto [end, ec] = std::from_chars(begin, stat.data() + stat.size(), ticks);
  if (ec != std::errc() || end == begin) return posix::pathError("read", path, EINVAL);
  return ticks;
}

Result<std::string> executableOf(pid_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
  if (n < 0) return posix::pathError("readlink", link, errno);
  if (static_cast<std::size_t>(n) == buf.size()) return posix::pathError("readlink", link, ENAMETOOLONG);
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// A process opened through a pidfd: the descriptor names this process alone, so a signal sent through
// it can never reach a later process with the same id. It is usually not our child (its launcher is
// gone), so there is no exit code to collect.
class OpenedPosixProcess final : public Process {
 public:
  OpenedPosixProcess(int pidfd, pid_t pid, std::int64_t started) : fd_(pidfd), pid_(pid), started_(started) {}
  ~OpenedPosixProcess() override { ::close(fd_); }

  int pid() const override { return pid_; }

  Result<int> wait() override {
    pollfd p{fd_, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0) {
      if (errno != EINTR) return posix::pathError("wait", std::to_string(pid_), errno);
    }
    return posix::pathError("wait", std::to_string(pid_), ECHILD);
  }

  Error terminate() override {
    if (::syscall(SYS_pidfd_send_signal, fd_, SIGTERM, nullptr, 0) != 0 && errno != ESRCH) {
      return posix::pathError("terminate", std::to_string(pid_), errno);
    }
    return {};
  }

  Result<std::int64_t> startTime() const override { return started_; }

 private:
  const int fd_;
  const pid_t pid_;
  const std::int64_t started_;
};

bool ended(int pidfd) {
  pollfd p{pidfd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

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

  Result<std::int64_t> startTime() const override {
    // Not reaped yet (a zombie still has its entry), so the id is still this child's.
    std::lock_guard lock(mu_);
    if (reaped_) return posix::pathError("stat", std::to_string(pid_), ESRCH);
    return startTimeOf(pid_);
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
  mutable std::mutex mu_;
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

Result<OpenedProcess> openProcess(std::int64_t pid) {
  const std::string name = std::to_string(pid);
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return posix::pathError("open", name, ESRCH);
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u));
  if (fd < 0) return posix::pathError("open", name, errno);
  auto started = startTimeOf(static_cast<pid_t>(pid));
  auto exe = executableOf(static_cast<pid_t>(pid));
  // Read after the pidfd was opened and before it reports an end: both belong to the process it names.
  Error err;
  if (ended(fd)) {
    err = posix::pathError("open", name, ESRCH);
  } else if (!started.ok()) {
    err = started.error();
  } else if (!exe.ok()) {
    err = exe.error();
  }
  if (err) {
    ::close(fd);
    return err;
  }
  auto opened = std::make_unique<OpenedPosixProcess>(fd, static_cast<pid_t>(pid), *started);
  return OpenedProcess{std::move(opened), *started, std::move(*exe)};
}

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
