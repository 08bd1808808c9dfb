// A connection to the Discord client: handshake with the application id, SET_ACTIVITY, close. Each
// request is written and exactly one reply frame read before the next; no reader runs in between.
//
// Thread-safety: a connection belongs to one presence runner and is used from its thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/result.h"
#include "platform/discord_pipe.h"
#include "presence/config.h"
#include "presence/frame.h"

namespace klmr::presence {

// Opens the endpoint of one index (0 to 9); tests hand in their own.
using PipeOpener = std::function<Result<std::unique_ptr<platform::DiscordPipe>>(int index)>;

// How long a reply may take. Discord answers at once; a client that hangs must not keep the runner
// (and so the launcher's exit) waiting.
inline constexpr std::chrono::milliseconds kReplyLimit{5000};

class IpcConn {
 public:
  explicit IpcConn(std::unique_ptr<platform::DiscordPipe> f) : f_(std::move(f)) {}
  ~IpcConn() { Close(); }
  IpcConn(const IpcConn&) = delete;
  IpcConn& operator=(const IpcConn&) = delete;

  Error handshake(const std::string& appId);
  Error send(std::int32_t opcode, const Json& payload);
  Error SetActivity(std::int64_t pid, const Activity& activity);
  // Sends a close frame (errors ignored) and closes the pipe; later calls do nothing.
  void Close();
  // False once Discord has gone away.
  bool alive() const { return f_ && f_->alive(); }

 private:
  Result<Frame> read();
  std::unique_ptr<platform::DiscordPipe> f_;
};

// Tries the endpoints 0 to 9 in order and returns the first that completes the handshake; a pipe that
// opens but fails the handshake is closed first. Fails with the last error, or with the context's
// error when it ends before an endpoint is tried.
Result<std::unique_ptr<IpcConn>> dialDiscord(const Context& ctx, const std::string& appId, const PipeOpener& open);

}  // namespace klmr::presence
