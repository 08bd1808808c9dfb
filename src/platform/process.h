// Game processes: start a program with one argument in a working directory (the launcher's own
// environment inherited), wait for its end with the exit code, terminate it.
// Linux: posix_spawn. Windows: CreateProcessW with a correctly quoted command line.
//
// Thread-safety: `wait` may block on one thread while `terminate` is called from another.
#pragma once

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
};

Result<std::unique_ptr<Process>> startProcess(const std::string& program, const std::string& argument,
                                              const std::string& workDir);

// Ends this process with `code` once its own teardown is done: the standard streams are flushed, every
// other thread ends where it stands and no static destructor runs, so no thread can touch an object
// that is being destroyed. Linux: _exit. Windows: ExitProcess (which ends the other threads first).
[[noreturn]] void exitNow(int code);

}  // namespace klmr::platform
