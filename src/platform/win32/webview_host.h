// The WebView2 window host behind createWindow, open to tests: they pass their own environment factory
// in place of the loader's CreateCoreWebView2EnvironmentWithOptions.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <memory>

#include "platform/window_host.h"

namespace klmr::platform::win32 {

using CreateEnvironmentFn = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browserFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);

// Creates the window, then its WebView2 environment and controller, pumping messages until both are
// there. Null when the window, the environment or the controller cannot be made.
std::unique_ptr<WindowHost> createWebViewWindow(const WindowOptions& options,
                                                CreateEnvironmentFn createEnvironment);

}  // namespace klmr::platform::win32
