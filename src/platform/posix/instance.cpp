#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/posix/internal.h"
#include "platform/shell.h"

namespace klmr::platform {

namespace {
std::string lockPath() { return posix::runtimeDir() + "/launcher.lock"; }
}  // namespace

InstanceAcquire acquireInstance() {
  const int fd = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return {0, true};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return {0, !held};
  }
  return {static_cast<InstanceHandle>(fd) + 1, true};
}

void closeInstance(InstanceHandle handle) {
  if (handle == 0) return;
  ::close(static_cast<int>(handle - 1));
}

// The running launcher's forwarding page sits in the runtime folder (see writeForwardPage).
void focusExisting() {
  const std::string page = posix::forwardPagePath();
  if (fileExists(page)) (void)openURL(posix::fileURL(page));
}

void announceInstance(const std::string& pageURL) { (void)posix::writeForwardPage(pageURL); }

}  // namespace klmr::platform
