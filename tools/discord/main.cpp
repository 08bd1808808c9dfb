// A stand-in for the Discord desktop client, for tests. It listens on the first free IPC endpoint,
// answers the handshake with READY and each command with its own reply, and appends every frame it
// receives to a record file as one line: the opcode, a blank and the payload.
//
// Environment (the launcher's process layer passes one argument, so options come this way):
//   KLMR_FAKE_DISCORD_RECORD       record file (needed)
//   KLMR_FAKE_DISCORD_READY        written with the endpoint's index once it listens
//   KLMR_FAKE_DISCORD_SLOW_MS      waits this long before every answer
//   KLMR_FAKE_DISCORD_CLOSE_AFTER  ends each connection at its N-th frame, without answering it
//   KLMR_FAKE_DISCORD_MALFORMED    answers the handshake with a frame announcing 1,048,577 bytes
//                                  ("long"), a payload that is not JSON ("json"), or an unknown
//                                  opcode ("opcode")
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "endpoint.h"

namespace {

struct Options {
  std::string record;
  std::string ready;
  int slowMs = 0;
  int closeAfter = 0;
  std::string malformed;
};

std::string frame(std::uint32_t opcode, const std::string& payload, std::uint32_t length) {
  std::string out;
  for (std::uint32_t v : {opcode, length}) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  }
  return out + payload;
}

std::string frame(std::uint32_t opcode, const std::string& payload) {
  return frame(opcode, payload, static_cast<std::uint32_t>(payload.size()));
}

std::uint32_t le(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }

std::string answer(std::uint32_t opcode, const std::string& payload, const Options& o) {
  if (opcode == 0) {
    if (o.malformed == "long") return frame(1, "", 1048577);
    if (o.malformed == "json") return frame(1, "{\"evt\":");
    if (o.malformed == "opcode") return frame(7, "{}");
    return frame(1, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1,"user":{"id":"1","username":"standin"}}})");
  }
  nlohmann::json reply = {{"cmd", "SET_ACTIVITY"}, {"evt", nullptr}, {"data", nlohmann::json::object()}};
  const auto request = nlohmann::json::parse(payload, nullptr, false);
  if (request.is_object()) {
    if (request.contains("cmd")) reply["cmd"] = request["cmd"];
    if (request.contains("nonce")) reply["nonce"] = request["nonce"];
  }
  return frame(1, reply.dump());
}

void serve(standin::Client& client, const Options& o) {
  for (int n = 1;; ++n) {
    unsigned char head[8];
    if (!client.readExact(reinterpret_cast<char*>(head), sizeof head)) return;
    const std::uint32_t opcode = le(head);
    const std::uint32_t length = le(head + 4);
    if (length > (1u << 20)) return;
    std::string payload(length, '\0');
    if (length > 0 && !client.readExact(payload.data(), length)) return;
    {
      std::ofstream rec(o.record, std::ios::app | std::ios::binary);
      rec << opcode << ' ' << payload << '\n';
    }
    if (opcode == 2) return;  // the client leaves
    if (o.closeAfter > 0 && n >= o.closeAfter) return;
    if (o.slowMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(o.slowMs));
    if (!client.write(answer(opcode, payload, o))) return;
  }
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

int number(const char* name) {
  const std::string v = env(name);
  return v.empty() ? 0 : std::atoi(v.c_str());
}

}  // namespace

int main() {
  Options o;
  o.record = env("KLMR_FAKE_DISCORD_RECORD");
  o.ready = env("KLMR_FAKE_DISCORD_READY");
  o.slowMs = number("KLMR_FAKE_DISCORD_SLOW_MS");
  o.closeAfter = number("KLMR_FAKE_DISCORD_CLOSE_AFTER");
  o.malformed = env("KLMR_FAKE_DISCORD_MALFORMED");
  if (o.record.empty()) {
    std::fprintf(stderr, "discord_standin: KLMR_FAKE_DISCORD_RECORD is needed\n");
    return 2;
  }
  auto endpoint = standin::listenFirstFree();
  if (!endpoint) {
    std::fprintf(stderr, "discord_standin: no free endpoint\n");
    return 1;
  }
  if (!o.ready.empty()) std::ofstream(o.ready) << endpoint->index() << '\n';
  for (;;) {
    auto client = endpoint->accept();
    if (!client) return 1;
    serve(*client, o);
  }
}
