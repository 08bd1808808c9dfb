// ECDSA P-256 signatures over a SHA-256 digest, checked by the system's own library, so nothing
// ships beside the executable for it. Linux: OpenSSL. Windows: BCrypt.
#pragma once

#include <string_view>

#include "base/result.h"

namespace klmr::platform {

// Whether `signature` (64 bytes: r then s, big-endian, the IEEE P1363 layout) is the signature of the
// 32-byte SHA-256 `digest` by the public key `point` (65 bytes: 0x04, X, Y). False when it does not
// verify; an error when the sizes are wrong, the key is not a point of the curve or the library fails.
Result<bool> verifyP256(std::string_view digest, std::string_view point, std::string_view signature);

}  // namespace klmr::platform
