// Base64 in the standard padded alphabet and the URL-safe unpadded one (RFC 4648).
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace klmr {

std::string base64Encode(std::string_view bytes);
// Standard alphabet with "=" padding; anything else (wrong length, stray characters) is an error.
Result<std::string> base64Decode(std::string_view text);
// URL-safe alphabet ("-" and "_") without padding.
Result<std::string> base64URLDecode(std::string_view text);

}  // namespace klmr
