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
#include "webview2_fakes.h"

namespace klmr::test {
namespace {

namespace win32 = platform::win32;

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
