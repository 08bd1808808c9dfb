// Makes the system hand "klmr:" links to this launcher. Windows: the registry under HKEY_CURRENT_USER.
// Linux: a desktop entry for "x-scheme-handler/klmr" in the user's applications folder.
// Written at every start; a failure is returned and the caller ignores it.
#pragma once

#include <string>

#include "base/error.h"

namespace klmr::platform {

Error registerScheme(const std::string& exePath);

}  // namespace klmr::platform
