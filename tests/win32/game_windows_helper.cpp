// A stand-in projector for the window tests: a visible main window, a visible dialog owned by it and a
// hidden top-level window, all of one process. The one argument names an event that is set once all
// three exist; then it serves messages (titles set from outside arrive as messages) until it is ended.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

namespace {

HWND make(const wchar_t* cls, const wchar_t* title, DWORD style, HWND owner) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = cls;
  ::RegisterClassW(&wc);
  return ::CreateWindowExW(0, cls, title, style, 10, 10, 320, 240, owner, nullptr, wc.hInstance, nullptr);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 2;

  const HWND projector = make(L"KlmrTestProjector", L"Adobe Flash Player 32", WS_OVERLAPPEDWINDOW, nullptr);
  const HWND dialog = make(L"KlmrTestDialog", L"Cài đặt", WS_POPUP | WS_CAPTION | WS_VISIBLE, projector);
  const HWND hidden = make(L"KlmrTestHidden", L"Ẩn", WS_OVERLAPPEDWINDOW, nullptr);
  if (projector == nullptr || dialog == nullptr || hidden == nullptr) return 3;
  ::ShowWindow(projector, SW_SHOWNOACTIVATE);

  const HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1]);
  if (ready == nullptr) return 4;
  ::SetEvent(ready);
  ::CloseHandle(ready);
  ::LocalFree(argv);

  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}
