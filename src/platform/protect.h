// Protection of stored secrets for the current user. Windows: DPAPI (CryptProtectData) with the
// product's entropy text. Linux: an AEAD with a per-user key kept outside the data folder, the entropy
// text as associated data. Either way protected bytes only open for the same user on the same machine.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace klmr::platform {

Result<std::string> Protect(std::string_view plain);
Result<std::string> Unprotect(std::string_view sealed);

}  // namespace klmr::platform
