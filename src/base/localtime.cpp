#include "base/localtime.h"

namespace klmr {

std::tm localParts(std::time_t t) {
  std::tm parts{};
#ifdef _WIN32
  localtime_s(&parts, &t);
#else
  localtime_r(&t, &parts);
#endif
  return parts;
}

}  // namespace klmr
