// Wall-clock time as the launcher stores and sends it: whole Unix seconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace klmr {

inline std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace klmr
