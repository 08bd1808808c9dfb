// The browser mode's forwarding page on Windows: "%LOCALAPPDATA%\Kalmirova\page\page.html", in a
// folder whose access list names this user alone (no inherited entries), so that no other account can
// read the access key in it. Open to tests and to harnesses that drive the launcher in a browser.
#pragma once

#include <string>

#include "base/result.h"

namespace klmr::platform::win32 {

// The page's folder, created when missing; its access list is set to this user only at every call.
// An error when there is no local application-data folder or the folder is a link.
Result<std::string> forwardPageFolder();

// Writes the page forwarding to `url` and returns its path.
Result<std::string> writeForwardPage(const std::string& url);

// Removes the page when it still holds `content`: a launcher started meanwhile may have written its own.
void removeForwardPage(const std::string& content);

// Opens the page file in the default browser (the browser registered for "http" when no program is
// registered for ".html" files).
Error openPage(const std::string& path);

}  // namespace klmr::platform::win32
