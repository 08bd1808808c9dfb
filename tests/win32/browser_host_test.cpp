// Browser mode on Windows: the forwarding page's place, content and access list, its removal, and the
// message loop without a window.
#include <windows.h>
// after windows.h, which they need
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/win32/forward_page.h"
#include "platform/win32/internal.h"
#include "platform/window_host.h"
#include "scoped_env.h"
#include "test_dir.h"

namespace klmr::platform {
namespace {

std::vector<unsigned char> userSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buf(size);
  EXPECT_TRUE(::GetTokenInformation(token, TokenUser, buf.data(), size, &size));
  ::CloseHandle(token);
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return {bytes, bytes + ::GetLengthSid(sid)};
}

struct Dacl {
  bool read = false;
  bool isProtected = false;
  std::vector<std::vector<unsigned char>> allowed;  // SIDs of the access-allowed entries
  int others = 0;                                   // entries of any other kind
};

Dacl daclOf(const std::string& path) {
  Dacl out;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoW(win32::toWide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &acl, nullptr, &sd) != ERROR_SUCCESS) {
    return out;
  }
  out.read = acl != nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (::GetSecurityDescriptorControl(sd, &control, &revision)) out.isProtected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(acl, i, &ace)) continue;
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      ++out.others;
      continue;
    }
    const PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    out.allowed.emplace_back(bytes, bytes + ::GetLengthSid(sid));
  }
  ::LocalFree(sd);
  return out;
}

// Opens the folder to everyone, as a folder made by something else could be.
void openToEveryone(const std::string& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;GA;;;WD)", SDDL_REVISION_1, &sd,
                                                                     nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  ASSERT_TRUE(::GetSecurityDescriptorDacl(sd, &present, &acl, &defaulted));
  ASSERT_EQ(::SetNamedSecurityInfoW(const_cast<LPWSTR>(win32::toWide(path).c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, acl, nullptr),
            ERROR_SUCCESS);
  ::LocalFree(sd);
}

class ForwardPageTest : public ::testing::Test {
 protected:
  TestDir dir;
  test::ScopedEnv local{"LOCALAPPDATA", dir.path()};
  const std::string folder = dir.path() + "\\Kalmirova\\page";
  const std::string page = folder + "\\page.html";
};

// Whether this system keeps the access list a program sets on a folder: Wine keeps only what Unix file
// modes can say, and reads back an access list of its own making.
bool keepsAccessLists(const std::string& probe) {
  if (createDirectories(probe)) return false;
  openToEveryone(probe);
  const Dacl d = daclOf(probe);
  return d.allowed.size() == 1 && d.allowed[0] != userSid();
}

TEST_F(ForwardPageTest, HoldsTheKeyedAddress) {
  const std::string url = "http://127.0.0.1:49152/#k=0123abcd&lang=en";
  auto written = win32::writeForwardPage(url);
  ASSERT_TRUE(written.ok()) << written.error().message();
  EXPECT_EQ(*written, page);
  auto text = readFile(page);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, forwardPage(url));
  EXPECT_NE(text->find("content=\"0;url=http://127.0.0.1:49152/#k=0123abcd&amp;lang=en\""), std::string::npos)
      << *text;
}

TEST_F(ForwardPageTest, ForThisUserAlone) {
  if (!keepsAccessLists(dir.path() + "\\probe")) {
    GTEST_SKIP() << "this system does not keep access lists (Wine); scripts/wine-browser-check.sh checks the "
                    "file modes Wine makes of them";
  }
  // Made beforehand and open to everyone: the launcher closes it again.
  ASSERT_FALSE(createDirectories(folder));
  openToEveryone(folder);
  ASSERT_TRUE(win32::writeForwardPage("http://127.0.0.1:49152/#k=0123abcd&lang=en").ok());

  const auto me = userSid();
  for (const std::string& path : {folder, page}) {
    SCOPED_TRACE(path);
    const Dacl d = daclOf(path);
    ASSERT_TRUE(d.read);
    EXPECT_EQ(d.others, 0);
    ASSERT_FALSE(d.allowed.empty());
    for (const auto& sid : d.allowed) EXPECT_EQ(sid, me) << "an entry for another account";
  }
  EXPECT_TRUE(daclOf(folder).isProtected) << "the parent's entries still reach the folder";
}

TEST_F(ForwardPageTest, RemovedOnlyWhileItIsStillOurs) {
  const std::string ours = "http://127.0.0.1:1/#k=aa&lang=vi";
  const std::string newer = "http://127.0.0.1:2/#k=bb&lang=vi";
  ASSERT_TRUE(win32::writeForwardPage(ours).ok());
  ASSERT_TRUE(win32::writeForwardPage(newer).ok());  // a launcher started meanwhile
  win32::removeForwardPage(forwardPage(ours));
  EXPECT_TRUE(fileExists(page)) << "another launcher's page was removed";
  win32::removeForwardPage(forwardPage(newer));
  EXPECT_FALSE(fileExists(page));
}

TEST_F(ForwardPageTest, NoLocalDataFolder) {
  test::ScopedEnv none{"LOCALAPPDATA", ""};
  EXPECT_FALSE(win32::writeForwardPage("http://127.0.0.1:1/#k=aa").ok());
}

// The loop without a window runs what other threads dispatch, in order, on its own thread, and ends
// when told; an `end` that comes before `run` is kept.
TEST(BrowserWindow, LoopWithoutAWindow) {
  auto host = createBrowserWindow({});
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(host->inBrowser());
  EXPECT_EQ(host->nativeHandle(), nullptr);
  const auto self = std::this_thread::get_id();
  std::vector<int> ran;
  bool sameThread = true;
  std::thread other([&] {
    for (int i = 0; i < 3; ++i) {
      host->dispatch([&, i] {
        ran.push_back(i);
        sameThread = sameThread && std::this_thread::get_id() == self;
      });
    }
    host->end();
  });
  other.join();
  host->run();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(sameThread);
}

}  // namespace
}  // namespace klmr::platform
