// A flood of failing service calls and malformed page requests: the log stays within its two files
// of 1 MiB and the launcher keeps serving.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "launcher_fixture.h"
#include "platform/log_file.h"
#include "raw_client.h"

namespace klmr::app {
namespace {

constexpr std::uint64_t kBound = 1 << 20;

std::uint64_t sizeOf(const std::string& path) {
  auto text = platform::readFile(path);
  return text.ok() ? text->size() : 0;
}

class LogFloodTest : public test::LauncherFixture {
 protected:
  // The log of a launcher in use for a while, close to its bound.
  void SetUp() override {
    LauncherFixture::SetUp();
    std::string earlier;
    while (earlier.size() < kBound - 100'000) earlier += "2026-01-01 10:00:00.000 INFO  game: an earlier line\n";
    ASSERT_FALSE(platform::writeFileAtomic(platform::joinPath(app->dataDir, platform::kLogFileName), earlier));
    log::install(std::make_shared<platform::LogFile>(app->dataDir));
  }
  void TearDown() override {
    log::install(nullptr);
    LauncherFixture::TearDown();
  }
  int port() const { return std::stoi(ui->addr().substr(ui->addr().rfind(':') + 1)); }
};

TEST_F(LogFloodTest, StaysAtItsBoundAndTheLauncherServes) {
  service->addAccount("alice", "secret1");
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(post("/api/accounts/save", {{"username", "alice"}, {"password", "wrong"}})["code"],
              "bad_login");
  }

  std::atomic<int> refused{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&] {
      for (int i = 0; i < 2500; ++i) {
        test::RawConnection c;
        if (!c.open(port()) || !c.send("NOT HTTP AT ALL\r\n\r\n")) continue;
        if (c.read().status == 400) ++refused;
      }
    });
  }
  for (auto& s : senders) s.join();
  EXPECT_EQ(refused.load(), 10000);

  // Still serving, and still logging: the last failure is the log's last line.
  EXPECT_EQ(state()["maxInstances"], 5);
  EXPECT_EQ(post("/api/accounts/save", {{"username", "nobody"}, {"password", "wrong"}})["ok"], false);
  log::flush();
  const auto last = platform::lastLogLines(app->dataDir, 1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_NE(last[0].find("/account/api/launcher-token failed"), std::string::npos) << last[0];

  const std::string current = platform::joinPath(app->dataDir, platform::kLogFileName);
  const std::string old = platform::joinPath(app->dataDir, platform::kOldLogFileName);
  EXPECT_LE(sizeOf(current), kBound);
  EXPECT_LE(sizeOf(old), kBound);
  EXPECT_GT(sizeOf(old), kBound - 2048) << "the file was filled up to its bound before the move";
  EXPECT_FALSE(platform::fileExists(current + ".2"));
  const auto lines = platform::lastLogLines(app->dataDir, 100000);
  const auto count = [&](std::string_view what) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(what) != l.npos; });
  };
  EXPECT_GT(count("page: malformed request refused"), 1000);
}

}  // namespace
}  // namespace klmr::app
