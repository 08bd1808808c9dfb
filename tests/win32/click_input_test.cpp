// The game-window input against real windows: two stand-in projectors, each with a game window whose
// child records every mouse message it gets. Clicks are posted by the real user32 calls, through
// win32Click alone and through the clicker's runs; picking is driven by synthesised mouse and keys.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/click/clicker.h"
#include "platform/env.h"
#include "platform/process.h"
#include "test_dir.h"

namespace klmr::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string toUTF8(const fs::path& p) {
  const auto s = p.u8string();
  return std::string(s.begin(), s.end());
}

bool haveDesktop() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KlmrClickProbe";
  ::RegisterClassW(&wc);
  const HWND probe = ::CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr,
                                       nullptr, wc.hInstance, nullptr);
  if (probe == nullptr) return false;
  ::DestroyWindow(probe);
  return true;
}

std::vector<std::string> lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The stand-in projector's child sits at (40, 30) in the 800 x 600 client area.
constexpr int kChildX = 40;
constexpr int kChildY = 30;

struct Projector {
  std::unique_ptr<platform::Process> process;
  fs::path record;
  WindowHandle window = 0;
  std::int64_t pid = 0;
};

class ClickInputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!haveDesktop()) return;
    dir_ = new TestDir();
    const auto self = platform::executablePath();
    ASSERT_TRUE(self.ok());
    const fs::path exe =
        fs::path(std::u8string(self->begin(), self->end())).parent_path() / KLMR_STANDIN_DIR / "FlashPlayer.exe";
    ASSERT_TRUE(fs::exists(exe)) << toUTF8(exe);
    win_ = win32Click();
    for (int i = 0; i < 2; ++i) {
      Projector& p = projectors_[i];
      p.record = fs::path(dir_->path()) / ("mouse" + std::to_string(i) + ".log");
      ::SetEnvironmentVariableW(L"KLMR_FAKE_FLASH_MOUSE", p.record.wstring().c_str());
      ::SetEnvironmentVariableW(L"KLMR_FAKE_FLASH_RECORD", (fs::path(dir_->path()) / "address.log").wstring().c_str());
      auto started = platform::startProcess(toUTF8(exe), "about:blank", dir_->path());
      ASSERT_TRUE(started.ok()) << started.error().message();
      p.process = std::move(*started);
      p.pid = p.process->pid();
      for (int tries = 0; tries < 400 && p.window == 0; ++tries) {
        if (auto w = win_->window(p.pid)) p.window = *w;
        std::this_thread::sleep_for(25ms);
      }
      ASSERT_NE(p.window, 0u) << "the stand-in opened no window";
    }
    ::SetEnvironmentVariableW(L"KLMR_FAKE_FLASH_MOUSE", nullptr);
    // Side by side as far as the screen allows, so a point in the first game is not covered by the second.
    ::SetWindowPos(reinterpret_cast<HWND>(projectors_[1].window), nullptr, 500, 420, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    parkCursor();
  }

  // Away from the game windows, so the real mouse adds nothing to their records.
  static void parkCursor() {
    ::SetCursorPos(0, 0);
    std::this_thread::sleep_for(100ms);
  }

  static void TearDownTestSuite() {
    for (auto& p : projectors_) {
      if (p.process) {
        (void)p.process->terminate();
        (void)p.process->wait();
        p.process.reset();
      }
    }
    win_.reset();
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override {
    if (win_ == nullptr) {
      // The scripted runs provide a desktop (a virtual display): there a missing one fails the suite.
      if (platform::getEnv("KLMR_EXPECT_DESKTOP") == "1") FAIL() << "no desktop, although this run provides one";
      GTEST_SKIP() << "no desktop";
    }
    for (auto& p : projectors_) {
      seen_[&p - projectors_] = lines(p.record).size();
    }
  }

  // The lines a projector recorded since the test began, waiting until there are at least `n`.
  static std::vector<std::string> fresh(int which, std::size_t n, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      auto all = lines(projectors_[which].record);
      std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_[which], all.size())), all.end());
      if (out.size() >= n || std::chrono::steady_clock::now() >= end) return out;
      std::this_thread::sleep_for(10ms);
    }
  }

  static std::vector<std::string> clickLines(const char* window, int x, int y) {
    std::ostringstream move, down, up;
    move << window << " 0200 " << x << " " << y << " 0";
    down << window << " 0201 " << x << " " << y << " 1";
    up << window << " 0202 " << x << " " << y << " 0";
    return {move.str(), down.str(), up.str()};
  }

  static inline TestDir* dir_ = nullptr;
  static inline std::shared_ptr<ClickWin> win_;
  static inline Projector projectors_[2];
  static inline std::size_t seen_[2] = {0, 0};
};

TEST_F(ClickInputTest, AClickReachesTheChildUnderThePoint) {
  ASSERT_TRUE(win_->click(projectors_[0].window, ClickStep{0.5, 0.5, 1000}));
  EXPECT_EQ(fresh(0, 3), clickLines("child", 400 - kChildX, 300 - kChildY));
  // Inside the margin the child leaves, the game window itself gets the click.
  ASSERT_TRUE(win_->click(projectors_[0].window, ClickStep{0.01, 0.01, 1000}));
  auto all = fresh(0, 6);
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(all.begin() + 3, all.end()), clickLines("main", 8, 6));
  EXPECT_TRUE(fresh(1, 1, 200ms).empty()) << "the other game got nothing";
}

TEST_F(ClickInputTest, AMinimisedOrClosedWindowGetsNothing) {
  const HWND w = reinterpret_cast<HWND>(projectors_[1].window);
  ::ShowWindow(w, SW_MINIMIZE);
  for (int i = 0; i < 100 && !::IsIconic(w); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(win_->click(projectors_[1].window, ClickStep{0.5, 0.5, 1000}));
  ::ShowWindow(w, SW_RESTORE);
  for (int i = 0; i < 100 && ::IsIconic(w); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(win_->click(0x7FFF0, ClickStep{0.5, 0.5, 1000}));
  EXPECT_FALSE(win_->click(projectors_[1].window, ClickStep{1.5, 0.5, 1000}));
  const auto got = fresh(1, 1, 300ms);
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& l) { return l.find(" 0201 ") != std::string::npos; }), 0);
}

TEST_F(ClickInputTest, TheClickerRunsASequenceInTheRightGame) {
  TestDir data;
  const std::vector<Instance> games = {{"owned:a", "a", projectors_[0].pid, 1, false},
                                       {"owned:b", "b", projectors_[1].pid, 1, false}};
  ClickSpots spots;
  spots["owned:b"] = ClickSpot{0, 0, false, 0, {{0.25, 0.25, 100}, {0.5, 0.75, 100}, {1.0, 1.0, 100}}, 2};
  ASSERT_FALSE(SaveClickPrefs(data.path(), spots));
  Clicker c(data.path(), win32Click(), [&] { return games; });
  ASSERT_FALSE(c.Start("owned:b"));
  for (int i = 0; i < 500 && c.Views()["owned:b"].running; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(c.Views()["owned:b"].running) << "two passes end the run";
  EXPECT_EQ(c.Views()["owned:b"].clicks, 6);
  std::vector<std::string> want;
  for (int pass = 0; pass < 2; ++pass) {
    for (auto [x, y] : std::vector<std::pair<int, int>>{{200, 150}, {400, 450}, {799, 599}}) {
      auto three = clickLines("child", x - kChildX, y - kChildY);
      want.insert(want.end(), three.begin(), three.end());
    }
  }
  EXPECT_EQ(fresh(1, want.size()), want);
  EXPECT_TRUE(fresh(0, 1, 200ms).empty());
}

TEST_F(ClickInputTest, StopEndsARunBetweenSteps) {
  TestDir data;
  const std::vector<Instance> games = {{"owned:a", "a", projectors_[0].pid, 1, false}};
  ClickSpots spots;
  spots["owned:a"] = ClickSpot{0, 0, false, 0, {{0.5, 0.5, 400}, {0.6, 0.6, 400}}, 0};
  ASSERT_FALSE(SaveClickPrefs(data.path(), spots));
  Clicker c(data.path(), win32Click(), [&] { return games; });
  ASSERT_FALSE(c.Start("owned:a"));
  ASSERT_EQ(fresh(0, 3).size(), 3u);
  c.Stop("owned:a");
  std::this_thread::sleep_for(900ms);
  EXPECT_EQ(fresh(0, 3), clickLines("child", 400 - kChildX, 300 - kChildY));
}

void sendMouse(DWORD flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  ::SendInput(1, &in, sizeof(in));
}

void sendKey(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  ::SendInput(1, &in, sizeof(in));
}

TEST_F(ClickInputTest, PickingReturnsThePointClicked) {
  const HWND w = reinterpret_cast<HWND>(projectors_[0].window);
  POINT at{200, 150};
  ASSERT_TRUE(::ClientToScreen(w, &at));
  auto [ctx, cancel] = Context::withTimeout(Context::background(), 10s);
  Result<ClickStep> picked = errPickTimeout;
  std::thread picker([&, ctx = ctx] { picked = win_->pick(ctx, projectors_[0].window); });
  std::this_thread::sleep_for(300ms);
  ::SetCursorPos(at.x, at.y);
  std::this_thread::sleep_for(100ms);
  sendMouse(MOUSEEVENTF_LEFTDOWN);
  std::this_thread::sleep_for(100ms);
  sendMouse(MOUSEEVENTF_LEFTUP);
  picker.join();
  cancel();
  parkCursor();
  ASSERT_TRUE(picked.ok()) << picked.error().message();
  EXPECT_EQ(ClickPoint(*picked, 800, 600), (ClientPoint{200, 150}));
}

TEST_F(ClickInputTest, EscapeCancelsAPickAndTimeOutEndsIt) {
  auto [ctx, cancel] = Context::withTimeout(Context::background(), 10s);
  Result<ClickStep> picked = ClickStep{};
  std::thread picker([&, ctx = ctx] { picked = win_->pick(ctx, projectors_[1].window); });
  std::this_thread::sleep_for(300ms);
  sendKey(VK_ESCAPE, false);
  std::this_thread::sleep_for(100ms);
  sendKey(VK_ESCAPE, true);
  picker.join();
  cancel();
  EXPECT_TRUE(Is(picked.error(), errPickCancelled));

  auto [shortCtx, stop] = Context::withTimeout(Context::background(), 200ms);
  EXPECT_TRUE(Is(win_->pick(shortCtx, projectors_[1].window).error(), errPickTimeout));
  stop();
}

TEST_F(ClickInputTest, ForegroundAndWindowLookups) {
  EXPECT_FALSE(win_->window(0x7FFFFFF0).has_value());
  const HWND w = reinterpret_cast<HWND>(projectors_[0].window);
  ::SetForegroundWindow(w);
  for (int i = 0; i < 100 && ::GetForegroundWindow() != w; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(win_->foregroundPID(), projectors_[0].pid);
  POINT at{10, 10};
  ASSERT_TRUE(::ClientToScreen(w, &at));
  ::SetCursorPos(at.x, at.y);
  std::this_thread::sleep_for(100ms);
  const auto step = win_->cursorStep(projectors_[0].window);
  POINT now{};
  ::GetCursorPos(&now);
  const HWND under = ::WindowFromPoint(now);
  parkCursor();
  ASSERT_TRUE(step.has_value()) << "cursor at " << now.x << "," << now.y << " (wanted " << at.x << "," << at.y
                                << "); window under it " << under << ", its root " << ::GetAncestor(under, GA_ROOT)
                                << ", game " << w;
  EXPECT_EQ(ClickPoint(*step, 800, 600), (ClientPoint{10, 10}));
}

}  // namespace
}  // namespace klmr::app
