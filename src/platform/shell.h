// Opening a web address in the user's browser. Windows: ShellExecuteW "open". Linux: "$BROWSER" when
// set, else xdg-open. The address is one argument to the browser, never seen by a shell.
#pragma once

#include <string>

#include "base/error.h"

namespace klmr::platform {

Error openURL(const std::string& url);
// Shows a folder in the system's file browser (Windows: Explorer; Linux: xdg-open).
Error openFolder(const std::string& folder);

}  // namespace klmr::platform
