// The Windows platform layer against the real system: files, environment, random source, the
// instance mutex, the window search and the message box hook.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialogs.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/random.h"

namespace klmr::platform {
namespace {

namespace fs = std::filesystem;

// UTF-8 of a path, converted by the standard library rather than by the code under test.
std::string u8(const fs::path& p) {
  const auto s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::string readWithStdlib(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::wstring> namesIn(const fs::path& dir) {
  std::set<std::wstring> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().wstring());
  return out;
}

class Win32FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    dir_ = fs::temp_directory_path() /
           (L"klmr-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(n++));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST(Win32Paths, JoinPathAddsABackslashOnlyWhenNeeded) {
  struct Case {
    const char* dir;
    const char* name;
    const char* want;
  };
  const Case cases[] = {
      {"C:\\Users\\An\\AppData", "Kalmirova", "C:\\Users\\An\\AppData\\Kalmirova"},
      {"C:\\Users\\An\\AppData\\", "Kalmirova", "C:\\Users\\An\\AppData\\Kalmirova"},
      {"C:/Users/An/AppData/", "Kalmirova", "C:/Users/An/AppData/Kalmirova"},
      {"", "settings.json", "settings.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(joinPath(c.dir, c.name), c.want) << c.dir << " + " << c.name;
  EXPECT_EQ(kPathSeparator, '\\');
}

TEST_F(Win32FilesTest, WriteFileAtomicReplacesTheFileAndLeavesNoTemporary) {
  const fs::path target = dir_ / L"settings.json";
  ASSERT_FALSE(writeFileAtomic(u8(target), "{\"fps\": 30, \"a longer first version\": true}"));
  ASSERT_FALSE(writeFileAtomic(u8(target), "{\"fps\": 60}"));

  EXPECT_EQ(readWithStdlib(target), "{\"fps\": 60}");
  EXPECT_EQ(namesIn(dir_), std::set<std::wstring>{L"settings.json"});
}

TEST_F(Win32FilesTest, WriteFileAtomicWaitsForAReaderHoldingTheFile) {
  // A reader that does not share delete (a virus scanner, an indexer; under Wine any open reader) makes
  // the replace fail while it holds the file. The save waits for it instead of being lost.
  const fs::path target = dir_ / L"instances.json";
  ASSERT_FALSE(writeFileAtomic(u8(target), "[1]"));
  const HANDLE reader =
      ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  std::thread release([reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::CloseHandle(reader);
  });

  const Error err = writeFileAtomic(u8(target), "[1, 2]");
  release.join();

  EXPECT_FALSE(err) << err.message();
  EXPECT_EQ(readWithStdlib(target), "[1, 2]");
  EXPECT_EQ(namesIn(dir_), std::set<std::wstring>{L"instances.json"});
}

TEST_F(Win32FilesTest, VietnameseNamesRoundTrip) {
  // Folders that do not exist yet, named outside the ANSI code page.
  const fs::path folder = dir_ / L"Thư mục của Đức" / L"dữ liệu";
  const fs::path target = folder / L"tài khoản ổn định.json";
  const std::string content = "{\"name\": \"Nguyễn Thị Ánh\"}";

  ASSERT_FALSE(writeFileAtomic(u8(target), content));

  // The file carries exactly the UTF-16 name, not a mangled one.
  EXPECT_EQ(namesIn(folder), std::set<std::wstring>{L"tài khoản ổn định.json"});
  EXPECT_TRUE(fileExists(u8(target)));
  auto back = readFile(u8(target));
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(*back, content);
  EXPECT_TRUE(modificationTime(u8(target)).has_value());

  // And a file written by someone else under such a name reads the same.
  const fs::path other = folder / L"Kalmirô.txt";
  std::ofstream(other, std::ios::binary) << "xin chào";
  auto read = readFile(u8(other));
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_EQ(*read, "xin chào");
}

TEST_F(Win32FilesTest, FailedReplaceRemovesItsTemporary) {
  // A folder where the file should go: the final move is refused.
  const fs::path target = dir_ / L"accounts.json";
  fs::create_directory(target);

  const Error err = writeFileAtomic(u8(target), "[]");

  ASSERT_TRUE(err);
  EXPECT_EQ(err.message().rfind("rename " + u8(target) + ".", 0), 0u) << err.message();
  EXPECT_EQ(namesIn(dir_), std::set<std::wstring>{L"accounts.json"});
}

TEST_F(Win32FilesTest, MissingFileReportsTheSystemText) {
  const std::string missing = u8(dir_ / L"không có.json");

  auto r = readFile(missing);

  ASSERT_FALSE(r.ok());
  const std::string& msg = r.error().message();
  const std::string prefix = "open " + missing + ": ";
  ASSERT_EQ(msg.rfind(prefix, 0), 0u) << msg;
  const std::string text = msg.substr(prefix.size());
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text.rfind("Windows error", 0), 0u) << "no system text for: " << msg;
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '\r');
  EXPECT_FALSE(fileExists(missing));
  EXPECT_FALSE(modificationTime(missing).has_value());
}

TEST_F(Win32FilesTest, PathsWithANulAreRefusedNotCut) {
  const std::string cut = u8(dir_ / L"a");
  const std::string withNul = cut + std::string("\0b.json", 7);

  EXPECT_TRUE(writeFileAtomic(withNul, "x"));
  EXPECT_FALSE(readFile(withNul).ok());
  EXPECT_FALSE(fileExists(withNul));
  EXPECT_TRUE(namesIn(dir_).empty());
}

TEST_F(Win32FilesTest, CreateDirectoriesTakesEitherSeparatorAndIsRepeatable) {
  const std::string nested = u8(dir_) + "\\một/hai\\ba\\";

  ASSERT_FALSE(createDirectories(nested));
  ASSERT_FALSE(createDirectories(nested));

  EXPECT_TRUE(fs::is_directory(dir_ / L"một" / L"hai" / L"ba"));
}

TEST_F(Win32FilesTest, CreateDirectoriesFailsWhereAFileIsInTheWay) {
  std::ofstream(dir_ / L"plain") << "x";

  const Error err = createDirectories(u8(dir_ / L"plain" / L"sub"));

  ASSERT_TRUE(err);
  EXPECT_EQ(err.message().rfind("mkdir ", 0), 0u) << err.message();
}

TEST_F(Win32FilesTest, RenameFileMovesButNeverReplaces) {
  const fs::path exe = dir_ / L"Kalmirova.exe";
  const fs::path old = dir_ / L"Kalmirova.exe.old";
  const fs::path fresh = dir_ / L"Kalmirova.exe.new";
  std::ofstream(exe, std::ios::binary) << "running";
  std::ofstream(fresh, std::ios::binary) << "downloaded";

  // Onto an existing name: refused, both files as they were.
  const Error refused = renameFile(u8(fresh), u8(exe));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused.message().rfind("rename " + u8(fresh) + ": ", 0), 0u) << refused.message();
  EXPECT_EQ(readWithStdlib(exe), "running");
  EXPECT_EQ(readWithStdlib(fresh), "downloaded");

  // The two moves of a swap.
  ASSERT_FALSE(renameFile(u8(exe), u8(old)));
  ASSERT_FALSE(renameFile(u8(fresh), u8(exe)));
  EXPECT_EQ(readWithStdlib(exe), "downloaded");
  EXPECT_EQ(readWithStdlib(old), "running");
  EXPECT_EQ(namesIn(dir_), (std::set<std::wstring>{L"Kalmirova.exe", L"Kalmirova.exe.old"}));
}

TEST_F(Win32FilesTest, ModificationTimeIsNanosecondsSinceTheUnixEpoch) {
  using namespace std::chrono;
  const fs::path target = dir_ / L"stamp";
  std::ofstream(target) << "x";

  // 2021-03-04 05:06:07.890 UTC, written as the system's calendar time.
  const SYSTEMTIME st{2021, 3, 4, 4, 5, 6, 7, 890};
  FILETIME ft{};
  ASSERT_TRUE(::SystemTimeToFileTime(&st, &ft));
  const HANDLE h =
      ::CreateFileW(target.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(::SetFileTime(h, nullptr, nullptr, &ft));
  ::CloseHandle(h);

  const auto want = sys_days{year{2021} / March / 4} + hours{5} + minutes{6} + seconds{7} + milliseconds{890};
  EXPECT_EQ(modificationTime(u8(target)), duration_cast<nanoseconds>(want.time_since_epoch()).count());
}

TEST(Win32Random, GivesTheAskedLengthAndFreshBytes) {
  for (std::size_t n : {0u, 1u, 32u, 5000u}) {
    auto a = randomBytes(n);
    ASSERT_TRUE(a.ok()) << a.error().message();
    EXPECT_EQ(a->size(), n);
    if (n < 32) continue;
    auto b = randomBytes(n);
    ASSERT_TRUE(b.ok());
    EXPECT_NE(*a, *b) << n;
    EXPECT_NE(a->find_first_not_of((*a)[0]), std::string::npos) << "constant output of " << n << " bytes";
  }
}

// Sets or removes a variable for one test and puts the old value back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
    wchar_t buf[32768];
    const DWORD n = ::GetEnvironmentVariableW(name, buf, 32768);
    if (n > 0 && n < 32768) old_ = std::wstring(buf, n);
    ::SetEnvironmentVariableW(name, value);
  }
  ~ScopedEnv() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

TEST(Win32Env, GetEnvReadsTheProcessEnvironmentAsUTF8) {
  const std::wstring longValue(1000, L'ư');
  std::string longUTF8;
  for (int i = 0; i < 1000; ++i) longUTF8 += "ư";
  struct Case {
    const wchar_t* value;  // null: not set
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {L"Tiếng Việt — ổn định", "Tiếng Việt — ổn định"},
      {L"", ""},
      {nullptr, std::nullopt},
      {longValue.c_str(), longUTF8},
  };
  for (const auto& c : cases) {
    ScopedEnv env(L"KLMR_TEST_VALUE", c.value);
    EXPECT_EQ(getEnv("KLMR_TEST_VALUE"), c.want) << (c.want ? c.want->substr(0, 40) : "(unset)");
  }
}

TEST(Win32Env, AppDataRootIsAPPDATAOnly) {
  struct Case {
    const wchar_t* value;
    std::optional<std::string> want;  // nullopt: an error
  };
  const Case cases[] = {
      {L"D:\\Hồ sơ\\Roaming", "D:\\Hồ sơ\\Roaming"},
      {L"", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv env(L"APPDATA", c.value);
    auto r = appDataRoot();
    if (c.want) {
      ASSERT_TRUE(r.ok()) << r.error().message();
      EXPECT_EQ(*r, *c.want);
    } else {
      EXPECT_FALSE(r.ok()) << *r;
    }
  }
}

TEST(Win32Env, ExecutablePathNamesThisProgram) {
  auto p = executablePath();
  ASSERT_TRUE(p.ok()) << p.error().message();
  EXPECT_TRUE(fileExists(*p)) << *p;
  const std::string name = "platform_win32_test.exe";
  ASSERT_GT(p->size(), name.size());
  EXPECT_EQ(::lstrcmpiA(p->substr(p->size() - name.size()).c_str(), name.c_str()), 0) << *p;
}

TEST(Win32Instance, OnlyOneHolderUntilItCloses) {
  const InstanceAcquire first = acquireInstance();
  ASSERT_TRUE(first.acquired);
  ASSERT_NE(first.handle, 0u);

  const InstanceAcquire second = acquireInstance();
  EXPECT_FALSE(second.acquired);
  EXPECT_EQ(second.handle, 0u);

  closeInstance(first.handle);
  const InstanceAcquire third = acquireInstance();
  EXPECT_TRUE(third.acquired);
  EXPECT_NE(third.handle, 0u);
  closeInstance(third.handle);
}

HWND makeWindow(const wchar_t* cls, const wchar_t* title) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = cls;
  ::RegisterClassW(&wc);  // already registered by an earlier case: fine
  return ::CreateWindowExW(0, cls, title, WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, wc.hInstance,
                           nullptr);
}

TEST(Win32Instance, FocusExistingShowsTheLauncherWindowOnly) {
  struct Case {
    const char* name;
    int show;  // how the window is left before the call; 0: never shown
  };
  const Case cases[] = {{"minimised", SW_SHOWMINIMIZED}, {"hidden", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND launcher = makeWindow(L"webview", L"Kalmirô");
    // Wine started without an X display has no desktop to put windows on.
    if (launcher == nullptr) GTEST_SKIP() << "no desktop: windows cannot be created here";
    // Made later, so the search meets them first: each matches on one of class and title only.
    const HWND sameTitle = makeWindow(L"KlmrOther", L"Kalmirô");
    const HWND sameClass = makeWindow(L"webview", L"Kalmiro");
    if (c.show != 0) ::ShowWindow(launcher, c.show);
    ASSERT_EQ(::IsIconic(launcher) != FALSE, c.show == SW_SHOWMINIMIZED);

    focusExisting();

    EXPECT_TRUE(::IsWindowVisible(launcher));
    EXPECT_FALSE(::IsIconic(launcher));
    EXPECT_FALSE(::IsWindowVisible(sameTitle));
    EXPECT_FALSE(::IsWindowVisible(sameClass));
    for (HWND w : {launcher, sameTitle, sameClass}) ::DestroyWindow(w);
  }
}

TEST(Win32Dialogs, HookAnswersInsteadOfTheUser) {
  std::vector<std::string> seen;
  setMessageBoxHook([&](const std::string& caption, const std::string& text, unsigned flags) {
    seen = {caption, text, std::to_string(flags)};
    return kAnswerNo;
  });
  const int answer = showMessageBox("Kalmirô", "Vào game ngay?", kBoxYesNoCancelWarn);
  setMessageBoxHook({});

  EXPECT_EQ(answer, kAnswerNo);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Kalmirô", "Vào game ngay?", std::to_string(kBoxYesNoCancelWarn)}));
}

}  // namespace
}  // namespace klmr::platform
