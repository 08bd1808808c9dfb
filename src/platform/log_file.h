// The log file of the data folder: "launcher.log", at most 1 MiB, then moved once to "launcher.log.1"
// (which the next move replaces). Lines are queued by the caller and written by a thread of the file's
// own, so no request waits on the disk; when the queue is full, lines are counted and dropped, and the
// count is written when the writer catches up.
//
// Thread-safety: `add` and `flush` from any thread. The file is reopened for every batch, so another
// process (a second launcher start) may append to it too.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"

namespace klmr::platform {

inline constexpr const char* kLogFileName = "launcher.log";
inline constexpr const char* kOldLogFileName = "launcher.log.1";

struct LogFileLimits {
  std::uint64_t fileBytes = 1 << 20;  // the bound of each of the two files
  std::size_t queuedLines = 4096;     // lines waiting for the writer; more are dropped
};

class LogFile final : public log::Sink {
 public:
  explicit LogFile(std::string dir, LogFileLimits limits = {});
  ~LogFile() override;  // writes what is queued first
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  void add(log::Level level, log::Area area, std::string_view text) override;
  void flush() override;

 private:
  struct Entry {
    std::chrono::system_clock::time_point at;
    log::Level level;
    log::Area area;
    std::string text;
  };
  void writerLoop();
  void writeBatch(const std::deque<Entry>& batch, std::uint64_t dropped);
  void append(std::string& pending);
  void rotate();

  const std::string path_;
  const std::string oldPath_;
  const LogFileLimits limits_;
  std::uint64_t size_ = 0;  // the writer thread's: the file's size after its last write

  std::mutex mu_;
  std::condition_variable wake_;     // lines queued, or stop
  std::condition_variable written_;  // done_ moved
  std::deque<Entry> queue_;          // mu_
  std::uint64_t added_ = 0;          // mu_: lines given to `add`, dropped ones included
  std::uint64_t done_ = 0;           // mu_: of those, how many are written or counted as dropped
  std::uint64_t dropped_ = 0;        // mu_: dropped since the writer last took the queue
  bool stop_ = false;                // mu_
  std::thread writer_;
};

// The last `count` lines of the log in `dir` (the older file's first), without their line ends.
std::vector<std::string> lastLogLines(const std::string& dir, std::size_t count);

}  // namespace klmr::platform
