// Sets an environment variable for the length of a scope.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace klmr::test {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set(value);
  }
  ~ScopedEnv() {
    if (old_) {
      set(*old_);
    } else {
      unset();
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
#ifdef _WIN32
  void set(const std::string& v) { _putenv_s(name_.c_str(), v.c_str()); }
  void unset() { _putenv_s(name_.c_str(), ""); }
#else
  void set(const std::string& v) { setenv(name_.c_str(), v.c_str(), 1); }
  void unset() { unsetenv(name_.c_str()); }
#endif
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace klmr::test
