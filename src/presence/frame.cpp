#include "presence/frame.h"

#include <array>

namespace klmr::presence {

const Error errRequestRejected = Error::New("discord ipc: request rejected");

namespace {

void putLE(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::uint32_t getLE(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

Result<std::string> encodeFrame(std::int32_t opcode, const Json& payload) {
  std::string json;
  try {
    json = payload.dump();
  } catch (const std::exception& e) {
    return Error::New(std::string("discord ipc: ") + e.what());
  }
  if (json.size() > kMaxPayload) return Error::New("discord ipc: payload too long");
  std::string out;
  out.reserve(8 + json.size());
  putLE(out, static_cast<std::uint32_t>(opcode));
  putLE(out, static_cast<std::uint32_t>(json.size()));
  out += json;
  return out;
}

Result<Frame> readFrame(const ReadExact& read) {
  std::array<unsigned char, 8> head{};
  if (Error e = read(reinterpret_cast<char*>(head.data()), head.size())) return e;
  const std::uint32_t length = getLE(head.data() + 4);
  if (length > kMaxPayload) {
    return Error::New("discord ipc: bad frame length " + std::to_string(static_cast<std::int32_t>(length)));
  }
  Frame f;
  f.opcode = static_cast<std::int32_t>(getLE(head.data()));
  f.payload.resize(length);
  if (length > 0) {
    if (Error e = read(f.payload.data(), length)) return e;
  }
  return f;
}

Error checkReply(std::string_view payload) {
  auto reply = decodeDocument(payload);
  if (!reply.ok()) return reply.error();
  if (!reply->is_object()) return Error::New("discord ipc: reply is not an object");
  std::string evt;
  if (Error e = FieldReader(*reply, "ipcReply").get("evt", evt).error()) return e;
  if (evt != "ERROR") return {};
  const auto data = reply->find("data");
  return Error::Wrap(errRequestRejected, data == reply->end() ? "null" : data->dump());
}

}  // namespace klmr::presence
