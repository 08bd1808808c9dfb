#include "platform/scheme.h"

#include <windows.h>

#include <vector>

#include "platform/win32/internal.h"

namespace klmr::platform {

namespace {

class Key {
 public:
  ~Key() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

Error create(HKEY parent, const wchar_t* path, Key& key) {
  const LSTATUS rc = ::RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                       nullptr, key.out(), nullptr);
  return rc == ERROR_SUCCESS ? Error() : win32::systemError("RegCreateKeyEx", static_cast<DWORD>(rc));
}

Error setText(HKEY key, const wchar_t* name, const std::wstring& value) {
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  const LSTATUS rc =
      ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
  return rc == ERROR_SUCCESS ? Error() : win32::systemError("RegSetValueEx", static_cast<DWORD>(rc));
}

// The key's default value when it is text; nullopt otherwise.
std::optional<std::wstring> defaultText(HKEY key) {
  DWORD type = 0;
  DWORD bytes = 0;
  if (::RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ) {
    return std::nullopt;
  }
  std::vector<wchar_t> buf(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
  if (::RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &bytes) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  return std::wstring(buf.data());  // stops at the terminator, present or not
}

}  // namespace

Error registerScheme(const std::string& exe) {
  Key klmr;
  if (Error err = create(HKEY_CURRENT_USER, L"Software\\Classes\\klmr", klmr)) return err;
  if (Error err = setText(klmr.get(), nullptr, win32::toWide("URL:Kalmirô"))) return err;
  if (Error err = setText(klmr.get(), L"URL Protocol", std::wstring())) return err;
  Key command;
  if (Error err = create(klmr.get(), L"shell\\open\\command", command)) return err;
  const std::wstring text = L"\"" + win32::toWide(exe) + L"\" \"%1\"";
  const auto current = defaultText(command.get());
  if (current && ::CompareStringOrdinal(current->c_str(), static_cast<int>(current->size()), text.c_str(),
                                        static_cast<int>(text.size()), TRUE) == CSTR_EQUAL) {
    return {};
  }
  return setText(command.get(), nullptr, text);
}

}  // namespace klmr::platform
