#include "platform/posix/internal.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace klmr::platform::posix {

Error pathError(std::string_view op, std::string_view path, int errnum) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += std::strerror(errnum);
  return Error::New(std::move(text));
}

Error spawnDetached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) return pathError("exec", argv[0], rc);
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

namespace {

// Creates `dir` for the owner only when missing, then checks the folder itself, not what a link there
// would lead to: a directory of this user that nobody else may enter.
Error privateFolder(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return pathError("mkdir", dir, errno);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return pathError("lstat", dir, errno);
  if (!S_ISDIR(st.st_mode)) return Error::New("runtime folder " + dir + " is not a directory (a link?)");
  if (st.st_uid != ::getuid()) {
    return Error::New("runtime folder " + dir + " belongs to user " + std::to_string(st.st_uid) + ", not to this one");
  }
  if ((st.st_mode & 077) != 0) return Error::New("runtime folder " + dir + " is open to other users");
  return {};
}

}  // namespace

Result<std::string> runtimeDir() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') {
    base = xdg;  // the session's own private folder
  } else {
    const char* tmp = std::getenv("TMPDIR");
    base = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kalmirova-" + std::to_string(::getuid());
    if (Error e = privateFolder(base)) return e;
  }
  std::string dir = base + "/kalmirova";
  if (Error e = privateFolder(dir)) return e;
  return dir;
}

}  // namespace klmr::platform::posix
