// Frames read from Discord's IPC pipe, and the replies they carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "presence/frame.h"

using namespace klmr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t pos = 0;
  const presence::ReadExact read = [&](char* buf, std::size_t n) -> Error {
    if (n > size - pos) return Error::New("end of stream");
    if (n) std::memcpy(buf, data + pos, n);
    pos += n;
    return Error();
  };
  // Several frames back to back, as a stream would bring them.
  for (int i = 0; i < 4; ++i) {
    auto frame = presence::readFrame(read);
    if (!frame.ok()) break;
    if (frame->payload.size() > presence::kMaxPayload) std::abort();
    (void)presence::checkReply(frame->payload);
  }
  // The reply check alone, on arbitrary text.
  (void)presence::checkReply(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
