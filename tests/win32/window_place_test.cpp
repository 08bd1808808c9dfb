// Placing the launcher window and reading its place back, on a real top-level window (without a page).
#include <windows.h>

#include <gtest/gtest.h>

#include "app/shell/window.h"
#include "platform/env.h"
#include "platform/window_place.h"

namespace klmr::app {
namespace {

class WindowPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"klmr-place-test";
    ::RegisterClassExW(&wc);
    wnd = ::CreateWindowExW(0, L"klmr-place-test", L"place", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400, nullptr,
                            nullptr, wc.hInstance, nullptr);
    ASSERT_NE(wnd, nullptr);
    ::ShowWindow(wnd, SW_SHOWNORMAL);
    work = *platform::monitorWork(Rect{0, 0, 1, 1}, platform::kMonitorPrimary);
    min = minimumSize(1.0);
  }
  // Hidden and not yet placed, as the launcher's window is when its place is applied.
  static HWND newWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"klmr-place-test";
    ::RegisterClassExW(&wc);
    return ::CreateWindowExW(0, L"klmr-place-test", L"place", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400, nullptr, nullptr,
                             wc.hInstance, nullptr);
  }
  void TearDown() override {
    if (::IsWindow(wnd)) ::DestroyWindow(wnd);
  }
  void pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  }

  HWND wnd = nullptr;
  Rect work;
  Size min;
};

TEST_F(WindowPlaceTest, RoundTrips) {
  ASSERT_GE(work.width(), min.w + 100) << "the virtual screen is too small for this test";
  ASSERT_GE(work.height(), min.h + 50);
  const struct {
    const char* name;
    WindowPlace in;
    WindowPlace want;
  } cases[] = {
      {"normal",
       {work.left + 40, work.top + 30, min.w + 20, min.h + 10, false},
       {work.left + 40, work.top + 30, min.w + 20, min.h + 10, false}},
      {"maximised keeps its normal rectangle",
       {work.left + 50, work.top + 20, min.w, min.h, true},
       {work.left + 50, work.top + 20, min.w, min.h, true}},
      {"beyond the right edge",
       {work.right + 3000, work.top + 10, min.w, min.h, false},
       {work.right - min.w, work.top + 10, min.w, min.h, false}},
      {"above and to the left",
       {work.left - 5000, work.top - 5000, min.w, min.h, false},
       {work.left, work.top, min.w, min.h, false}},
      {"100 x 100 grows to the minimum",
       {work.left + 5, work.top + 5, 100, 100, false},
       {work.left + 5, work.top + 5, min.w, min.h, false}},
  };
  for (const auto& c : cases) {
    ::DestroyWindow(wnd);
    wnd = newWindow();
    restoreWindow(wnd, c.in, min.w, min.h);
    pump();
    EXPECT_TRUE(::IsWindowVisible(wnd)) << c.name;
    EXPECT_EQ(::IsZoomed(wnd) != FALSE, c.in.max) << c.name;
    const auto got = captureWindow(wnd);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST_F(WindowPlaceTest, MinimisedAfterMaximisedIsSavedMaximised) {
  const WindowPlace normal{work.left + 60, work.top + 40, min.w, min.h, true};
  restoreWindow(wnd, normal, min.w, min.h);
  ::ShowWindow(wnd, SW_MINIMIZE);
  pump();
  ASSERT_TRUE(::IsIconic(wnd));
  EXPECT_EQ(captureWindow(wnd), normal);
}

TEST_F(WindowPlaceTest, MinimisedFromNormalIsSavedNormal) {
  const WindowPlace normal{work.left + 60, work.top + 40, min.w, min.h, false};
  restoreWindow(wnd, normal, min.w, min.h);
  ::ShowWindow(wnd, SW_MINIMIZE);
  pump();
  ASSERT_TRUE(::IsIconic(wnd));
  EXPECT_EQ(captureWindow(wnd), normal);
}

TEST_F(WindowPlaceTest, NegativeXOnAMonitorToTheLeft) {
  const auto left = platform::monitorWork(Rect{work.left - 10, work.top + 10, work.left - 9, work.top + 11},
                                          platform::kMonitorNearest);
  if (!left || left->right > work.left) GTEST_SKIP() << "no monitor left of the primary one here";
  const WindowPlace place{left->left + 10, left->top + 10, min.w, min.h, false};
  restoreWindow(wnd, place, min.w, min.h);
  EXPECT_EQ(captureWindow(wnd), place);
}

TEST_F(WindowPlaceTest, NoCaptureOfAGoneWindow) {
  ::DestroyWindow(wnd);
  EXPECT_EQ(captureWindow(wnd), std::nullopt);
}

TEST_F(WindowPlaceTest, CloseHookCapturesBeforeTheWindowGoes) {
  const WindowPlace place{work.left + 70, work.top + 50, min.w + 4, min.h + 2, false};
  restoreWindow(wnd, place, min.w, min.h);
  std::optional<WindowPlace> captured;
  int calls = 0;
  platform::onClose(wnd, [&] {
    ++calls;
    captured = captureWindow(wnd);
  });
  ::SendMessageW(wnd, WM_SIZE, 0, 0);  // other messages reach the window's own procedure untouched
  EXPECT_EQ(calls, 0);
  ::SendMessageW(wnd, WM_CLOSE, 0, 0);  // DefWindowProc destroys the window after the hook ran
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(::IsWindow(wnd));
  EXPECT_EQ(captured, place);
}

TEST(WindowScreen, ScaleAndDefaultPlaceOnTheScriptedDesktop) {
  // The scripted runs' desktop: one 1920 x 1080 screen at 96 DPI under Wine, whose frame adds 4 px on
  // each side and a 23 px caption to the client area.
  if (platform::getEnv("KLMR_EXPECT_DESKTOP") != "1") GTEST_SKIP() << "not the scripted desktop";
  ASSERT_EQ(platform::monitorWork(Rect{0, 0, 1, 1}, platform::kMonitorPrimary), (Rect{0, 0, 1920, 1080}));
  const double scale = screenScale();
  EXPECT_EQ(scale, 1.0);
  EXPECT_EQ(defaultPlace(scale), (WindowPlace{456, 206, 1008, 667, false})) << "1000 x 640 inside, centred";
  EXPECT_EQ(defaultPlace(1.5), (WindowPlace{206, 46, 1508, 987, false})) << "1500 x 960 inside, centred";
  EXPECT_EQ(minimumSize(1.0), (Size{968, 627})) << "960 x 600 inside";
}

}  // namespace
}  // namespace klmr::app
