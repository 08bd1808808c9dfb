#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/posix/file_faults.h"
#include "platform/posix/internal.h"

namespace klmr::platform {

using posix::pathError;

const char kPathSeparator = '/';

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

namespace {

// The armed fault: step + 1 (0: none), its errno and how many more calls it fails (-1: all).
std::atomic<int> faultStep{0};
std::mutex faultMu;
int faultErr = 0;   // faultMu
int faultLeft = 0;  // faultMu

// The errno injected at `step`, or 0 (always 0 in the product).
int injected(posix::FileStep step) {
  if (faultStep.load(std::memory_order_relaxed) == 0) return 0;
  std::lock_guard lock(faultMu);
  if (faultStep.load() != static_cast<int>(step) + 1) return 0;
  if (faultLeft > 0 && --faultLeft == 0) faultStep.store(0);
  return faultErr;
}

std::string parentOf(const std::string& path) {
  auto pos = path.find_last_of('/');
  if (pos == std::string::npos) return ".";
  if (pos == 0) return "/";
  return path.substr(0, pos);
}

Error writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return pathError("write", path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Flushes a folder so that a rename inside it survives a power cut.
void syncDir(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Error createDirectories(const std::string& dir) {
  if (dir.empty()) return {};
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return pathError("mkdir", dir, ENOTDIR);
  }
  const std::string parent = parentOf(dir);
  if (parent != dir) {
    if (Error e = createDirectories(parent)) return e;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return pathError("mkdir", dir, errno);
  return {};
}

Error writeFileAtomic(const std::string& path, std::string_view bytes) {
  const std::string dir = parentOf(path);
  if (Error e = createDirectories(dir)) return e;

  // A name of this writer's own: two processes (or threads) saving the same file never share it.
  static std::atomic<unsigned> counter{0};
  const std::string tmp =
      path + "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return pathError("open", tmp, errno);
  Error err = writeAll(fd, bytes, tmp);
  if (!err) {
    if (int e = injected(posix::FileStep::Write)) err = pathError("write", tmp, e);
  }
  if (!err && ::fsync(fd) != 0) err = pathError("sync", tmp, errno);
  if (!err) {
    if (int e = injected(posix::FileStep::Sync)) err = pathError("sync", tmp, e);
  }
  if (::close(fd) != 0 && !err) err = pathError("close", tmp, errno);
  if (!err) {
    if (int e = injected(posix::FileStep::Rename)) err = pathError("rename", tmp, e);
  }
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = pathError("rename", tmp, errno);
  if (err) {
    ::unlink(tmp.c_str());
    return err;
  }
  syncDir(dir);
  return {};
}

namespace posix {

void failNextFileStep(FileStep step, int err, int times) {
  std::lock_guard lock(faultMu);
  faultErr = err;
  faultLeft = times < 0 ? -1 : times;
  faultStep.store(times == 0 ? 0 : static_cast<int>(step) + 1);
}

void clearFileFaults() {
  std::lock_guard lock(faultMu);
  faultStep.store(0);
}

}  // namespace posix

Result<std::string> readFile(const std::string& path) {
  if (int e = injected(posix::FileStep::Read)) return pathError("open", path, e);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return pathError("open", path, errno);
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      return pathError("read", path, saved);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::optional<std::int64_t> modificationTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Error renameFile(const std::string& from, const std::string& to) {
  if (int e = injected(posix::FileStep::Move)) return pathError("rename", from, e);
  // link + unlink instead of rename: rename would silently replace an existing file.
  if (::link(from.c_str(), to.c_str()) != 0) return pathError("rename", from, errno);
  ::unlink(from.c_str());
  return {};
}

}  // namespace klmr::platform

namespace klmr::platform {

Error removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return pathError("remove", path, errno);
  return {};
}

namespace {

class PosixOutFile final : public OutFile {
 public:
  PosixOutFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixOutFile() override { (void)close(); }
  Error write(std::string_view bytes) override {
    if (fd_ < 0) return pathError("write", path_, EBADF);
    return writeAll(fd_, bytes, path_);
  }
  Error close() override {
    if (fd_ < 0) return {};
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return pathError("close", path_, errno);
    return {};
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

Result<std::unique_ptr<OutFile>> createFile(const std::string& path, bool program) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, program ? 0777 : 0666);
  if (fd < 0) return pathError("create", path, errno);
  return std::unique_ptr<OutFile>(std::make_unique<PosixOutFile>(fd, path));
}

Result<std::uint64_t> appendFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return pathError("open", path, errno);
  Error err = writeAll(fd, bytes, path);
  struct stat st {};
  if (!err && ::fstat(fd, &st) != 0) err = pathError("stat", path, errno);
  ::close(fd);
  if (err) return err;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace klmr::platform
