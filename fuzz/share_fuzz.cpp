// Share links as pasted by a user or passed on the command line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/share.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = klmr::ParseShare(text);
  if (parsed.ok()) {
    // A parsed code is bounded and carries the username it was read from.
    if (parsed->code.empty() || parsed->code.size() > klmr::kMaxShareCode) std::abort();
    // Parsing what was parsed gives the same code back.
    auto again = klmr::ParseShare(parsed->code);
    if (!again.ok() || again->code != parsed->code || again->username != parsed->username) std::abort();
  }
  return 0;
}
