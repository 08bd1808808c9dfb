#include "platform/window_host.h"

namespace klmr::platform {

// The WebView2 window host is not built yet. Until it is, the launcher takes its no-WebView path:
// the runtime counts as missing and no window can be made.

bool webview2Installed() {
  return false;
}

std::unique_ptr<WindowHost> createWindow(const WindowOptions&) {
  return nullptr;
}

}  // namespace klmr::platform
