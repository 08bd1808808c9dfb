// Frames of the Discord client's local IPC: a little-endian 32-bit opcode, a little-endian 32-bit
// payload length, then the payload (UTF-8 JSON). The same framing runs both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"
#include "core/json.h"

namespace klmr::presence {

inline constexpr std::int32_t kOpHandshake = 0;
inline constexpr std::int32_t kOpFrame = 1;
inline constexpr std::int32_t kOpClose = 2;

// Longest payload accepted from Discord; a longer (or negative) length is refused unread.
inline constexpr std::uint32_t kMaxPayload = 1048576;

extern const Error errRequestRejected;  // "discord ipc: request rejected"

struct Frame {
  std::int32_t opcode = 0;
  std::string payload;
};

// Fills exactly `n` bytes of `buf` or fails (the end of the stream is an error).
using ReadExact = std::function<Error(char* buf, std::size_t n)>;

Result<std::string> encodeFrame(std::int32_t opcode, const Json& payload);
Result<Frame> readFrame(const ReadExact& read);
// A reply whose "evt" is "ERROR" is a refusal carrying Discord's "data"; anything else is success.
Error checkReply(std::string_view payload);

}  // namespace klmr::presence
