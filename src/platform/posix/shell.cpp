#include "platform/shell.h"

#include "platform/posix/internal.h"

namespace klmr::platform {

Error openURL(const std::string& url) { return posix::spawnDetached(posix::browserCommand(url)); }

}  // namespace klmr::platform
