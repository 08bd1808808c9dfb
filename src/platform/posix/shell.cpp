#include "platform/shell.h"

#include "platform/env.h"
#include "platform/posix/internal.h"

namespace klmr::platform {

Error openURL(const std::string& url) {
  if (auto browser = getEnv("BROWSER"); browser && !browser->empty()) {
    return posix::spawnDetached({*browser, url});
  }
  return posix::spawnDetached({"xdg-open", url});
}

}  // namespace klmr::platform
