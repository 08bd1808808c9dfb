// Game processes: start a program with one argument in a working directory (the launcher's own
// environment inherited), wait for its end with the exit code, terminate it.
// Linux: posix_spawn. Windows: CreateProcessW with a correctly quoted command line.
// A game left running by an earlier launcher is opened again by its id (Linux: pidfd_open, its start
// time from /proc/PID/stat; Windows: OpenProcess, GetProcessTimes, QueryFullProcessImageNameW).
//
// Thread-safety: `wait` may block on one thread while `terminate` is called from another.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"

namespace klmr::platform {

class Process {
 public:
  virtual ~Process() = default;
  virtual int pid() const = 0;
  // Blocks until the process has ended; its exit code, or an error when there is no exit state.
  virtual Result<int> wait() = 0;
  // Ends the process; harmless when it has already ended.
  virtual Error terminate() = 0;
  // The process's start time as the system reports it (Linux: clock ticks after boot; Windows: the
  // creation time in 100 ns units), which tells it apart from a later process given the same id.
  virtual Result<std::int64_t> startTime() const = 0;
};

Result<std::unique_ptr<Process>> startProcess(const std::string& program, const std::string& argument,
                                              const std::string& workDir);

// A running process opened by its id, with what it was when opened. The object holds the process
// itself (a pidfd, a handle), so neither `wait` nor `terminate` can reach a later process that reuses
// the id. `wait` of a process that is not our child gives no exit code (an error).
struct OpenedProcess {
  std::unique_ptr<Process> process;
  std::int64_t startTime = 0;  // as `Process::startTime`
  std::string executable;      // full path of its program
};
// Fails when no process has this id, it has ended, or it cannot be opened or queried.
Result<OpenedProcess> openProcess(std::int64_t pid);

// Ends this process with `code` once its own teardown is done: the standard streams are flushed, every
// other thread ends where it stands and no static destructor runs, so no thread can touch an object
// that is being destroyed. Linux: _exit. Windows: ExitProcess (which ends the other threads first).
[[noreturn]] void exitNow(int code);

}  // namespace klmr::platform
