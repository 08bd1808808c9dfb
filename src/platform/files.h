// Files of the data folder. Paths are UTF-8 text on every platform.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace klmr::platform {

// The separator used when joining a folder and a name.
extern const char kPathSeparator;

std::string joinPath(std::string_view dir, std::string_view name);

// The folder part of a path: everything before the last "\" or "/"; "." when there is neither.
inline std::string dirOf(const std::string& path) {
  const auto pos = path.find_last_of("\\/");
  if (pos == std::string::npos) return ".";
  return path.substr(0, pos);
}

// Creates the folder and its missing parents, accessible to the owner only.
Error createDirectories(const std::string& dir);

// Replaces `path` with `bytes`: creates the containing folder (owner only), writes a temporary file
// that belongs to this writer alone (owner read/write), flushes it to disk, moves it over `path` and
// flushes the move. Two writers at once never produce a mixed file.
Error writeFileAtomic(const std::string& path, std::string_view bytes);

// Reads a whole file; fails with the system's message.
Result<std::string> readFile(const std::string& path);

// Modification time of a file in nanoseconds since the epoch, or nullopt when it cannot be queried.
std::optional<std::int64_t> modificationTime(const std::string& path);

bool fileExists(const std::string& path);
// Both paths name the same existing file (links and, on Windows, letter case resolved).
bool sameFile(const std::string& a, const std::string& b);

// Moves a file to a new name; fails when the new name exists.
Error renameFile(const std::string& from, const std::string& to);

// Deletes a file (not a folder); fails when it is missing or cannot be deleted.
Error removeFile(const std::string& path);

// Adds `bytes` at the end of `path` (created for the owner only when missing) and returns the file's
// size after the write. With no bytes it only tells the size.
Result<std::uint64_t> appendFile(const std::string& path, std::string_view bytes);

// A file written from the start as a stream, for downloads.
class OutFile {
 public:
  virtual ~OutFile() = default;  // closes the file when `close` was not called
  virtual Error write(std::string_view bytes) = 0;
  // Closes the file; its error is that of flushing the written bytes.
  virtual Error close() = 0;
};

// Creates `path` or empties an existing file (read and write for everyone, less the process's
// default mask; on Linux also execute when `program`, so a downloaded program can be started).
Result<std::unique_ptr<OutFile>> createFile(const std::string& path, bool program = false);

}  // namespace klmr::platform
