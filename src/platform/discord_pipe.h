// The local endpoint of the Discord desktop client. Windows: the named pipe "\\.\pipe\discord-ipc-N".
// Linux: the Unix socket "discord-ipc-N" in $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp, the Linux
// client's own convention.
//
// Thread-safety: a pipe is used by one thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace klmr::platform {

class DiscordPipe {
 public:
  virtual ~DiscordPipe() = default;
  // Fills exactly `n` bytes, waiting at most `limit` in all; the end of the stream, a broken pipe and
  // the time limit are errors.
  virtual Error readExact(char* buf, std::size_t n, std::chrono::milliseconds limit) = 0;
  // Writes all of `bytes` in one call.
  virtual Error write(std::string_view bytes) = 0;
  // False once the other side has closed its end (checked without waiting).
  virtual bool alive() = 0;
};

// The endpoint's name for an index from 0 to 9.
std::string discordPipeName(int index);

// Opens an existing endpoint; fails with the system's error when there is none.
Result<std::unique_ptr<DiscordPipe>> openDiscordPipe(int index);

}  // namespace klmr::platform
