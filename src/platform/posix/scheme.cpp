#include "platform/scheme.h"

#include "platform/env.h"
#include "platform/files.h"

namespace klmr::platform {

namespace {

// One Exec argument in double quotes: the quoting rules of desktop entries, then their string escapes.
std::string execArgument(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      quoted += "\\\\";
      if (c == '\\')
        quoted += "\\\\";
      else
        quoted += c;
      continue;
    }
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

Error registerScheme(const std::string& exe) {
  if (exe.find_first_of("\n\r") != std::string::npos) return Error::New("launcher path holds a line break");
  std::string base;
  if (auto data = getEnv("XDG_DATA_HOME"); data && !data->empty()) {
    base = *data;
  } else if (auto home = getEnv("HOME"); home && !home->empty()) {
    base = joinPath(*home, ".local/share");
  } else {
    return Error::New("no folder for desktop entries");
  }
  const std::string dir = joinPath(base, "applications");
  const std::string path = joinPath(dir, "kalmirova-klmr.desktop");
  const std::string entry =
      "[Desktop Entry]\nType=Application\nName=Kalmirô\nNoDisplay=true\nExec=" + execArgument(exe) +
      " %u\nMimeType=x-scheme-handler/klmr;\n";
  if (auto current = readFile(path); current.ok() && *current == entry) return {};
  if (Error err = createDirectories(dir)) return err;
  return writeFileAtomic(path, entry);
}

}  // namespace klmr::platform
