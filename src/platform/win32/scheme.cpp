#include "platform/scheme.h"

#include <windows.h>

#include <cwctype>

#include "platform/win32/internal.h"

namespace klmr::platform {

namespace {

// Only the product registers itself: test programs and renamed copies leave the user's links alone.
bool isProduct(const std::wstring& exe) {
  const auto slash = exe.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? exe : exe.substr(slash + 1);
  return _wcsicmp(name.c_str(), L"Kalmirova.exe") == 0;
}

class Key {
 public:
  ~Key() {
    if (h_ != nullptr) RegCloseKey(h_);
  }
  LSTATUS create(HKEY parent, const wchar_t* path) {
    return RegCreateKeyExW(parent, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h_, nullptr);
  }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

LSTATUS setText(HKEY key, const wchar_t* name, const std::wstring& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// The default value as text, when it is one.
bool readText(HKEY key, std::wstring& out) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) != ERROR_SUCCESS) {
    return false;
  }
  buf.resize(size / sizeof(wchar_t));
  while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
  out = std::move(buf);
  return true;
}

bool equalIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                      static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

Error registerScheme(const std::string& exePath) {
  const std::wstring exe = win32::toWide(exePath);
  if (!isProduct(exe)) return {};
  Key scheme;
  if (LSTATUS rc = scheme.create(HKEY_CURRENT_USER, L"Software\\Classes\\klmr")) return win32::systemError("RegCreateKeyExW", rc);
  if (LSTATUS rc = setText(scheme.get(), nullptr, L"URL:Kalmir\u00f4")) return win32::systemError("RegSetValueExW", rc);
  if (LSTATUS rc = setText(scheme.get(), L"URL Protocol", L"")) return win32::systemError("RegSetValueExW", rc);
  Key command;
  if (LSTATUS rc = command.create(scheme.get(), L"shell\\open\\command")) return win32::systemError("RegCreateKeyExW", rc);
  const std::wstring text = L"\"" + exe + L"\" \"%1\"";
  std::wstring current;
  if (readText(command.get(), current) && equalIgnoringCase(current, text)) return {};
  if (LSTATUS rc = setText(command.get(), nullptr, text)) return win32::systemError("RegSetValueExW", rc);
  return {};
}

}  // namespace klmr::platform
