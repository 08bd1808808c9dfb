// The log's lines and its file: what a line may hold, how it reads, and the two bounded files written
// by a thread of their own.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <thread>

#include "base/log.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "test_dir.h"

namespace klmr {
namespace {

// Only parts that cannot carry a body or a token by accident make a line.
template <class T>
concept Loggable = requires(std::string& out, const T& part) {
  log::detail::put(out, part);
};
static_assert(Loggable<int> && Loggable<std::int64_t> && Loggable<log::Text> && Loggable<log::Path> &&
              Loggable<Error>);
static_assert(!Loggable<std::string>, "a plain string could be a request body or a token");
static_assert(!Loggable<const char*>, "a char pointer could be a string's c_str()");
static_assert(!Loggable<std::string_view>);

TEST(LogText, IsOneCleanUtf8Line) {
  const std::string longText(log::kMaxText - 1, 'a');
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"plain", "origin failed", "origin failed"},
      {"line breaks and tabs", "a\nb\r\tc\x7f", "a b  c "},
      {"Vietnamese kept", "Sai mật khẩu", "Sai mật khẩu"},
      {"stray bytes", "a\xff\xc3(b",
       "a?"
       "?(b"},
      {"overlong and surrogate forms", "\xc0\xaf\xed\xa0\x80", "?????"},
      {"cut at the bound", std::string(log::kMaxText + 50, 'x'), std::string(log::kMaxText, 'x')},
      {"never inside a character", longText + "ệ", longText},
  };
  for (const auto& c : cases) EXPECT_EQ(log::cleanText(c.in), c.want) << c.name;
}

TEST(LogText, PathsLeaveOutQueryAndFragment) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://a.example/account/api/launcher-token", "https://a.example/account/api/launcher-token"},
      {"https://a.example/s/sv/version.txt?t=123&lt=TOKEN", "https://a.example/s/sv/version.txt"},
      {"/api/state#k=KEY", "/api/state"},
      {"?only=query", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(log::Path(in).text, want) << in;
}

TEST(LogText, LineHasLocalTimeLevelAndArea) {
  const auto at = std::chrono::system_clock::from_time_t(1'700'000'000) + std::chrono::milliseconds(42);
  const std::string line = log::formatLine(at, log::Level::Warn, log::Area::Service, "x failed");
  EXPECT_TRUE(
      std::regex_match(line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.042 WARN  service: x failed\n)")))
      << line;
  EXPECT_NE(log::formatLine(at, log::Level::Error, log::Area::Update, "").find(" ERROR update: "),
            std::string::npos);
}

class LogFileTest : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return platform::joinPath(dir.path(), name); }
  std::string read(const char* name) const {
    auto text = platform::readFile(path(name));
    return text.ok() ? *text : std::string();
  }
  TestDir dir;
};

TEST_F(LogFileTest, WritesEveryLineInOrderFromManyThreads) {
  {
    platform::LogFile file(dir.path());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&file, t] {
        for (int i = 0; i < 200; ++i) {
          file.add(log::Level::Info, log::Area::Game, "t" + std::to_string(t) + " n" + std::to_string(i));
        }
      });
    }
    for (auto& th : threads) th.join();
    file.flush();
    const auto lines = platform::lastLogLines(dir.path(), 10000);
    ASSERT_EQ(lines.size(), 800u);
    std::map<std::string, int> next;  // per thread, the number its next line must carry
    for (const auto& l : lines) {
      std::smatch m;
      ASSERT_TRUE(std::regex_search(l, m, std::regex(R"(INFO  game: (t\d) n(\d+)$)"))) << l;
      EXPECT_EQ(std::stoi(m[2]), next[m[1]]++) << l;
    }
  }
  // A new start appends to the same file.
  platform::LogFile again(dir.path());
  again.add(log::Level::Error, log::Area::Launcher, "second start");
  again.flush();
  EXPECT_EQ(platform::lastLogLines(dir.path(), 1000).size(), 801u);
}

TEST_F(LogFileTest, MovesTheFullFileAsideOnceAndStaysWithinTheBound) {
  constexpr std::uint64_t kBound = 4096;
  platform::LogFile file(dir.path(), {kBound, 4096});
  for (int i = 0; i < 500; ++i) {
    file.add(log::Level::Info, log::Area::Service, "line " + std::to_string(i) + std::string(40, '.'));
    if (i % 50 == 0) file.flush();  // batches of every size
  }
  file.flush();
  EXPECT_LE(read(platform::kLogFileName).size(), kBound);
  EXPECT_LE(read(platform::kOldLogFileName).size(), kBound);
  EXPECT_GT(read(platform::kOldLogFileName).size(), kBound - 120) << "filled before it was moved";
  EXPECT_FALSE(platform::fileExists(path("launcher.log.2")));
  const auto lines = platform::lastLogLines(dir.path(), 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[2].find("line 499."), std::string::npos) << lines[2];
  EXPECT_NE(lines[0].find("line 497."), std::string::npos) << lines[0];
  EXPECT_EQ(read(platform::kLogFileName).find("line 0."), std::string::npos) << "the oldest lines are gone";
}

TEST_F(LogFileTest, AFullQueueDropsAndSaysHowMany) {
  platform::LogFile file(dir.path(), {1 << 20, 1});
  for (int i = 0; i < 2000; ++i) file.add(log::Level::Info, log::Area::Page, "flood " + std::to_string(i));
  file.flush();
  const std::string text = read(platform::kLogFileName);
  const std::regex dropped(R"(WARN  launcher: (\d+) lines dropped)");
  int counted = 0;
  int written = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), dropped); it != std::sregex_iterator();
       ++it) {
    counted += std::stoi((*it)[1]);
  }
  for (std::size_t at = text.find("flood "); at != std::string::npos; at = text.find("flood ", at + 1))
    ++written;
  EXPECT_GT(counted, 0) << "a queue of one cannot keep up with 2,000 lines";
  EXPECT_EQ(counted + written, 2000) << "every line is written or counted";
}

TEST_F(LogFileTest, LastLinesReadBothFiles) {
  struct Case {
    const char* name;
    std::string old, current;
    std::size_t count;
    std::vector<std::string> want;
  } cases[] = {
      {"no files", "", "", 5, {}},
      {"the current file only", "", "a\nb\nc\n", 2, {"b", "c"}},
      {"across the move", "a\nb\n", "c\n", 2, {"b", "c"}},
      {"fewer than asked", "a\n", "b\n", 10, {"a", "b"}},
      {"a last line without its end", "a\n", "b\nc", 2, {"b", "c"}},
      {"an old file cut short", "a\nb", "c\n", 3, {"a", "b", "c"}},
      {"empty lines kept", "", "a\n\nb\n", 3, {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    for (const char* name : {platform::kOldLogFileName, platform::kLogFileName})
      (void)platform::removeFile(path(name));
    if (!c.old.empty()) {
      ASSERT_FALSE(platform::writeFileAtomic(path(platform::kOldLogFileName), c.old));
    }
    if (!c.current.empty()) {
      ASSERT_FALSE(platform::writeFileAtomic(path(platform::kLogFileName), c.current));
    }
    EXPECT_EQ(platform::lastLogLines(dir.path(), c.count), c.want) << c.name;
  }
}

// A sink that keeps what it was given.
struct Kept final : log::Sink {
  void add(log::Level level, log::Area area, std::string_view text) override {
    lines.push_back(std::string(log::levelName(level)) + " " + std::string(log::areaName(area)) + ": " +
                    std::string(text));
  }
  void flush() override {}
  std::vector<std::string> lines;
};

TEST(Log, PartsMakeTheLineAndNothingGoesWithoutASink) {
  auto kept = std::make_shared<Kept>();
  log::info(log::Area::Game, "before any sink");
  log::install(kept);
  const std::string url = "https://a.example/p?lt=SECRET";
  log::warn(log::Area::Service, log::Path(url), " failed: status ", 503, ", sent ", true, ": ",
            Error::New("Máy chủ\nbận"));
  log::error(log::Area::Files, log::Text("x.json"), ": ", Error());
  log::install(nullptr);
  log::info(log::Area::Game, "after the sink went");
  EXPECT_EQ(kept->lines, (std::vector<std::string>{
                             "WARN service: https://a.example/p failed: status 503, sent yes: Máy chủ bận",
                             "ERROR files: x.json: no error",
                         }));
}

}  // namespace
}  // namespace klmr
