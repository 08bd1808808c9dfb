#include "presence/ipc.h"

#include <chrono>

namespace klmr::presence {

namespace {
// Discord answers requests with command frames only; anything else means the two sides no longer
// agree on the stream, so the connection is given up.
Error unexpected(std::int32_t opcode) { return Error::New("discord ipc: unexpected opcode " + std::to_string(opcode)); }
}  // namespace

Result<Frame> IpcConn::read() {
  return readFrame([this](char* buf, std::size_t n) { return f_->readExact(buf, n, kReplyLimit); });
}

Error IpcConn::send(std::int32_t opcode, const Json& payload) {
  if (!f_) return Error::New("discord ipc: closed");
  auto frame = encodeFrame(opcode, payload);
  if (!frame.ok()) return frame.error();
  return f_->write(*frame);
}

Error IpcConn::handshake(const std::string& appId) {
  if (Error e = send(kOpHandshake, Json{{"v", 1}, {"client_id", appId}})) return e;
  auto reply = read();
  if (!reply.ok()) return reply.error();
  if (reply->opcode == kOpClose) return Error::New("discord ipc: handshake closed: " + reply->payload);
  if (reply->opcode != kOpFrame) return unexpected(reply->opcode);
  return checkReply(reply->payload);
}

Error IpcConn::SetActivity(std::int64_t pid, const Activity& activity) {
  const auto nonce = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  const Json payload = {{"cmd", "SET_ACTIVITY"},
                        {"nonce", std::to_string(nonce)},
                        {"args", {{"pid", pid}, {"activity", toJSON(activity)}}}};
  if (Error e = send(kOpFrame, payload)) return e;
  auto reply = read();
  if (!reply.ok()) return reply.error();
  if (reply->opcode == kOpClose) return Error::New("discord ipc: closed");
  if (reply->opcode != kOpFrame) return unexpected(reply->opcode);
  return checkReply(reply->payload);
}

void IpcConn::Close() {
  if (!f_) return;
  (void)send(kOpClose, Json::object());
  f_.reset();
}

Result<std::unique_ptr<IpcConn>> dialDiscord(const Context& ctx, const std::string& appId, const PipeOpener& open) {
  Error last = Error::New("discord ipc: no endpoint");
  for (int i = 0; i < 10; ++i) {
    // A hung pipe costs up to a reply limit; the runner's end must not wait for the other nine.
    if (Error e = ctx.err()) return e;
    auto pipe = open(i);
    if (!pipe.ok()) {
      last = pipe.error();
      continue;
    }
    auto conn = std::make_unique<IpcConn>(std::move(*pipe));
    if (Error e = conn->handshake(appId)) {
      conn->Close();
      last = e;
      continue;
    }
    return conn;
  }
  return last;
}

}  // namespace klmr::presence
