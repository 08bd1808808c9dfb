#include "platform/scheme.h"

#include <unistd.h>

#include <algorithm>

#include "platform/env.h"
#include "platform/files.h"
#include "platform/posix/internal.h"
#include "platform/posix/scheme_entry.h"

namespace klmr::platform {

namespace posix {

std::string schemeDesktopEntry(const std::string& exePath) {
  // Exec= quoting: inside double quotes, '"', '`', '$' and '\' take a backslash; the string escape of
  // the format then doubles every backslash once more, and '%' is written "%%" so it is not a field code.
  std::string quoted = "\"";
  for (char c : exePath) {
    if (c == '"' || c == '`' || c == '$') {
      quoted += "\\\\";
      quoted += c;
    } else if (c == '\\') {
      quoted += "\\\\\\\\";
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Kalmirô\n"
         "Comment=Opens Kalmirô share links in the launcher\n"
         "Exec=" + quoted + " %u\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "MimeType=x-scheme-handler/klmr;\n";
}

std::string applicationsDir() {
  if (auto data = getEnv("XDG_DATA_HOME"); data && !data->empty()) return joinPath(*data, "applications");
  auto home = getEnv("HOME");
  return joinPath(joinPath(home ? *home : std::string("."), ".local/share"), "applications");
}

}  // namespace posix

namespace {

// xdg-mime is a script found through PATH; without it the entry still serves desktops that read
// MimeType= from the applications folder.
bool haveProgram(const std::string& name) {
  auto path = getEnv("PATH");
  if (!path) return false;
  std::size_t start = 0;
  while (start <= path->size()) {
    const std::size_t end = std::min(path->find(':', start), path->size());
    const std::string dir = path->substr(start, end - start);
    if (!dir.empty() && ::access(joinPath(dir, name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

Error registerScheme(const std::string& exePath) {
  // A line break would end the Exec= line and let the rest of the path add keys of its own.
  if (std::any_of(exePath.begin(), exePath.end(), [](char c) { return c == '\n' || c == '\r'; })) {
    return Error::New("registerScheme: the launcher's path has a line break");
  }
  const std::string path = joinPath(posix::applicationsDir(), posix::kSchemeEntryName);
  const std::string entry = posix::schemeDesktopEntry(exePath);
  // Rewritten only when it differs, so an unchanged launcher touches nothing at start.
  if (auto current = readFile(path); current.ok() && *current == entry) return {};
  if (Error err = writeFileAtomic(path, entry)) return err;
  if (!haveProgram("xdg-mime")) return {};
  return posix::spawnDetached({"xdg-mime", "default", posix::kSchemeEntryName, "x-scheme-handler/klmr"});
}

}  // namespace klmr::platform
