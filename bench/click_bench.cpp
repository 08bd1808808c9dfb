// The clicker's timing: how far apart its clicks really are against the configured waits (mean and
// worst deviation), and the CPU the 50 ms hotkey poll costs an idle launcher with five games.
//
//   click_bench [seconds of idle polling = 10]
//
// Clicks go through the system's game-window input when a stand-in projector window can be opened
// (Windows, with FlashPlayer.exe beside the launcher or in this folder), else into an in-memory window;
// either way each click is timed when the clicker posts it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include "app/click/clicker.h"
#include "test_dir.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace app = klmr::app;

namespace {

// Passes clicks to the system's input when it has a window, and notes when each was posted.
class TimedWin : public app::ClickWin {
 public:
  explicit TimedWin(std::shared_ptr<app::ClickWin> system) : system_(std::move(system)) {}
  bool click(app::WindowHandle w, const klmr::ClickStep& s) override {
    const bool ok = w == kMemoryWindow ? true : system_->click(w, s);
    std::lock_guard lock(mu_);
    times_.push_back(Clock::now());
    return ok;
  }
  std::optional<klmr::ClickStep> cursorStep(app::WindowHandle w) override { return system_->cursorStep(w); }
  std::int64_t foregroundPID() override { return system_->foregroundPID(); }
  bool keyDown(int vk) override { return system_->keyDown(vk); }
  klmr::Result<klmr::ClickStep> pick(const klmr::Context& c, app::WindowHandle w) override { return system_->pick(c, w); }
  std::optional<app::WindowHandle> window(std::int64_t pid) override {
    if (auto w = system_->window(pid)) return w;
    return kMemoryWindow;
  }
  std::vector<Clock::time_point> times() {
    std::lock_guard lock(mu_);
    return times_;
  }
  static constexpr app::WindowHandle kMemoryWindow = 1;

 private:
  std::shared_ptr<app::ClickWin> system_;
  std::mutex mu_;
  std::vector<Clock::time_point> times_;
};

double processCpuSeconds() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto ticks = [](FILETIME f) { return (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
#else
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
#endif
}

std::int64_t gamePid() {
#ifdef _WIN32
  // A stand-in projector with a real game window, when one is at hand.
  namespace fs = std::filesystem;
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const fs::path dir = fs::path(self).parent_path();
  for (const fs::path& exe : {dir / "FlashPlayer.exe", dir / ".." / "src" / "app" / "FlashPlayer.exe"}) {
    if (!fs::exists(exe)) continue;
    const fs::path record = fs::temp_directory_path() / "klmr-click-bench.log";
    ::SetEnvironmentVariableW(L"KLMR_FAKE_FLASH_MOUSE", record.wstring().c_str());
    ::SetEnvironmentVariableW(L"KLMR_FAKE_FLASH_LIFETIME_MS", L"60000");
    std::wstring cmd = L"\"" + exe.wstring() + L"\" about:blank";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) continue;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return pi.dwProcessId;
  }
#endif
  return 999999;
}

}  // namespace

int main(int argc, char** argv) {
  const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  klmr::TestDir dir;

  // Spacing of clicks against the configured waits.
  const std::int64_t pid = gamePid();
  auto win = std::make_shared<TimedWin>(app::win32Click());
  bool real = false;
  for (int i = 0; i < 300 && pid != 999999 && !real; ++i) {  // a started projector takes a moment to show
    real = win->window(pid) != TimedWin::kMemoryWindow;
    if (!real) std::this_thread::sleep_for(50ms);
  }
  const std::vector<klmr::ClickStep> steps = {{0.2, 0.2, 100}, {0.5, 0.5, 250}, {0.8, 0.8, 500}};
  const int passes = 4;
  klmr::ClickSpots spots;
  spots["owned:bench"] = klmr::ClickSpot{0, 0, false, 0, steps, passes};
  (void)klmr::SaveClickPrefs(dir.path(), spots);
  std::vector<klmr::Instance> games = {{"owned:bench", "bench", pid, 1, false}};
  {
    app::Clicker clicker(dir.path(), win, [&] { return games; });
    (void)clicker.Start("owned:bench");
    while (clicker.Views()["owned:bench"].running) std::this_thread::sleep_for(20ms);
  }
  const auto times = win->times();
  double sum = 0, worst = 0;
  int n = 0;
  for (std::size_t i = 1; i < times.size(); ++i) {
    const double wanted = static_cast<double>(steps[(i - 1) % steps.size()].waitMs);
    const double got = std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count();
    const double dev = got - wanted;
    sum += std::abs(dev);
    worst = std::max(worst, std::abs(dev));
    ++n;
  }
  std::printf("click spacing (%s, %zu clicks, waits 100/250/500 ms): mean deviation %.2f ms, worst %.2f ms\n",
              real ? "system input into a game window" : "in-memory window", times.size(), n ? sum / n : 0.0, worst);

  // Idle CPU of the hotkey poll with five games running and no key pressed.
  games.clear();
  for (int i = 0; i < 5; ++i) games.push_back({"owned:g" + std::to_string(i), "g", 1000 + i, 1, false});
  app::Clicker idle(dir.path(), app::win32Click(), [&] { return games; });
  // What the process costs with no poll running, to tell the poll's own share.
  const double base0 = processCpuSeconds();
  const auto b0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
  const double baseShare = (processCpuSeconds() - base0) / std::chrono::duration<double>(Clock::now() - b0).count();
  auto [ctx, stop] = klmr::Context::withCancel(klmr::Context::background());
  const double cpu0 = processCpuSeconds();
  const auto t0 = Clock::now();
  std::thread poll([&idle, ctx = ctx] { idle.WatchHotkey(ctx); });
  std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
  stop();
  poll.join();
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = processCpuSeconds() - cpu0;
  std::printf("hotkey poll, five games, %.1f s: %.3f %% of one core (%.1f ms CPU); without the poll %.3f %%\n", wall,
              100.0 * cpu / wall, cpu * 1000, 100.0 * baseShare);
  return 0;
}
