#include "platform/window_host.h"

#include <windows.h>

#include <WebView2.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <type_traits>

#include "platform/env.h"
#include "platform/win32/com_ref.h"
#include "platform/win32/internal.h"
#include "platform/win32/webview_host.h"

namespace klmr::platform {

namespace win32 {

namespace {

constexpr wchar_t kClassName[] = L"webview";
constexpr UINT kDispatchMessage = WM_APP + 1;
constexpr UINT kEndMessage = WM_APP + 2;

// A COM callback object around a function: the completion handlers and event handlers WebView2 calls.
// COM interfaces have no virtual destructor by design; this final class only ever deletes itself.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class Iface, class... Args>
class Callback final : public Iface {
 public:
  Callback(const IID& iid, std::function<HRESULT(Args...)> fn) : iid_(iid), fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<Iface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  std::atomic<ULONG> refs_{1};
  const IID& iid_;
  std::function<HRESULT(Args...)> fn_;
};
#pragma GCC diagnostic pop

template <class Iface, class... Args>
ComRef<Iface> callback(const IID& iid, std::type_identity_t<std::function<HRESULT(Args...)>> fn) {
  return ComRef<Iface>::adopt(new Callback<Iface, Args...>(iid, std::move(fn)));
}

// A text WebView2 allocated for us.
std::string takeText(LPWSTR text) {
  if (text == nullptr) return {};
  std::string out = toUTF8(text);
  ::CoTaskMemFree(text);
  return out;
}

class WebViewHost final : public WindowHost {
 public:
  explicit WebViewHost(const WindowOptions& options) : options_(options) {}

  ~WebViewHost() override {
    // Destroyed here without ending a message loop: no loop of ours runs any more.
    quietDestroy_ = true;
    if (wnd_ != nullptr && ::IsWindow(wnd_)) ::DestroyWindow(wnd_);
    releasePage();
    if (comStarted_) ::CoUninitialize();
  }

  bool open(CreateEnvironmentFn createEnvironment);

  void* nativeHandle() override { return wnd_; }

  void setMinSize(int width, int height) override {
    minSize_ = {width, height};
    // The frame already allows resizing; a window smaller than the new minimum grows to it.
    RECT r{};
    if (::GetWindowRect(wnd_, &r) && (r.right - r.left < width || r.bottom - r.top < height)) {
      ::SetWindowPos(wnd_, nullptr, 0, 0, std::max<int>(r.right - r.left, width),
                     std::max<int>(r.bottom - r.top, height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }

  void navigate(const std::string& url) override {
    page_ = url;
    if (!::IsWindowVisible(wnd_)) ::ShowWindow(wnd_, SW_SHOW);
    if (webview_) webview_->Navigate(toWide(url).c_str());
  }

  void run() override {
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }

  void dispatch(std::function<void()> action) override {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(action));
    }
    ::PostMessageW(wnd_, kDispatchMessage, 0, 0);
  }

  // A destroyed window has ended its loop already: then there is nothing to end.
  void end() override { ::PostMessageW(wnd_, kEndMessage, 0, 0); }

  void destroy() override { ::PostMessageW(wnd_, WM_CLOSE, 0, 0); }

 private:
  static LRESULT CALLBACK windowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);

  HRESULT environmentCreated(HRESULT hr, ICoreWebView2Environment* env);
  HRESULT controllerCreated(HRESULT hr, ICoreWebView2Controller* controller);
  HRESULT newWindowRequested(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT navigationStarting(ICoreWebView2NavigationStartingEventArgs* args);
  void fitPage();
  void runQueued();
  void releasePage();

  const WindowOptions options_;
  HWND wnd_ = nullptr;
  bool quietDestroy_ = false;
  bool comStarted_ = false;
  POINT minSize_{0, 0};
  std::string page_;  // the address the page was opened at; navigation stays on its origin

  enum class Setup { pending, ready, failed } setup_ = Setup::pending;
  ComRef<ICoreWebView2Environment> env_;
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> webview_;
  EventRegistrationToken newWindowToken_{};
  EventRegistrationToken navigationToken_{};

  std::mutex mu_;
  std::deque<std::function<void()>> queue_;  // mu_
};

bool registerClass(HINSTANCE inst, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.lpszClassName = kClassName;
  wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hIcon =
      static_cast<HICON>(::LoadImageW(inst, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                      ::GetSystemMetrics(SM_CYICON), 0));
  wc.hIconSm =
      static_cast<HICON>(::LoadImageW(inst, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                      ::GetSystemMetrics(SM_CYSMICON), 0));
  return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool WebViewHost::open(CreateEnvironmentFn createEnvironment) {
  const HRESULT co = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  comStarted_ = SUCCEEDED(co);
  if (FAILED(co) && co != RPC_E_CHANGED_MODE) return false;

  const HINSTANCE inst = ::GetModuleHandleW(nullptr);
  if (!registerClass(inst, &WebViewHost::windowProc)) return false;
  const int x = (::GetSystemMetrics(SM_CXSCREEN) - options_.width) / 2;
  const int y = (::GetSystemMetrics(SM_CYSCREEN) - options_.height) / 2;
  // Created hidden: the launcher places it first, and placing it shows it.
  wnd_ = ::CreateWindowExW(0, kClassName, toWide(options_.title).c_str(), WS_OVERLAPPEDWINDOW, x, y,
                           options_.width, options_.height, nullptr, nullptr, inst, this);
  if (wnd_ == nullptr) return false;

  auto done = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                       ICoreWebView2Environment*>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [this](HRESULT hr, ICoreWebView2Environment* env) { return environmentCreated(hr, env); });
  const std::wstring dataFolder = toWide(options_.dataFolder);
  if (FAILED(createEnvironment(nullptr, dataFolder.c_str(), nullptr, done.get()))) return false;
  done.reset();

  // The environment and the controller arrive through the message loop.
  MSG msg;
  while (setup_ == Setup::pending) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) ::PostQuitMessage(static_cast<int>(msg.wParam));  // for the caller's own loop
      return false;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return setup_ == Setup::ready;
}

HRESULT WebViewHost::environmentCreated(HRESULT hr, ICoreWebView2Environment* env) {
  if (setup_ != Setup::pending) return S_OK;
  if (FAILED(hr) || env == nullptr || !::IsWindow(wnd_)) {
    setup_ = Setup::failed;
    return S_OK;
  }
  env_ = ComRef<ICoreWebView2Environment>::share(env);
  auto done =
      callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
          IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
          [this](HRESULT result, ICoreWebView2Controller* controller) {
            return controllerCreated(result, controller);
          });
  if (FAILED(env->CreateCoreWebView2Controller(wnd_, done.get()))) setup_ = Setup::failed;
  return S_OK;
}

HRESULT WebViewHost::controllerCreated(HRESULT hr, ICoreWebView2Controller* controller) {
  if (setup_ != Setup::pending) return S_OK;
  if (FAILED(hr) || controller == nullptr || !::IsWindow(wnd_)) {
    setup_ = Setup::failed;
    return S_OK;
  }
  controller_ = ComRef<ICoreWebView2Controller>::share(controller);
  if (FAILED(controller->get_CoreWebView2(webview_.put())) || !webview_) {
    setup_ = Setup::failed;
    return S_OK;
  }
  ComRef<ICoreWebView2Settings> settings;
  if (SUCCEEDED(webview_->get_Settings(settings.put())) && settings) {
    settings->put_AreDefaultContextMenusEnabled(options_.debug ? TRUE : FALSE);
    settings->put_AreDevToolsEnabled(options_.debug ? TRUE : FALSE);
  }
  auto newWindow = callback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                            ICoreWebView2NewWindowRequestedEventArgs*>(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return newWindowRequested(args);
      });
  auto navigation = callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                             ICoreWebView2NavigationStartingEventArgs*>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return navigationStarting(args);
      });
  // Without these two guards the page could open windows or leave the launcher: no page then.
  if (FAILED(webview_->add_NewWindowRequested(newWindow.get(), &newWindowToken_)) ||
      FAILED(webview_->add_NavigationStarting(navigation.get(), &navigationToken_))) {
    setup_ = Setup::failed;
    return S_OK;
  }
  controller_->put_IsVisible(TRUE);
  fitPage();
  setup_ = Setup::ready;
  return S_OK;
}

HRESULT WebViewHost::newWindowRequested(ICoreWebView2NewWindowRequestedEventArgs* args) {
  LPWSTR uri = nullptr;
  const HRESULT hr = args->get_Uri(&uri);
  const std::string url = takeText(uri);
  args->put_Handled(TRUE);  // handled without a new window: the page's window.open gets null
  if (SUCCEEDED(hr) && options_.openExternal) options_.openExternal(url);
  return S_OK;
}

HRESULT WebViewHost::navigationStarting(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  const HRESULT hr = args->get_Uri(&uri);
  const std::string url = takeText(uri);
  if (FAILED(hr) || !staysOnPage(page_, url)) args->put_Cancel(TRUE);
  return S_OK;
}

void WebViewHost::fitPage() {
  if (!controller_) return;
  RECT r{};
  ::GetClientRect(wnd_, &r);
  controller_->put_Bounds(r);
}

void WebViewHost::runQueued() {
  for (;;) {
    std::function<void()> action;
    {
      std::lock_guard lock(mu_);
      if (queue_.empty()) return;
      action = std::move(queue_.front());
      queue_.pop_front();
    }
    action();
  }
}

void WebViewHost::releasePage() {
  if (webview_) {
    webview_->remove_NewWindowRequested(newWindowToken_);
    webview_->remove_NavigationStarting(navigationToken_);
  }
  webview_.reset();
  if (controller_) controller_->Close();
  controller_.reset();
  env_.reset();
}

LRESULT CALLBACK WebViewHost::windowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    ::SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* host = reinterpret_cast<WebViewHost*>(::GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (host == nullptr) return ::DefWindowProcW(wnd, msg, wp, lp);
  return host->handle(wnd, msg, wp, lp);
}

// `wnd` rather than wnd_: messages arrive during CreateWindowExW, before wnd_ is set.
LRESULT WebViewHost::handle(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      fitPage();
      break;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      if (minSize_.x > 0) info->ptMinTrackSize = minSize_;
      return 0;
    }
    case WM_ACTIVATE:
      // Keep-focus: the page, not the frame, gets the keyboard whenever the window is activated.
      if (LOWORD(wp) != WA_INACTIVE && controller_) {
        controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        return 0;
      }
      break;
    case WM_CLOSE:
      ::DestroyWindow(wnd);
      return 0;
    case WM_DESTROY:
      releasePage();
      if (!quietDestroy_) ::PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      ::SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
      break;
    case kDispatchMessage:
      runQueued();
      return 0;
    case kEndMessage:
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(wnd, msg, wp, lp);
}

// WebView2Loader.dll from the launcher's own folder (never from the search path).
HMODULE loader() {
  static const HMODULE module = [] {
    auto exe = executablePath();
    if (!exe.ok()) return HMODULE{};
    const auto slash = exe->find_last_of("\\/");
    const std::string dir = slash == std::string::npos ? std::string(".") : exe->substr(0, slash);
    auto path = widePath(dir + "\\WebView2Loader.dll");
    return path ? ::LoadLibraryExW(path->c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH) : HMODULE{};
  }();
  return module;
}

template <class Fn>
Fn loaderEntry(const char* name) {
  const HMODULE m = loader();
  return m == nullptr ? nullptr : reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(m, name)));
}

}  // namespace

std::unique_ptr<WindowHost> createWebViewWindow(const WindowOptions& options,
                                                CreateEnvironmentFn createEnvironment) {
  if (createEnvironment == nullptr) return nullptr;
  auto host = std::make_unique<WebViewHost>(options);
  if (!host->open(createEnvironment)) return nullptr;
  return host;
}

}  // namespace win32

bool webview2Installed() { return !pageEngineVersion().empty(); }

std::string pageEngineVersion() {
  using VersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  const auto version = win32::loaderEntry<VersionFn>("GetAvailableCoreWebView2BrowserVersionString");
  if (version == nullptr) return {};
  LPWSTR text = nullptr;
  if (FAILED(version(nullptr, &text))) return {};
  const std::string v = win32::takeText(text);
  return v.empty() ? std::string() : "WebView2 " + v;
}

std::unique_ptr<WindowHost> createWindow(const WindowOptions& options) {
  return win32::createWebViewWindow(
      options, win32::loaderEntry<win32::CreateEnvironmentFn>("CreateCoreWebView2EnvironmentWithOptions"));
}

}  // namespace klmr::platform
