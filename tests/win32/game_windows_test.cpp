// The game-window services against real windows of another process: a helper with a main window, an
// owned dialog and a hidden window stands in for the Flash projector.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "platform/game_windows.h"
#include "platform/process.h"

namespace klmr::platform {
namespace {

namespace fs = std::filesystem;

std::string toUTF8(const fs::path& p) {
  const auto s = p.u8string();
  return std::string(s.begin(), s.end());
}

WindowHandle handleOf(HWND w) {
  return reinterpret_cast<WindowHandle>(w);
}

HWND makeOwnWindow(const wchar_t* cls) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = cls;
  ::RegisterClassW(&wc);
  return ::CreateWindowExW(0, cls, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, wc.hInstance,
                           nullptr);
}

// Wine started without an X display has no desktop to put windows on.
bool haveDesktop() {
  const HWND probe = makeOwnWindow(L"KlmrDesktopProbe");
  if (probe == nullptr) return false;
  ::DestroyWindow(probe);
  return true;
}

class GameWindowsTest : public ::testing::Test {
 protected:
  // One helper for the whole suite: starting a process under Wine is slow.
  static void SetUpTestSuite() {
    if (!haveDesktop()) return;
    const std::string eventName = "Local\\klmr-game-windows-" + std::to_string(::GetCurrentProcessId());
    const std::wstring wideName(eventName.begin(), eventName.end());
    const HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, wideName.c_str());
    ASSERT_NE(ready, nullptr);
    const auto self = executablePath();
    ASSERT_TRUE(self.ok()) << self.error().message();
    const fs::path dir = fs::path(std::u8string(self->begin(), self->end())).parent_path();
    auto started = startProcess(toUTF8(dir / "game_windows_helper.exe"), eventName, toUTF8(dir));
    if (!started.ok()) {
      ::CloseHandle(ready);
      FAIL() << started.error().message();
    }
    helper_ = std::move(*started);
    const DWORD waited = ::WaitForSingleObject(ready, 20000);
    ::CloseHandle(ready);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the helper did not open its windows";
    projector_ = ::FindWindowW(L"KlmrTestProjector", nullptr);
    dialog_ = ::FindWindowW(L"KlmrTestDialog", nullptr);
    hidden_ = ::FindWindowW(L"KlmrTestHidden", nullptr);
  }
  static void TearDownTestSuite() {
    if (helper_ == nullptr) return;
    (void)helper_->terminate();
    (void)helper_->wait();
    helper_.reset();
  }
  void SetUp() override {
    if (helper_ == nullptr) GTEST_SKIP() << "no desktop: windows cannot be created here";
    // The helper's windows are what the cases below rely on; check them without the code under test.
    ASSERT_NE(projector_, nullptr);
    ASSERT_NE(dialog_, nullptr);
    ASSERT_NE(hidden_, nullptr);
    ASSERT_TRUE(::IsWindowVisible(dialog_));
    ASSERT_EQ(::GetWindow(dialog_, GW_OWNER), projector_);
    ASSERT_FALSE(::IsWindowVisible(hidden_));
  }

  static inline std::unique_ptr<Process> helper_;
  static inline HWND projector_ = nullptr;
  static inline HWND dialog_ = nullptr;
  static inline HWND hidden_ = nullptr;
};

TEST_F(GameWindowsTest, ListsOnlyTheVisibleUnownedWindowsOfTheProcess) {
  EXPECT_EQ(processWindows(helper_->pid()), std::vector<WindowHandle>{handleOf(projector_)});
  EXPECT_TRUE(processWindows(static_cast<int>(::GetCurrentProcessId())).empty());
}

TEST_F(GameWindowsTest, ConcurrentListingsEachSeeTheirOwnProcess) {
  // The enumeration state is shared: without its lock, one thread's target would leak into another's.
  const int pids[] = {helper_->pid(), static_cast<int>(::GetCurrentProcessId())};
  const std::vector<WindowHandle> want[] = {{handleOf(projector_)}, {}};
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 30; ++i) {
        if (processWindows(pids[t % 2]) != want[t % 2]) ++wrong[static_cast<std::size_t>(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST_F(GameWindowsTest, TitlesRoundTripAndLeaveOtherWindowsAlone) {
  const std::string dialogTitle = windowText(handleOf(dialog_));
  ASSERT_EQ(dialogTitle, "Cài đặt");

  struct Case {
    const char* name;
    std::string title;
    std::string read;  // what comes back
  };
  const std::string longTitle(300, 'x');
  const Case cases[] = {
      {"Vietnamese", "Bé Na – Máy chủ Rồng Lửa", "Bé Na – Máy chủ Rồng Lửa"},
      {"empty", "", ""},
      {"longer than the buffer", longTitle, longTitle.substr(0, 255)},
      {"ASCII", "Kalmiro", "Kalmiro"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setWindowText(handleOf(projector_), c.title);
    EXPECT_EQ(windowText(handleOf(projector_)), c.read);
  }
  EXPECT_EQ(windowText(handleOf(dialog_)), dialogTitle);
}

TEST_F(GameWindowsTest, TheLauncherIconBecomesBothWindowIcons) {
  const IconHandle icon = launcherIcon();
  ASSERT_NE(icon, 0u) << "this program carries the launcher's icon as resource 1";
  ICONINFO info{};
  ASSERT_TRUE(::GetIconInfo(reinterpret_cast<HICON>(icon), &info));
  if (info.hbmMask != nullptr) ::DeleteObject(info.hbmMask);
  if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);

  // A window of this process: Wine does not pass WM_SETICON on to another process's window.
  const HWND window = makeOwnWindow(L"KlmrIconTarget");
  ASSERT_NE(window, nullptr);
  setWindowIcon(handleOf(window), icon);
  for (WPARAM which : {ICON_SMALL, ICON_BIG}) {
    SCOPED_TRACE(which);
    EXPECT_EQ(static_cast<IconHandle>(::SendMessageW(window, WM_GETICON, which, 0)), icon);
  }
  ::DestroyWindow(window);
}

}  // namespace
}  // namespace klmr::platform
