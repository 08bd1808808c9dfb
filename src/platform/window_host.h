// The launcher window that shows the page. Windows: a WebView2 page in a top-level window of class
// "webview", or (browser mode) no window at all: the page opens in the user's browser and `run` is a
// message loop without a window. Linux: always the browser, and `run` is a plain dispatch loop that
// ends on `end` or on SIGINT/SIGTERM.
//
// Thread-safety: `dispatch` and `end` may be called from any thread; everything else on the thread that
// created the window.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace klmr::platform {

struct WindowOptions {
  bool debug = false;        // context menu and developer tools
  std::string dataFolder;    // the page's browser data
  std::string title;
  int width = 0;             // initial outer size
  int height = 0;
  // Where links the page opens in a new window go (the user's browser); never a second window.
  std::function<void(const std::string& url)> openExternal;
  // Linux: told after how to open the page by hand, when no browser could open it.
  std::string openHint;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void* nativeHandle() = 0;
  virtual void setMinSize(int width, int height) = 0;
  virtual void navigate(const std::string& url) = 0;
  // Runs the message loop until `end` or until the window is destroyed.
  virtual void run() = 0;
  virtual void dispatch(std::function<void()> action) = 0;
  virtual void end() = 0;
  virtual void destroy() = 0;
  // The page is in the user's browser: no window to place, and the page offers its own way to quit.
  virtual bool inBrowser() const { return false; }
};

// Whether a navigation to `target` stays on the page's own origin (scheme, host and port of `pageURL`).
bool staysOnPage(const std::string& pageURL, const std::string& target);

// Whether the page engine is installed (Windows: the WebView2 runtime).
bool webview2Installed();

// What shows the page, for a support report: "WebView2 <version>" on Windows ("" when the runtime is
// missing); on Linux the browser that opens it.
std::string pageEngineVersion();

// Null when no window could be created.
std::unique_ptr<WindowHost> createWindow(const WindowOptions& options);
// The page in the user's browser, handed a private forwarding page (see forwardPage). Null when the
// host cannot be made. Linux: what createWindow makes.
std::unique_ptr<WindowHost> createBrowserWindow(const WindowOptions& options);

// Whether this Windows program runs under Wine (ntdll exports wine_get_version); false on Linux.
bool underWine();

// A small page that sends the browser on to `url`. The browser is handed this file rather than the
// address: the address carries the access key, and a process's arguments are readable by others.
std::string forwardPage(const std::string& url);

}  // namespace klmr::platform
