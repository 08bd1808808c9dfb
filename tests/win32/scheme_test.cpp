// The "klmr:" handler in the registry of the current user, read back with the system's reg.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/scheme.h"
#include "platform/win32/internal.h"

namespace klmr::platform {
namespace {

// The output of `reg query` for one value of a key under HKCU\Software\Classes\klmr.
std::string regQuery(const std::string& subkey, const std::string& value) {
  std::string cmd = "reg query \"HKCU\\Software\\Classes\\klmr" + subkey + "\" " +
                    (value.empty() ? std::string("/ve") : "/v \"" + value + "\"") + " 2>&1";
  std::string out;
  if (FILE* p = ::_wpopen(win32::toWide(cmd).c_str(), L"rt")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    ::_pclose(p);
  }
  return out;
}

void setCommand(const std::wstring& text) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\klmr\\shell\\open\\command", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
}

std::wstring command() {
  wchar_t buf[1024] = {};
  DWORD bytes = sizeof buf;
  ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\klmr\\shell\\open\\command", nullptr, RRF_RT_REG_SZ,
                 nullptr, buf, &bytes);
  return buf;
}

class SchemeTest : public ::testing::Test {
 protected:
  void SetUp() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\klmr"); }
  void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\klmr"); }
};

TEST_F(SchemeTest, WritesTheThreeValues) {
  ASSERT_FALSE(registerScheme("C:\\Games\\Kalmirô\\Kalmirova.exe"));
  EXPECT_EQ(command(), L"\"C:\\Games\\Kalmirô\\Kalmirova.exe\" \"%1\"");
  const std::string protocol = regQuery("", "URL Protocol");
  EXPECT_NE(protocol.find("URL Protocol"), std::string::npos) << protocol;
  EXPECT_NE(protocol.find("REG_SZ"), std::string::npos) << protocol;
  const std::string name = regQuery("", "");
  EXPECT_NE(name.find("URL:Kalmir"), std::string::npos) << name;
  const std::string open = regQuery("\\shell\\open\\command", "");
  EXPECT_NE(open.find("\"C:\\Games\\Kalmir"), std::string::npos) << open;
  EXPECT_NE(open.find("Kalmirova.exe\" \"%1\""), std::string::npos) << open;
}

TEST_F(SchemeTest, KeepsACommandThatDiffersInCaseOnly) {
  const struct {
    const wchar_t* before;
    const wchar_t* after;
  } cases[] = {
      {L"\"c:\\GAMES\\kalmirova.EXE\" \"%1\"", L"\"c:\\GAMES\\kalmirova.EXE\" \"%1\""},
      {L"\"C:\\Old\\Kalmirova.exe\" \"%1\"", L"\"C:\\Games\\Kalmirova.exe\" \"%1\""},
      {L"\"C:\\Games\\Kalmirova.exe\"", L"\"C:\\Games\\Kalmirova.exe\" \"%1\""},
  };
  for (const auto& c : cases) {
    setCommand(c.before);
    ASSERT_FALSE(registerScheme("C:\\Games\\Kalmirova.exe"));
    EXPECT_EQ(command(), c.after);
    const std::string shown = regQuery("\\shell\\open\\command", "");
    EXPECT_NE(shown.find(win32::toUTF8(c.after)), std::string::npos) << shown;
  }
}

TEST_F(SchemeTest, RewritesTheNameAtEveryStart) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\klmr", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring stale = L"something else";
  ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(stale.c_str()),
                   static_cast<DWORD>((stale.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
  ASSERT_FALSE(registerScheme("C:\\Games\\Kalmirova.exe"));
  wchar_t buf[256] = {};
  DWORD bytes = sizeof buf;
  ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\klmr", nullptr, RRF_RT_REG_SZ, nullptr, buf, &bytes);
  EXPECT_EQ(win32::toUTF8(buf), "URL:Kalmirô");
}

}  // namespace
}  // namespace klmr::platform
