#include "platform/env.h"

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "platform/win32/internal.h"

namespace klmr::platform {

using win32::toUTF8;

std::optional<std::string> getEnv(const std::string& name) {
  // The process environment itself, not the C runtime's copy: that one misses what was set through
  // SetEnvironmentVariableW after start-up.
  if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
  const std::wstring wideName = win32::toWide(name);
  std::wstring buf(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wideName.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      // Zero is both "empty" and "not set"; only the error code tells them apart.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < buf.size()) {
      buf.resize(n);
      return toUTF8(buf);
    }
    buf.resize(n);  // n counts the terminating NUL here; the value may also have grown meanwhile
  }
}

Result<std::string> executablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return win32::systemError("GetModuleFileName", ::GetLastError());
    if (n < buf.size()) {
      buf.resize(n);
      return toUTF8(buf);
    }
    // Cut to fit: the longest path Windows knows is 32767 characters.
    if (buf.size() >= 32768) return win32::systemError("GetModuleFileName", ERROR_INSUFFICIENT_BUFFER);
    buf.resize(buf.size() * 2);
  }
}

Result<std::string> appDataRoot() {
  if (auto v = getEnv("APPDATA"); v && !v->empty()) return *v;
  return Error::New("launcher: no application-data folder");
}

std::vector<std::string> commandLineArgs(int, char**) {
  // argv of a mingw program is in the ANSI code page; the wide command line is not.
  std::vector<std::string> out;
  int count = 0;
  wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (args == nullptr) return out;
  for (int i = 1; i < count; ++i) out.push_back(toUTF8(args[i]));
  ::LocalFree(args);
  return out;
}

std::string osVersion() {
  // GetVersionEx lies to programs without a compatibility manifest entry; ntdll's call does not.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto get = ntdll == nullptr ? nullptr
                                    : reinterpret_cast<RtlGetVersionFn>(
                                          reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
  if (get == nullptr || get(&info) != 0) return "Windows";
  return "Windows " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
}

}  // namespace klmr::platform
