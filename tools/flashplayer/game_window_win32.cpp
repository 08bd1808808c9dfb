#include "game_window.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Client size of the main window and the child's place in it: the child leaves a margin on the left
// and top, so a click there lands on the main window and a click inside needs the point converted.
constexpr int kClientW = 800;
constexpr int kClientH = 600;
constexpr int kChildX = 40;
constexpr int kChildY = 30;

FILE* g_record = nullptr;
HWND g_main = nullptr;

bool isMouse(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST; }

void note(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (g_record == nullptr) return;
  const int x = static_cast<short>(LOWORD(lp));
  const int y = static_cast<short>(HIWORD(lp));
  std::fprintf(g_record, "%s %04x %d %d %llu\n", window == g_main ? "main" : "child", msg, x, y,
               static_cast<unsigned long long>(wp));
  std::fflush(g_record);
}

LRESULT CALLBACK mainProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (isMouse(msg)) note(window, msg, wp, lp);
  if (msg == WM_TIMER) ::DestroyWindow(window);
  if (msg == WM_DESTROY) ::PostQuitMessage(0);
  return ::DefWindowProcW(window, msg, wp, lp);
}

LRESULT CALLBACK childProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (isMouse(msg)) note(window, msg, wp, lp);
  return ::DefWindowProcW(window, msg, wp, lp);
}

void registerClass(const wchar_t* name, WNDPROC proc) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = name;
  ::RegisterClassW(&wc);
}

}  // namespace

int runGameWindow(const std::filesystem::path& record, const std::filesystem::path& shown, long long lifetimeMs) {
  g_record = _wfopen(record.wstring().c_str(), L"ab");
  if (g_record == nullptr) return 4;
  registerClass(L"ShockwaveFlash", mainProc);
  registerClass(L"MacromediaFlashPlayerActiveX", childProc);

  RECT r{0, 0, kClientW, kClientH};
  const DWORD style = WS_OVERLAPPEDWINDOW;
  ::AdjustWindowRect(&r, style, FALSE);
  g_main = ::CreateWindowExW(0, L"ShockwaveFlash", L"Adobe Flash Player 32", style, 60, 60, r.right - r.left,
                             r.bottom - r.top, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (g_main == nullptr) return 5;
  const HWND child =
      ::CreateWindowExW(0, L"MacromediaFlashPlayerActiveX", L"", WS_CHILD | WS_VISIBLE, kChildX, kChildY,
                        kClientW - kChildX, kClientH - kChildY, g_main, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (child == nullptr) return 5;
  ::ShowWindow(g_main, SW_SHOWNOACTIVATE);
  if (!shown.empty()) {
    if (FILE* f = _wfopen(shown.wstring().c_str(), L"ab")) {
      std::fprintf(f, "%lu\n", static_cast<unsigned long>(::GetCurrentProcessId()));
      std::fclose(f);
    }
  }
  if (lifetimeMs >= 0) ::SetTimer(g_main, 1, static_cast<UINT>(lifetimeMs), nullptr);

  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  std::fclose(g_record);
  return 0;
}
