// Saved files survive a crash and a failing disk: a child process saves in a loop while this process
// kills it at random moments, and each step of a save is made to fail once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "core/json.h"
#include "platform/files.h"
#include "platform/posix/file_faults.h"
#include "test_dir.h"

namespace klmr {
namespace {

// Version `n` of a file of about `size` bytes; every version differs in content and length.
Json version(std::int64_t n, std::size_t size) {
  return Json{{"n", n}, {"pad", std::string(size + static_cast<std::size_t>(n % 97), char('a' + n % 26))}};
}

// The version number a file holds, or a failure when it is not exactly one whole version.
::testing::AssertionResult wholeVersion(const std::string& path, std::size_t size, std::int64_t& n) {
  auto text = platform::readFile(path);
  if (!text.ok()) return ::testing::AssertionFailure() << "unreadable: " << text.error().message();
  if (text->empty()) return ::testing::AssertionFailure() << "empty file";
  auto doc = decodeDocument(*text);
  if (!doc.ok()) return ::testing::AssertionFailure() << "not JSON: " << doc.error().message();
  if (!doc->is_object() || !(*doc)["n"].is_number_integer()) return ::testing::AssertionFailure() << "no version";
  n = (*doc)["n"].get<std::int64_t>();
  if (*doc != version(n, size)) return ::testing::AssertionFailure() << "mixed content at version " << n;
  return ::testing::AssertionSuccess();
}

// Kills per file kind: 250 keeps the suite within its time limit; KLMR_CRASH_KILLS=1000 for the full run.
int killsWanted() {
  const char* v = std::getenv("KLMR_CRASH_KILLS");
  return v ? std::atoi(v) : 250;
}

struct FileKind {
  const char* name;
  std::size_t size;
};

// A small settings-like file and an accounts-like file large enough to take several writes.
const FileKind kKinds[] = {{"settings.json", 100}, {"accounts.json", 256 * 1024}};

TEST(AtomicFile, KilledWhileSavingLeavesOldOrNewVersion) {
  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  for (const FileKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TestDir dir;
    const std::string path = dir.path() + "/" + kind.name;
    ASSERT_FALSE(writeJSONAtomic(path, version(0, kind.size)));
    std::int64_t last = 0;
    const int kills = killsWanted();
    for (int i = 0; i < kills; ++i) {
      int saved[2];
      ASSERT_EQ(::pipe(saved), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(saved[0]);
        for (std::int64_t n = last + 1;; ++n) {
          if (writeJSONAtomic(path, version(n, kind.size))) ::_exit(3);
          if (n == last + 1 && ::write(saved[1], "s", 1) != 1) ::_exit(4);
        }
      }
      ::close(saved[1]);
      // Once one save is complete, the kill lands anywhere in the saves that follow.
      char byte = 0;
      ASSERT_EQ(::read(saved[0], &byte, 1), 1) << "the saver failed before its first save";
      ::close(saved[0]);
      std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
      ::kill(child, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped on its own, status " << status;
      std::int64_t n = -1;
      ASSERT_TRUE(wholeVersion(path, kind.size, n)) << "after kill " << i << ", seed " << seed;
      // The saver had finished a newer save before it was killed: that one (or a later one) must be there.
      ASSERT_GT(n, last) << "an older version came back after kill " << i << ", seed " << seed;
      last = n;
    }
    std::printf("%s: %d kills, all whole, last version %lld\n", kind.name, kills, static_cast<long long>(last));
  }
}

TEST(AtomicFile, FailingStepKeepsOldFileAndReportsIt) {
  using platform::posix::FileStep;
  const struct {
    FileStep step;
    int err;
    const char* word;  // what the error says failed
  } cases[] = {
      {FileStep::Write, ENOSPC, "write"},
      {FileStep::Sync, EIO, "sync"},
      {FileStep::Rename, EACCES, "rename"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    TestDir dir;
    const std::string path = dir.path() + "/settings.json";
    ASSERT_FALSE(writeJSONAtomic(path, version(1, 100)));

    platform::posix::failNextFileStep(c.step, c.err);
    Error err = writeJSONAtomic(path, version(2, 100));
    ASSERT_TRUE(err) << "a failed save was reported as success";
    EXPECT_NE(err.message().find(c.word), std::string::npos) << err.message();

    std::int64_t n = -1;
    ASSERT_TRUE(wholeVersion(path, 100, n));
    EXPECT_EQ(n, 1) << "the old file was replaced by a failed save";
    // No temporary file is left behind.
    EXPECT_EQ(dir.entries(""), std::vector<std::string>{"settings.json"});

    // The fault was used up: the next save goes through.
    ASSERT_FALSE(writeJSONAtomic(path, version(3, 100)));
    ASSERT_TRUE(wholeVersion(path, 100, n));
    EXPECT_EQ(n, 3);
  }
}

}  // namespace
}  // namespace klmr
