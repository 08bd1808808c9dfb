// Waiting for what other processes do, and reading the lines they append to a file.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace klmr::test {

// Polls `done` every 10 ms for up to ten seconds.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The complete lines of a file; none when it cannot be read.
inline std::vector<std::string> linesOf(const std::string& path) {
  std::vector<std::string> out;
  auto text = platform::readFile(path);
  if (!text.ok()) return out;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text->find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text->substr(start, nl - start));
  }
  return out;
}

}  // namespace klmr::test
