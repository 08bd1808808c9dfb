#include "platform/win32/internal.h"

#include <windows.h>

#include <climits>
#include <cstdio>

namespace klmr::platform::win32 {

std::wstring toWide(std::string_view utf8) {
  // Texts this large never reach the platform layer; refusing them keeps the int casts honest.
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string toUTF8(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

std::optional<std::wstring> widePath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  return toWide(path);
}

std::string systemMessage(unsigned long code) {
  wchar_t* buf = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text;
  if (n > 0 && buf != nullptr) text.assign(buf, n);
  if (buf != nullptr) ::LocalFree(buf);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  if (text.empty()) return "Windows error " + std::to_string(code);
  return toUTF8(text);
}

Error systemError(std::string_view op, unsigned long code) {
  std::string text(op);
  text += ": ";
  text += systemMessage(code);
  return Error::New(std::move(text));
}

Error pathError(std::string_view op, std::string_view path, unsigned long code) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += systemMessage(code);
  return Error::New(std::move(text));
}

Error replaceFile(const std::wstring& from, const std::wstring& to, std::string_view fromName) {
  constexpr int kTries = 50;  // 20 ms apart
  for (int i = 1;; ++i) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD code = ::GetLastError();
    if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || i == kTries) {
      return pathError("rename", fromName, code);
    }
    ::Sleep(20);
  }
}

Error statusError(std::string_view op, long status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  return Error::New(std::string(op) + ": status " + code);
}

}  // namespace klmr::platform::win32
