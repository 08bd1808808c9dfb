// SHA-256 of a file, read as a stream. Linux: OpenSSL. Windows: BCrypt.
#pragma once

#include <string>

#include "base/result.h"

namespace klmr::platform {

// The 32 raw bytes of the digest; fails when the file cannot be read.
Result<std::string> fileSHA256(const std::string& path);

}  // namespace klmr::platform
