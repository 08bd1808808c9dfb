// A stand-in WebView2Loader.dll for tests: the launcher finds a "runtime" under Wine and runs its real
// start-up, while the page itself is opened by a test browser at the address written to the log.
// Never shipped: the release check refuses an archive whose loader carries the marker export below.
#include <windows.h>

#include <WebView2.h>

#include <string>

#include <nlohmann/json.hpp>

#include "platform/win32/internal.h"
#include "webview2_fakes.h"

namespace {

using klmr::test::FakeRuntime;
namespace win32 = klmr::platform::win32;

constexpr wchar_t kVersion[] = L"131.0.2903.70";
constexpr char kLogVariable[] = "KLMR_FAKE_WEBVIEW2_LOG";

nlohmann::json flag(int v) { return v < 0 ? nlohmann::json() : nlohmann::json(v != 0); }

// One JSON line per event, appended and closed at once: a test reads the file while the launcher runs.
void appendLine(const std::string& line) {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = ::GetEnvironmentVariableW(win32::toWide(kLogVariable).c_str(), path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  const HANDLE f = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  ::WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(f);
}

FakeRuntime& theRuntime() {
  static FakeRuntime* rt = [] {
    auto* made = new FakeRuntime;  // lives as long as the process: the host may release late
    made->controller.webview.onNavigate = [made](const std::string& url) {
      const RECT& b = made->controller.bounds;
      const auto& s = made->controller.webview.settings;
      const nlohmann::json line{{"event", "navigate"},
                                {"url", url},
                                {"contextMenus", flag(s.contextMenus)},
                                {"devTools", flag(s.devTools)},
                                {"userDataFolder", win32::toUTF8(made->userDataFolder)},
                                {"bounds", {b.left, b.top, b.right, b.bottom}},
                                {"pid", ::GetCurrentProcessId()}};
      appendLine(line.dump());
    };
    return made;
  }();
  return *rt;
}

}  // namespace

extern "C" {

HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  if (done == nullptr) return E_POINTER;
  theRuntime();
  return klmr::test::fakeCreateEnvironment(browserFolder, userDataFolder, options, done);
}

HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  if (version == nullptr) return E_POINTER;
  *version = klmr::test::coText(std::wstring(kVersion));
  return *version != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Only the stand-in has it: how a build or an archive tells it from the SDK's loader.
int STDAPICALLTYPE KlmrStandInWebView2() { return 1; }

}  // extern "C"
