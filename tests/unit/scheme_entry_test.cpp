// The Linux desktop entry for klmr: links: its Exec= line must give the launcher's path back unchanged
// to a desktop that reads it, and it is written again only when it differs.
#include "platform/posix/scheme_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/files.h"
#include "platform/scheme.h"
#include "scoped_env.h"
#include "test_dir.h"

namespace klmr {
namespace {

// Reads the Exec= line as GLib does: the string escapes, then "%%", then the quoting of arguments.
std::vector<std::string> execArguments(const std::string& entry) {
  const auto start = entry.find("\nExec=");
  const auto end = entry.find('\n', start + 1);
  const std::string raw = entry.substr(start + 6, end - start - 6);
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      const char n = raw[++i];
      value += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
    } else {
      value += raw[i];
    }
  }
  for (std::size_t at = 0; (at = value.find("%%", at)) != std::string::npos; ++at) value.erase(at, 1);
  std::vector<std::string> args;
  std::string cur;
  bool quoted = false;
  bool inArg = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted) {
      if (c == '\\' && i + 1 < value.size()) {
        cur += value[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        cur += c;
      }
    } else if (c == '"') {
      quoted = inArg = true;
    } else if (c == ' ') {
      if (inArg) args.push_back(cur);
      cur.clear();
      inArg = false;
    } else {
      cur += c;
      inArg = true;
    }
  }
  if (inArg) args.push_back(cur);
  return args;
}

TEST(SchemeEntry, ExecGivesThePathBackWhateverItHolds) {
  const std::string paths[] = {
      "/opt/kalmirova/Kalmirova",
      "/home/a b/Kalmirô games/Kalmirova",
      "/tmp/say \"hi\"/Kalmirova",
      "/tmp/$HOME`id`/Kalmirova",
      "/tmp/back\\slash/Kalmirova",
      "/tmp/100%/Kalmirova",
  };
  for (const auto& path : paths) {
    const std::string entry = platform::posix::schemeDesktopEntry(path);
    const auto args = execArguments(entry);
    ASSERT_EQ(args.size(), 2u) << entry;
    EXPECT_EQ(args[0], path);
    EXPECT_EQ(args[1], "%u");
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/klmr;\n"), std::string::npos);
  }
}

TEST(SchemeEntry, WrittenOnlyWhenItDiffers) {
  TestDir dir;
  test::ScopedEnv data("XDG_DATA_HOME", dir.path());
  test::ScopedEnv path("PATH", dir.path());  // no xdg-mime
  const std::string file = platform::joinPath(platform::posix::applicationsDir(), platform::posix::kSchemeEntryName);

  ASSERT_FALSE(platform::registerScheme("/opt/k/Kalmirova"));
  ASSERT_EQ(platform::readFile(file).valueOr(""), platform::posix::schemeDesktopEntry("/opt/k/Kalmirova"));
  struct stat first {};
  ASSERT_EQ(::stat(file.c_str(), &first), 0);

  ASSERT_FALSE(platform::registerScheme("/opt/k/Kalmirova"));
  struct stat again {};
  ASSERT_EQ(::stat(file.c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, first.st_ino) << "an unchanged entry was written again";

  ASSERT_FALSE(platform::registerScheme("/srv/moved/Kalmirova"));
  EXPECT_EQ(platform::readFile(file).valueOr(""), platform::posix::schemeDesktopEntry("/srv/moved/Kalmirova"));

  EXPECT_TRUE(platform::registerScheme("/tmp/x\n[Desktop Entry]/Kalmirova"));
  EXPECT_EQ(platform::readFile(file).valueOr(""), platform::posix::schemeDesktopEntry("/srv/moved/Kalmirova"));
}

}  // namespace
}  // namespace klmr
