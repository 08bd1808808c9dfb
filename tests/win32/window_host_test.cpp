// The WebView2 window host against fakes of the SDK's interfaces, injected in place of the loader's
// environment factory, on a real window and message loop.
#include <windows.h>

#include <WebView2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/internal.h"
#include "platform/win32/webview_host.h"
#include "platform/window_host.h"
#include "webview2_stubs.h"

namespace klmr::test {
namespace {

namespace win32 = platform::win32;

// COM identity and reference counting for a fake; the test owns the object, so the count shows
// exactly the references the host still holds.
template <class Stub, class Iface>
class Counted : public Stub {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid())) {
      *out = static_cast<Iface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }

  long refs = 0;

 private:
  static const IID& iid();
};

template <>
const IID& Counted<ICoreWebView2EnvironmentStub, ICoreWebView2Environment>::iid() {
  return IID_ICoreWebView2Environment;
}
template <>
const IID& Counted<ICoreWebView2ControllerStub, ICoreWebView2Controller>::iid() {
  return IID_ICoreWebView2Controller;
}
template <>
const IID& Counted<ICoreWebView2Stub, ICoreWebView2>::iid() {
  return IID_ICoreWebView2;
}
template <>
const IID& Counted<ICoreWebView2SettingsStub, ICoreWebView2Settings>::iid() {
  return IID_ICoreWebView2Settings;
}
template <>
const IID&
Counted<ICoreWebView2NewWindowRequestedEventArgsStub, ICoreWebView2NewWindowRequestedEventArgs>::iid() {
  return IID_ICoreWebView2NewWindowRequestedEventArgs;
}
template <>
const IID&
Counted<ICoreWebView2NavigationStartingEventArgsStub, ICoreWebView2NavigationStartingEventArgs>::iid() {
  return IID_ICoreWebView2NavigationStartingEventArgs;
}

LPWSTR coText(const std::string& utf8) {
  const std::wstring w = win32::toWide(utf8);
  auto* p = static_cast<LPWSTR>(::CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
  return p;
}

struct FakeSettings : Counted<ICoreWebView2SettingsStub, ICoreWebView2Settings> {
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override {
    contextMenus = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override {
    devTools = v;
    return S_OK;
  }
  int contextMenus = -1;  // -1: never set
  int devTools = -1;
};

struct FakeWebView : Counted<ICoreWebView2Stub, ICoreWebView2> {
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    settings.AddRef();
    *out = &settings;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    navigated.push_back(win32::toUTF8(uri));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    h->AddRef();
    newWindow = h;
    token->value = 11;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
    if (token.value == 11 && newWindow != nullptr) {
      newWindow->Release();
      newWindow = nullptr;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventRegistrationToken* token) override {
    h->AddRef();
    navigation = h;
    token->value = 22;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
    if (token.value == 22 && navigation != nullptr) {
      navigation->Release();
      navigation = nullptr;
    }
    return S_OK;
  }

  FakeSettings settings;
  std::vector<std::string> navigated;
  ICoreWebView2NewWindowRequestedEventHandler* newWindow = nullptr;
  ICoreWebView2NavigationStartingEventHandler* navigation = nullptr;
};

struct FakeController : Counted<ICoreWebView2ControllerStub, ICoreWebView2Controller> {
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    webview.AddRef();
    *out = &webview;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    bounds = r;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL v) override {
    visible = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    ++focusMoves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    ++closed;
    return S_OK;
  }

  FakeWebView webview;
  RECT bounds{-1, -1, -1, -1};
  BOOL visible = FALSE;
  int focusMoves = 0;
  int closed = 0;
};

// What the fake runtime does, and what the host asked of it. One per test; the factory finds it here.
struct FakeRuntime;
FakeRuntime* runtime = nullptr;

struct FakeEnvironment : Counted<ICoreWebView2EnvironmentStub, ICoreWebView2Environment> {
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override;
};

struct FakeRuntime {
  FakeRuntime() { runtime = this; }
  ~FakeRuntime() { runtime = nullptr; }

  HRESULT factoryResult = S_OK;
  HRESULT environmentResult = S_OK;
  HRESULT controllerResult = S_OK;

  std::wstring userDataFolder;
  HWND parent = nullptr;
  FakeEnvironment environment;
  FakeController controller;
  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentDone = nullptr;
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* controllerDone = nullptr;
};

// Completions arrive later, through the message loop, as the real runtime's do.
void CALLBACK completeEnvironment(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  auto* done = std::exchange(runtime->environmentDone, nullptr);
  done->Invoke(runtime->environmentResult,
               SUCCEEDED(runtime->environmentResult) ? &runtime->environment : nullptr);
  done->Release();
}

void CALLBACK completeController(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  auto* done = std::exchange(runtime->controllerDone, nullptr);
  done->Invoke(runtime->controllerResult,
               SUCCEEDED(runtime->controllerResult) ? &runtime->controller : nullptr);
  done->Release();
}

HRESULT STDMETHODCALLTYPE FakeEnvironment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
  runtime->parent = parent;
  done->AddRef();
  runtime->controllerDone = done;
  ::SetTimer(nullptr, 0, 0, &completeController);
  return S_OK;
}

HRESULT STDAPICALLTYPE
fakeCreateEnvironment(PCWSTR, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions*,
                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  runtime->userDataFolder = userDataFolder != nullptr ? userDataFolder : L"";
  if (FAILED(runtime->factoryResult)) return runtime->factoryResult;
  done->AddRef();
  runtime->environmentDone = done;
  ::SetTimer(nullptr, 0, 0, &completeEnvironment);
  return S_OK;
}

class WindowHostTest : public ::testing::Test {
 protected:
  std::unique_ptr<platform::WindowHost> open(bool debug = false) {
    platform::WindowOptions options{debug,     "C:\\data\\Kalmirova\\WebView2",
                                    "Kalmirô", 1000,
                                    640,       [this](const std::string& url) { opened.push_back(url); },
                                    ""};
    return win32::createWebViewWindow(options, &fakeCreateEnvironment);
  }
  // Closes the window the way the user does and lets the loop end.
  static void closeAndRun(platform::WindowHost& host) {
    host.destroy();
    host.run();
  }
  void expectAllReleased() {
    EXPECT_EQ(rt.environment.refs, 0);
    EXPECT_EQ(rt.controller.refs, 0);
    EXPECT_EQ(rt.controller.webview.refs, 0);
    EXPECT_EQ(rt.controller.webview.settings.refs, 0);
    EXPECT_EQ(rt.controller.webview.newWindow, nullptr);
    EXPECT_EQ(rt.controller.webview.navigation, nullptr);
  }

  FakeRuntime rt;
  std::vector<std::string> opened;
};

TEST_F(WindowHostTest, OpensAWebviewWindowAndNavigates) {
  auto host = open();
  ASSERT_NE(host, nullptr);
  const HWND wnd = static_cast<HWND>(host->nativeHandle());
  wchar_t cls[64] = {};
  ::GetClassNameW(wnd, cls, 64);
  EXPECT_STREQ(cls, L"webview");
  wchar_t title[64] = {};
  ::GetWindowTextW(wnd, title, 64);
  EXPECT_EQ(win32::toUTF8(title), "Kalmirô");
  RECT r{};
  ::GetWindowRect(wnd, &r);
  EXPECT_EQ(r.right - r.left, 1000);
  EXPECT_EQ(r.bottom - r.top, 640);
  EXPECT_EQ(rt.userDataFolder, L"C:\\data\\Kalmirova\\WebView2");
  EXPECT_EQ(rt.parent, wnd);
  EXPECT_TRUE(rt.controller.visible);

  host->navigate("http://127.0.0.1:4312/#k=key&lang=vi");
  EXPECT_EQ(rt.controller.webview.navigated,
            std::vector<std::string>{"http://127.0.0.1:4312/#k=key&lang=vi"});
  EXPECT_TRUE(::IsWindowVisible(wnd));
  closeAndRun(*host);
  expectAllReleased();
}

TEST_F(WindowHostTest, DebugFlagAloneEnablesMenuAndTools) {
  for (const bool debug : {false, true}) {
    FakeSettings& settings = rt.controller.webview.settings;
    settings.contextMenus = settings.devTools = -1;
    auto host = open(debug);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(settings.contextMenus, debug ? TRUE : FALSE) << debug;
    EXPECT_EQ(settings.devTools, debug ? TRUE : FALSE) << debug;
    closeAndRun(*host);
  }
  expectAllReleased();
}

TEST_F(WindowHostTest, PageFollowsTheClientArea) {
  auto host = open();
  ASSERT_NE(host, nullptr);
  const HWND wnd = static_cast<HWND>(host->nativeHandle());
  for (const SIZE size : {SIZE{1200, 800}, SIZE{1016, 679}}) {
    ::SetWindowPos(wnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{};
    ::GetClientRect(wnd, &client);
    EXPECT_EQ(rt.controller.bounds.right - rt.controller.bounds.left, client.right - client.left);
    EXPECT_EQ(rt.controller.bounds.bottom - rt.controller.bounds.top, client.bottom - client.top);
    EXPECT_GT(client.right, 900);
  }
  closeAndRun(*host);
}

TEST_F(WindowHostTest, MinimumSizeHolds) {
  auto host = open();
  ASSERT_NE(host, nullptr);
  const HWND wnd = static_cast<HWND>(host->nativeHandle());
  host->setMinSize(976, 639);
  ::SetWindowPos(wnd, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  RECT r{};
  ::GetWindowRect(wnd, &r);
  EXPECT_EQ(r.right - r.left, 976);
  EXPECT_EQ(r.bottom - r.top, 639);
  closeAndRun(*host);
}

TEST_F(WindowHostTest, ActivationGivesThePageTheFocus) {
  auto host = open();
  ASSERT_NE(host, nullptr);
  const int before = rt.controller.focusMoves;
  ::SendMessageW(static_cast<HWND>(host->nativeHandle()), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(rt.controller.focusMoves, before + 1);
  ::SendMessageW(static_cast<HWND>(host->nativeHandle()), WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_EQ(rt.controller.focusMoves, before + 1);
  closeAndRun(*host);
}

struct FakeNewWindowArgs
    : Counted<ICoreWebView2NewWindowRequestedEventArgsStub, ICoreWebView2NewWindowRequestedEventArgs> {
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = coText(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL v) override {
    handled = v;
    return S_OK;
  }
  std::string uri;
  BOOL handled = FALSE;
};

TEST_F(WindowHostTest, NewWindowsGoToTheBrowser) {
  auto host = open();
  ASSERT_NE(host, nullptr);
  ASSERT_NE(rt.controller.webview.newWindow, nullptr);
  for (const char* uri : {"https://kalmiro.example.com/news/1", "http://127.0.0.1:4312/other"}) {
    FakeNewWindowArgs args;
    args.uri = uri;
    EXPECT_EQ(rt.controller.webview.newWindow->Invoke(&rt.controller.webview, &args), S_OK);
    EXPECT_TRUE(args.handled) << uri;
    EXPECT_EQ(args.refs, 0);
  }
  EXPECT_EQ(opened,
            (std::vector<std::string>{"https://kalmiro.example.com/news/1", "http://127.0.0.1:4312/other"}));
  closeAndRun(*host);
  expectAllReleased();
}

struct FakeNavigationArgs
    : Counted<ICoreWebView2NavigationStartingEventArgsStub, ICoreWebView2NavigationStartingEventArgs> {
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = coText(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL v) override {
    cancelled = v;
    return S_OK;
  }
  std::string uri;
  BOOL cancelled = FALSE;
};

TEST_F(WindowHostTest, PageCannotLeaveTheLauncher) {
  auto host = open();
  ASSERT_NE(host, nullptr);
  host->navigate("http://127.0.0.1:4312/#k=key&lang=vi");
  ASSERT_NE(rt.controller.webview.navigation, nullptr);
  const struct {
    const char* uri;
    bool cancelled;
  } cases[] = {
      {"http://127.0.0.1:4312/#k=key&lang=vi", false},
      {"http://127.0.0.1:4312/index.html", false},
      {"https://kalmiro.example.com/", true},
      {"http://127.0.0.1:9999/", true},
      {"file:///C:/Windows/win.ini", true},
  };
  for (const auto& c : cases) {
    FakeNavigationArgs args;
    args.uri = c.uri;
    rt.controller.webview.navigation->Invoke(&rt.controller.webview, &args);
    EXPECT_EQ(args.cancelled != FALSE, c.cancelled) << c.uri;
  }
  EXPECT_TRUE(opened.empty());
  closeAndRun(*host);
}

TEST_F(WindowHostTest, DispatchRunsOnTheLoopInOrderAndEndStopsIt) {
  auto host = open();
  ASSERT_NE(host, nullptr);
  const DWORD loopThread = ::GetCurrentThreadId();
  std::vector<int> order;
  std::vector<DWORD> threads;
  std::thread other([&] {
    for (int i = 0; i < 5; ++i) {
      host->dispatch([&, i] {
        order.push_back(i);
        threads.push_back(::GetCurrentThreadId());
      });
    }
    host->dispatch([&] { host->end(); });
  });
  host->run();  // returns through end(), the window still there
  other.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  for (DWORD t : threads) EXPECT_EQ(t, loopThread);
  EXPECT_TRUE(::IsWindow(static_cast<HWND>(host->nativeHandle())));
  EXPECT_EQ(rt.controller.closed, 0);
  host.reset();  // destroyed without a loop: still releases everything
  expectAllReleased();
  EXPECT_EQ(rt.controller.closed, 1);
}

TEST_F(WindowHostTest, ClosingReleasesEveryObject) {
  auto host = open();
  ASSERT_NE(host, nullptr);
  EXPECT_GT(rt.controller.refs, 0);
  EXPECT_GT(rt.environment.refs, 0);
  const HWND wnd = static_cast<HWND>(host->nativeHandle());
  closeAndRun(*host);
  EXPECT_FALSE(::IsWindow(wnd));
  EXPECT_EQ(rt.controller.closed, 1);
  expectAllReleased();
}

TEST_F(WindowHostTest, NoWindowWhenTheRuntimeFails) {
  const struct {
    const char* name;
    HRESULT factory, environment, controller;
  } cases[] = {
      {"factory", E_FAIL, S_OK, S_OK},
      {"environment", S_OK, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), S_OK},
      {"controller", S_OK, S_OK, E_ACCESSDENIED},
  };
  for (const auto& c : cases) {
    rt.factoryResult = c.factory;
    rt.environmentResult = c.environment;
    rt.controllerResult = c.controller;
    EXPECT_EQ(open(), nullptr) << c.name;
    EXPECT_EQ(::FindWindowW(L"webview", nullptr), nullptr) << c.name << ": the window is left behind";
    expectAllReleased();
  }
}

TEST(WebView2Runtime, MissingUnderWine) {
  // The Wine test run has the loader DLL beside the tests but no runtime; elsewhere this says nothing.
  if (std::getenv("KLMR_EXPECT_NO_WEBVIEW2") == nullptr) GTEST_SKIP() << "not the Wine test run";
  EXPECT_FALSE(platform::webview2Installed());
}

}  // namespace
}  // namespace klmr::test
