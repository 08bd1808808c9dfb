// The Linux runtime folder that holds the single-instance lock and the page address: without
// XDG_RUNTIME_DIR it is made under TMPDIR, and used only when it is this user's own and closed to
// others, so another local user can neither hold the lock nor plant an address.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/files.h"
#include "platform/instance.h"
#include "platform/posix/internal.h"
#include "scoped_env.h"
#include "test_dir.h"

namespace klmr::platform {
namespace {

namespace fs = std::filesystem;

class RuntimeDirTest : public ::testing::Test {
 protected:
  RuntimeDirTest() : xdg_("XDG_RUNTIME_DIR", ""), tmp_("TMPDIR", dir.path()) {}
  std::string base() const { return dir.path() + "/kalmirova-" + std::to_string(::getuid()); }

  TestDir dir;

 private:
  test::ScopedEnv xdg_;  // empty counts as unset
  test::ScopedEnv tmp_;
};

TEST_F(RuntimeDirTest, FallbackIsMadeForTheOwnerOnly) {
  auto got = posix::runtimeDir();
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(*got, base() + "/kalmirova");
  for (const std::string& d : {base(), *got}) {
    struct stat st {};
    ASSERT_EQ(::lstat(d.c_str(), &st), 0) << d;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << d;
  }
  EXPECT_TRUE(posix::runtimeDir().ok()) << "found again as it was left";
}

TEST_F(RuntimeDirTest, UnsafeFallbackIsRefused) {
  const std::string elsewhere = dir.path() + "/elsewhere";
  const struct {
    const char* name;
    std::function<void()> plant;  // what another user left at the fallback's place
    const char* error;
  } cases[] = {
      {"open to others", [&] { fs::create_directory(base()); ::chmod(base().c_str(), 0777); }, "open to other users"},
      {"readable by the group", [&] { fs::create_directory(base()); ::chmod(base().c_str(), 0750); }, "open to other users"},
      {"a link to a private folder",
       [&] {
         fs::create_directory(elsewhere);
         ::chmod(elsewhere.c_str(), 0700);
         fs::create_directory_symlink(elsewhere, base());
       },
       "not a directory"},
      {"a file", [&] { ASSERT_FALSE(writeFileAtomic(base(), "x")); }, "not a directory"},
      {"inner folder open to others",
       [&] {
         fs::create_directory(base());
         ::chmod(base().c_str(), 0700);
         fs::create_directory(base() + "/kalmirova");
         ::chmod((base() + "/kalmirova").c_str(), 0755);
       },
       "open to other users"},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove_all(base(), ec);
    fs::remove_all(elsewhere, ec);
    c.plant();
    auto got = posix::runtimeDir();
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_NE(got.error().message().find(c.error), std::string::npos) << c.name << ": " << got.error().message();
  }
}

TEST_F(RuntimeDirTest, FolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  fs::create_directory(base());
  ::chmod(base().c_str(), 0700);
  ASSERT_EQ(::chown(base().c_str(), 4242, 4242), 0);
  auto got = posix::runtimeDir();
  ASSERT_FALSE(got.ok());
  EXPECT_NE(got.error().message().find("belongs to user 4242"), std::string::npos) << got.error().message();
}

// With a planted folder the launcher neither takes a lock there nor reads or writes an address.
TEST_F(RuntimeDirTest, PlantedFolderIsNotUsedForTheLockOrTheAddress) {
  fs::create_directories(base() + "/kalmirova");
  ::chmod(base().c_str(), 0777);
  const std::string planted = base() + "/kalmirova/launcher.address";
  ASSERT_FALSE(writeFileAtomic(planted, "http://attacker.example/"));
  const InstanceAcquire first = acquireInstance();
  const InstanceAcquire second = acquireInstance();
  EXPECT_TRUE(first.acquired);
  EXPECT_TRUE(second.acquired) << "no lock was taken that a second start could find";
  EXPECT_EQ(first.handle, 0u);
  EXPECT_FALSE(fs::exists(base() + "/kalmirova/launcher.lock"));
  announceInstance("http://127.0.0.1:1/#k=secret");
  EXPECT_EQ(*readFile(planted), "http://attacker.example/");
}

// The lock in a private folder works as before: held once, refused to a second taker.
TEST_F(RuntimeDirTest, PrivateFolderHoldsTheLock) {
  const InstanceAcquire first = acquireInstance();
  ASSERT_TRUE(first.acquired);
  EXPECT_NE(first.handle, 0u);
  EXPECT_FALSE(acquireInstance().acquired);
  closeInstance(first.handle);
  const InstanceAcquire again = acquireInstance();
  EXPECT_TRUE(again.acquired);
  closeInstance(again.handle);
}

}  // namespace
}  // namespace klmr::platform
