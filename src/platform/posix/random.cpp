#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace klmr::platform {

Result<std::string> randomBytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t n = ::getrandom(out.data() + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::New(std::string("getrandom: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace klmr::platform
