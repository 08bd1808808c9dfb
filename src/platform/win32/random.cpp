#include "platform/random.h"

#include <windows.h>
// after windows.h, which it needs
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>

namespace klmr::platform {

Result<std::string> randomBytes(std::size_t count) {
  std::string out(count, '\0');
  auto* p = reinterpret_cast<PUCHAR>(out.data());
  // One call takes at most a ULONG of bytes.
  for (std::size_t filled = 0; filled < count;) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(count - filled, 1u << 30));
    const NTSTATUS status = ::BCryptGenRandom(nullptr, p + filled, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      char text[64];
      std::snprintf(text, sizeof text, "BCryptGenRandom: status 0x%08lX", static_cast<unsigned long>(status));
      return Error::New(text);
    }
    filled += chunk;
  }
  return out;
}

}  // namespace klmr::platform
