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

namespace {

// Empty when the runtime folder is not private: then neither the lock nor the address is used.
std::string inRuntimeDir(const char* name) {
  auto dir = posix::runtimeDir();
  return dir.ok() ? *dir + "/" + name : std::string();
}

}  // namespace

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

void focusExisting() {
  const std::string path = inRuntimeDir("launcher.address");
  if (path.empty()) return;
  auto address = readFile(path);
  if (!address.ok() || address->empty()) return;
  (void)openURL(*address);
}

void announceInstance(const std::string& pageURL) {
  const std::string path = inRuntimeDir("launcher.address");
  if (!path.empty()) (void)writeFileAtomic(path, pageURL);
}

}  // namespace klmr::platform
