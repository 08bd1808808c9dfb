#include "platform/env.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/posix/internal.h"

namespace klmr::platform {

std::optional<std::string> getEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

Result<std::string> executablePath() {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return posix::pathError("readlink", "/proc/self/exe", errno);
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

Result<std::string> appDataRoot() {
  for (const char* name : {"APPDATA", "XDG_CONFIG_HOME"}) {
    if (auto v = getEnv(name); v && !v->empty()) return *v;
  }
  if (auto home = getEnv("HOME"); home && !home->empty()) return *home + "/.config";
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir) {
    return std::string(pw->pw_dir) + "/.config";
  }
  return Error::New("launcher: no application-data folder");
}

std::vector<std::string> commandLineArgs(int argc, char** argv) {
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
  return out;
}

std::string osVersion() {
  struct utsname u {};
  if (::uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

}  // namespace klmr::platform
