#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/posix/internal.h"
#include "platform/shell.h"

namespace klmr::platform {

InstanceAcquire acquireInstance() {
  auto dir = posix::runtimeDir();
  if (!dir.ok()) {
    // Started all the same, like a lock that cannot be made, but the user is told why a second
    // launcher will not find this one.
    nativeMessageBox("Kalmiro", dir.error().message() + "; running without the single-instance lock "
                     "(set XDG_RUNTIME_DIR, or remove that folder)", kBoxWarning);
    return {0, true};
  }
  const int fd = ::open((*dir + "/launcher.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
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
  if (!page.empty() && fileExists(page)) (void)openURL(posix::fileURL(page));
}

void announceInstance(const std::string& pageURL) { (void)posix::writeForwardPage(pageURL); }

}  // namespace klmr::platform
