// The main of every test program: GoogleTest with the watchdog of watchdog.h.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "watchdog.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace klmr::test {

namespace {

using Clock = std::chrono::steady_clock;

struct Watch {
  std::mutex mu;
  std::condition_variable cv;
  bool over = false;                                           // the program is ending
  std::string test;                                            // the running test, empty between tests
  Clock::time_point since;                                     // when it started
  int nextId = 0;
  std::map<int, std::pair<std::string, std::function<std::string()>>> reports;
};

// Never destroyed: the watchdog thread may still look at it while the program exits.
Watch& watch() {
  static auto* w = new Watch;
  return *w;
}

class Listener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    std::lock_guard lock(watch().mu);
    watch().test = std::string(info.test_suite_name()) + "." + info.name();
    watch().since = Clock::now();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard lock(watch().mu);
    watch().test.clear();
  }
};

long limitSeconds() {
  if (const char* v = std::getenv("KLMR_TEST_WATCHDOG"); v && *v) return std::strtol(v, nullptr, 10);
#ifdef _WIN32
  return 180;
#else
  return 0;
#endif
}

// Runs one reporter on a thread of its own and gives it two seconds.
std::string ask(const std::function<std::string()>& describe) {
  auto answer = std::make_shared<std::pair<std::mutex, std::string>>();
  auto ready = std::make_shared<std::atomic<bool>>(false);
  std::thread([describe, answer, ready] {
    std::string text = describe();
    std::lock_guard lock(answer->first);
    answer->second = std::move(text);
    ready->store(true);
  }).detach();
  for (int i = 0; i < 200 && !ready->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!ready->load()) return "(no answer within 2 s: a lock it needs is held)";
  std::lock_guard lock(answer->first);
  return answer->second;
}

#ifdef _WIN32
// Under Wine, its debugger prints the stack of every thread of a hung program; started on ourselves,
// it writes to our stderr. Elsewhere nothing: a debugger there is the developer's to attach.
void printStacks() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return;
  std::wstring cmd = L"winedbg --command \"bt all\" " + std::to_wstring(GetCurrentProcessId());
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::fprintf(stderr, "watchdog: the stacks of every thread:\n");
  std::fflush(stderr);
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "watchdog: winedbg did not start (error %lu)\n", GetLastError());
    return;
  }
  WaitForSingleObject(pi.hProcess, 60'000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}
// One frame as "at ADDRESS in MODULE (+0xOFFSET)", which scripts/wine-stacks.sh names from the program's
// symbols (its module name without ".exe").
void printFrame(DWORD64 at) {
  HMODULE mod = nullptr;
  char path[MAX_PATH] = {};
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!GetModuleHandleExA(flags, reinterpret_cast<LPCSTR>(at), &mod) || GetModuleFileNameA(mod, path, MAX_PATH) == 0) {
    std::fprintf(stderr, "crash:   at 0x%llx\n", static_cast<unsigned long long>(at));
    return;
  }
  std::string name = path;
  name.erase(0, name.find_last_of("\\/") + 1);
  if (name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".exe") == 0) name.resize(name.size() - 4);
  std::fprintf(stderr, "crash:   at 0x%llx in %s (+0x%llx)\n", static_cast<unsigned long long>(at), name.c_str(),
               static_cast<unsigned long long>(at - reinterpret_cast<DWORD64>(mod)));
}

// A crash says where it happened and ends the program at once. MinGW's GoogleTest cannot catch it as a
// test failure, and under Wine the crash debugger that would start instead can wait until the script's
// time limit with every thread stopped, the watchdog's too. The stack is unwound from the faulting
// context with the program's own unwind tables.
LONG WINAPI onCrash(EXCEPTION_POINTERS* info) {
  std::string test = "between tests";
  if (watch().mu.try_lock()) {
    if (!watch().test.empty()) test = watch().test;
    watch().mu.unlock();
  }
  std::fprintf(stderr, "\ncrash: exception 0x%08lx in %s; the stack, innermost first:\n",
               static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode), test.c_str());
  CONTEXT ctx = *info->ContextRecord;
  for (int i = 0; i < 32 && ctx.Rip != 0; ++i) {
    printFrame(ctx.Rip);
    DWORD64 base = 0;
    if (PRUNTIME_FUNCTION fn = RtlLookupFunctionEntry(ctx.Rip, &base, nullptr)) {
      void* handlerData = nullptr;
      DWORD64 frame = 0;
      RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, ctx.Rip, fn, &ctx, &handlerData, &frame, nullptr);
    } else {  // a leaf function: the return address is on top of the stack
      ctx.Rip = *reinterpret_cast<const DWORD64*>(ctx.Rsp);
      ctx.Rsp += 8;
    }
  }
  std::fflush(stderr);
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

void watchForCrashes() { SetUnhandledExceptionFilter(onCrash); }
#else
void printStacks() {}
void watchForCrashes() {}
#endif

void guard(long limit) {
  Watch& w = watch();
  std::unique_lock lock(w.mu);
  for (;;) {
    w.cv.wait_for(lock, std::chrono::seconds(1));
    if (w.over) return;
    if (w.test.empty() || Clock::now() - w.since < std::chrono::seconds(limit)) continue;
    const std::string test = w.test;
    auto reports = w.reports;
    lock.unlock();
    std::fprintf(stderr, "\nwatchdog: %s still running after %ld s\n", test.c_str(), limit);
    for (const auto& [id, report] : reports) {
      std::fprintf(stderr, "watchdog: %s: %s\n", report.first.c_str(), ask(report.second).c_str());
    }
    std::fflush(stderr);
    printStacks();
    std::fflush(stderr);
    std::fflush(stdout);
    std::_Exit(3);
  }
}

}  // namespace

WatchdogReport::WatchdogReport(std::string name, std::function<std::string()> describe) {
  std::lock_guard lock(watch().mu);
  id_ = watch().nextId++;
  watch().reports.emplace(id_, std::make_pair(std::move(name), std::move(describe)));
}

WatchdogReport::~WatchdogReport() {
  std::lock_guard lock(watch().mu);
  watch().reports.erase(id_);
}

}  // namespace klmr::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new klmr::test::Listener);
  klmr::test::watchForCrashes();
  const long limit = klmr::test::limitSeconds();
  std::thread dog;
  if (limit > 0) dog = std::thread(klmr::test::guard, limit);
  const int result = RUN_ALL_TESTS();
  if (dog.joinable()) {
    {
      std::lock_guard lock(klmr::test::watch().mu);
      klmr::test::watch().over = true;
    }
    klmr::test::watch().cv.notify_all();
    dog.join();
  }
  return result;
}
