#include "endpoint.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#endif

namespace standin {

#ifdef _WIN32

namespace {

class PipeClient final : public Client {
 public:
  explicit PipeClient(HANDLE h) : h_(h) {}
  ~PipeClient() override {
    FlushFileBuffers(h_);
    DisconnectNamedPipe(h_);
  }
  bool readExact(char* buf, std::size_t n) override {
    std::size_t got = 0;
    while (got < n) {
      DWORD r = 0;
      if (!ReadFile(h_, buf + got, static_cast<DWORD>(n - got), &r, nullptr) && GetLastError() != ERROR_MORE_DATA) {
        return false;
      }
      if (r == 0) return false;
      got += r;
    }
    return true;
  }
  bool write(const std::string& bytes) override {
    DWORD w = 0;
    return WriteFile(h_, bytes.data(), static_cast<DWORD>(bytes.size()), &w, nullptr) && w == bytes.size();
  }

 private:
  HANDLE h_;
};

class PipeEndpoint final : public Endpoint {
 public:
  PipeEndpoint(HANDLE h, int index) : h_(h), index_(index) {}
  ~PipeEndpoint() override { CloseHandle(h_); }
  int index() const override { return index_; }
  std::unique_ptr<Client> accept() override {
    if (!ConnectNamedPipe(h_, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return nullptr;
    return std::make_unique<PipeClient>(h_);
  }

 private:
  HANDLE h_;
  int index_;
};

}  // namespace

std::unique_ptr<Endpoint> listenFirstFree() {
  for (int i = 0; i < 10; ++i) {
    const std::wstring name = L"\\\\.\\pipe\\discord-ipc-" + std::to_wstring(i);
    // Message mode, as the real client: a long message reaches a short read as ERROR_MORE_DATA.
    HANDLE h = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 1 << 16, 1 << 16, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) return std::make_unique<PipeEndpoint>(h, i);
  }
  return nullptr;
}

#else

namespace {

std::string folder() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return "/tmp";
}

class SocketClient final : public Client {
 public:
  explicit SocketClient(int fd) : fd_(fd) {}
  ~SocketClient() override { ::close(fd_); }
  bool readExact(char* buf, std::size_t n) override {
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = ::recv(fd_, buf + got, n - got, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    return true;
  }
  bool write(const std::string& bytes) override {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

 private:
  int fd_;
};

class SocketEndpoint final : public Endpoint {
 public:
  SocketEndpoint(int fd, int index, std::string path) : fd_(fd), index_(index), path_(std::move(path)) {}
  ~SocketEndpoint() override {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  int index() const override { return index_; }
  std::unique_ptr<Client> accept() override {
    for (;;) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c >= 0) return std::make_unique<SocketClient>(c);
      if (errno != EINTR) return nullptr;
    }
  }

 private:
  int fd_;
  int index_;
  std::string path_;
};

// A socket file nobody listens on is left over from a client that died: it may be taken over.
bool inUse(const sockaddr_un& addr) {
  const int probe = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const bool used = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(probe);
  return used;
}

}  // namespace

std::unique_ptr<Endpoint> listenFirstFree() {
  for (int i = 0; i < 10; ++i) {
    const std::string path = folder() + "/discord-ipc-" + std::to_string(i);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return nullptr;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (inUse(addr)) continue;
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 4) == 0) {
      return std::make_unique<SocketEndpoint>(fd, i, path);
    }
    ::close(fd);
  }
  return nullptr;
}

#endif

}  // namespace standin
