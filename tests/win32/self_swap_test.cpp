// The self-update's swap on the running executable itself: this test program is built as
// "Kalmirova.exe" and moves its own running image aside, as the launcher does.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/update.h"
#include "platform/env.h"
#include "platform/files.h"

namespace klmr {
namespace {

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string self() {
  wchar_t buf[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::string out;
  for (DWORD i = 0; i < n; ++i) out += static_cast<char>(buf[i]);  // the build folder is ASCII
  return out;
}

TEST(SelfSwap, TheRunningExecutableIsSwappedAndPutBack) {
  const std::string exe = self();
  ASSERT_TRUE(exe.ends_with("\\Kalmirova.exe")) << exe;
  const std::string before = FileSHA256(exe).value();
  ASSERT_TRUE(::CopyFileW(wide(exe).c_str(), wide(exe + ".new").c_str(), FALSE));
  ASSERT_FALSE(platform::writeFileAtomic(exe + ".old", "stale"));

  const Error e = SwapExe(exe, exe + ".new", exe + ".old");
  ASSERT_FALSE(e) << e.message();
  EXPECT_FALSE(platform::fileExists(exe + ".new"));
  EXPECT_EQ(FileSHA256(exe + ".old").value(), before) << "the running image moved to .old";
  EXPECT_EQ(FileSHA256(exe).value(), before);

  // Put the running image back for the next run.
  ASSERT_FALSE(platform::removeFile(exe));
  ASSERT_FALSE(platform::renameFile(exe + ".old", exe));
}

TEST(SelfSwap, ALockedDownloadIsNotMovedAndTheLauncherStaysInPlace) {
  const std::string exe = self();
  const std::string before = FileSHA256(exe).value();
  ASSERT_FALSE(platform::writeFileAtomic(exe + ".new", "downloaded"));
  // Another program holds the download open without sharing its deletion: it cannot be moved.
  HANDLE lock = ::CreateFileW(wide(exe + ".new").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  const Error e = SwapExe(exe, exe + ".new", exe + ".old");
  EXPECT_TRUE(e);
  EXPECT_EQ(FileSHA256(exe).value(), before) << "the launcher was put back";
  EXPECT_FALSE(platform::fileExists(exe + ".old"));
  ::CloseHandle(lock);
  CleanupOld(exe);  // the next start
  EXPECT_FALSE(platform::fileExists(exe + ".new"));
  EXPECT_EQ(FileSHA256(exe).value(), before);
}

TEST(SelfSwap, HashComesFromTheSystem) {
  const std::string file = self() + ".abc";
  ASSERT_FALSE(platform::writeFileAtomic(file, "abc"));
  EXPECT_EQ(FileSHA256(file).value(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  ASSERT_FALSE(platform::removeFile(file));
}

}  // namespace
}  // namespace klmr
