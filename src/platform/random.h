// The system's cryptographic random source.
#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"

namespace klmr::platform {

Result<std::string> randomBytes(std::size_t count);

}  // namespace klmr::platform
