#include "platform/posix/internal.h"

#include "platform/files.h"
#include "platform/window_host.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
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

namespace {

// Starts argv[0] (looked up in PATH) with the launcher's environment.
Error spawn(const std::vector<std::string>& argv, pid_t& pid) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  return rc != 0 ? pathError("exec", argv[0], rc) : Error{};
}

}  // namespace

Error spawnDetached(const std::vector<std::string>& argv) {
  pid_t pid = 0;
  if (Error e = spawn(argv, pid)) return e;
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

Error spawnWatched(const std::vector<std::string>& argv, std::chrono::milliseconds wait) {
  pid_t pid = 0;
  if (Error e = spawn(argv, pid)) return e;
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
      if (WIFEXITED(status)) return Error::New(argv[0] + " exited with status " + std::to_string(WEXITSTATUS(status)));
      return Error::New(argv[0] + " ended by signal " + std::to_string(WTERMSIG(status)));
    }
    if (got < 0 && errno != EINTR) return {};  // not ours to wait for after all
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

std::vector<std::string> browserCommand(const std::string& target) {
  const char* browser = std::getenv("BROWSER");
  if (browser != nullptr && *browser != '\0') return {browser, target};
  return {"xdg-open", target};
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


std::string forwardPagePath() {
  auto dir = runtimeDir();
  return dir.ok() ? *dir + "/page.html" : std::string();
}

std::string fileURL(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Result<std::string> writeForwardPage(const std::string& url) {
  const std::string path = forwardPagePath();
  if (path.empty()) return runtimeDir().error();
  if (Error err = writeFileAtomic(path, forwardPage(url))) return err;
  return fileURL(path);
}

}  // namespace klmr::platform::posix
