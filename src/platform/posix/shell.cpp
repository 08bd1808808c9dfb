#include "platform/shell.h"

#include "platform/posix/internal.h"

namespace klmr::platform {

Error openURL(const std::string& url) { return posix::spawnDetached(posix::browserCommand(url)); }

Error openFolder(const std::string& folder) {
  return posix::spawnDetached({"xdg-open", folder});
}

}  // namespace klmr::platform
