#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "platform/win32/internal.h"

namespace klmr::platform {

using win32::pathError;
using win32::widePath;

const char kPathSeparator = '\\';

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  out += name;
  return out;
}

namespace {

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

bool isDriveRoot(const std::string& path) {
  return (path.size() == 2 && path[1] == ':') || (path.size() == 3 && path[1] == ':' && isSeparator(path[2]));
}

// The folder holding `path`. A root ("C:\", "C:", "\") is its own parent, which ends the climb in
// createDirectories.
std::string parentOf(const std::string& path) {
  const auto pos = path.find_last_of("\\/");
  if (pos == std::string::npos) return isDriveRoot(path) ? path : ".";
  if (pos == 0) return path.substr(0, 1);
  if (pos == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, pos);
}

std::string trimTrailingSeparators(std::string path) {
  while (path.size() > 1 && isSeparator(path.back()) && !isDriveRoot(path)) path.pop_back();
  return path;
}

bool isDirectory(const std::wstring& path) {
  const DWORD attrs = ::GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Error writeAll(HANDLE h, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr)) {
      return pathError("write", path, ::GetLastError());
    }
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace

Error createDirectories(const std::string& dir) {
  if (dir.empty()) return {};
  const std::string d = trimTrailingSeparators(dir);
  const auto wide = widePath(d);
  if (!wide) return pathError("mkdir", d, ERROR_INVALID_NAME);
  const DWORD attrs = ::GetFileAttributesW(wide->c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) {
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return {};
    return pathError("mkdir", d, ERROR_ALREADY_EXISTS);
  }
  if (::CreateDirectoryW(wide->c_str(), nullptr)) return {};
  DWORD err = ::GetLastError();
  if (err == ERROR_PATH_NOT_FOUND) {
    const std::string parent = parentOf(d);
    if (parent != d) {
      if (Error e = createDirectories(parent)) return e;
      if (::CreateDirectoryW(wide->c_str(), nullptr)) return {};
      err = ::GetLastError();
    }
  }
  // Someone else may have made it in between.
  if (err == ERROR_ALREADY_EXISTS && isDirectory(*wide)) return {};
  return pathError("mkdir", d, err);
}

Error writeFileAtomic(const std::string& path, std::string_view bytes) {
  if (Error e = createDirectories(parentOf(path))) return e;

  // A name of this writer's own: two processes (or threads) saving the same file never share it.
  static std::atomic<unsigned> counter{0};
  const std::string tmp = path + "." + std::to_string(::GetCurrentProcessId()) + "-" +
                          std::to_string(counter.fetch_add(1)) + ".tmp";
  const auto wideTmp = widePath(tmp);
  const auto wideTarget = widePath(path);
  if (!wideTmp || !wideTarget) return pathError("open", tmp, ERROR_INVALID_NAME);

  const HANDLE h = ::CreateFileW(wideTmp->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return pathError("open", tmp, ::GetLastError());
  Error err = writeAll(h, bytes, tmp);
  if (!err && !::FlushFileBuffers(h)) err = pathError("sync", tmp, ::GetLastError());
  if (!::CloseHandle(h) && !err) err = pathError("close", tmp, ::GetLastError());
  if (!err) err = win32::replaceFile(*wideTmp, *wideTarget, tmp);
  if (err) ::DeleteFileW(wideTmp->c_str());
  return err;
}

Result<std::string> readFile(const std::string& path) {
  const auto wide = widePath(path);
  if (!wide) return pathError("open", path, ERROR_INVALID_NAME);
  // Sharing delete as well: a reader must never make a concurrent save's replace fail.
  const HANDLE h =
      ::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return pathError("open", path, ::GetLastError());
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      const DWORD err = ::GetLastError();
      ::CloseHandle(h);
      return pathError("read", path, err);
    }
    if (n == 0) break;
    out.append(buf, n);
  }
  ::CloseHandle(h);
  return out;
}

std::optional<std::int64_t> modificationTime(const std::string& path) {
  const auto wide = widePath(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!wide || !::GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  // FILETIME counts 100 ns steps since 1601-01-01.
  constexpr std::int64_t kUnixEpochIn100ns = 116'444'736'000'000'000;
  const std::int64_t ticks = (std::int64_t(data.ftLastWriteTime.dwHighDateTime) << 32) |
                             std::int64_t(data.ftLastWriteTime.dwLowDateTime);
  return (ticks - kUnixEpochIn100ns) * 100;
}

bool fileExists(const std::string& path) {
  const auto wide = widePath(path);
  return wide && ::GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool sameFile(const std::string& a, const std::string& b) {
  const auto wideA = widePath(a);
  const auto wideB = widePath(b);
  if (!wideA || !wideB) return false;
  std::error_code ec;
  return std::filesystem::equivalent(std::filesystem::path(*wideA), std::filesystem::path(*wideB), ec) && !ec;
}

Error renameFile(const std::string& from, const std::string& to) {
  const auto wideFrom = widePath(from);
  const auto wideTo = widePath(to);
  if (!wideFrom || !wideTo) return pathError("rename", from, ERROR_INVALID_NAME);
  // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail. A running executable
  // may be moved this way too, which the self-update relies on.
  if (!::MoveFileExW(wideFrom->c_str(), wideTo->c_str(), MOVEFILE_WRITE_THROUGH)) {
    return pathError("rename", from, ::GetLastError());
  }
  return {};
}

}  // namespace klmr::platform

namespace klmr::platform {

Error removeFile(const std::string& path) {
  const auto wide = widePath(path);
  if (!wide) return pathError("remove", path, ERROR_INVALID_NAME);
  if (!::DeleteFileW(wide->c_str())) return pathError("remove", path, ::GetLastError());
  return {};
}

namespace {

class Win32OutFile final : public OutFile {
 public:
  Win32OutFile(HANDLE h, std::string path) : h_(h), path_(std::move(path)) {}
  ~Win32OutFile() override { (void)close(); }
  Error write(std::string_view bytes) override {
    if (h_ == INVALID_HANDLE_VALUE) return pathError("write", path_, ERROR_INVALID_HANDLE);
    return writeAll(h_, bytes, path_);
  }
  Error close() override {
    if (h_ == INVALID_HANDLE_VALUE) return {};
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(h)) return pathError("close", path_, ::GetLastError());
    return {};
  }

 private:
  HANDLE h_;
  std::string path_;
};

}  // namespace

Result<std::unique_ptr<OutFile>> createFile(const std::string& path, bool /*program*/) {
  const auto wide = widePath(path);
  if (!wide) return pathError("create", path, ERROR_INVALID_NAME);
  const HANDLE h = ::CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return pathError("create", path, ::GetLastError());
  return std::unique_ptr<OutFile>(std::make_unique<Win32OutFile>(h, path));
}

Result<std::uint64_t> appendFile(const std::string& path, std::string_view bytes) {
  const auto wide = widePath(path);
  if (!wide) return pathError("open", path, ERROR_INVALID_NAME);
  // Shared for reading and for the move that rotates it, so a reader never blocks the writer.
  const HANDLE h =
      ::CreateFileW(wide->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return pathError("open", path, ::GetLastError());
  Error err = writeAll(h, bytes, path);
  LARGE_INTEGER size{};
  if (!err && !::GetFileSizeEx(h, &size)) err = pathError("size", path, ::GetLastError());
  ::CloseHandle(h);
  if (err) return err;
  return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace klmr::platform
