#include "platform/discord_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/env.h"
#include "platform/posix/internal.h"

namespace klmr::platform {

namespace {

std::string socketFolder() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    if (auto v = getEnv(name); v && !v->empty()) return *v;
  }
  return "/tmp";
}

class UnixPipe final : public DiscordPipe {
 public:
  explicit UnixPipe(int fd) : fd_(fd) {}
  ~UnixPipe() override { ::close(fd_); }

  Error readExact(char* buf, std::size_t n, std::chrono::milliseconds limit) override {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t got = 0;
    while (got < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Error::New("discord ipc: no reply in time");
      pollfd pfd{fd_, POLLIN, 0};
      const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return posix::pathError("poll", "discord ipc", errno);
      if (ready == 0) continue;
      const ssize_t r = ::recv(fd_, buf + got, n - got, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return posix::pathError("read", "discord ipc", errno);
      if (r == 0) return Error::New("discord ipc: connection closed");
      got += static_cast<std::size_t>(r);
    }
    return {};
  }

  bool alive() override {
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, 0) <= 0) return true;
    if ((pfd.revents & (POLLHUP | POLLERR)) != 0) return false;
    char c;
    return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) != 0;
  }

  Error write(std::string_view bytes) override {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // MSG_NOSIGNAL: a client that went away is an error here, not a SIGPIPE for the launcher.
      const ssize_t w = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return posix::pathError("write", "discord ipc", errno);
      sent += static_cast<std::size_t>(w);
    }
    return {};
  }

 private:
  int fd_;
};

}  // namespace

std::string discordPipeName(int index) { return socketFolder() + "/discord-ipc-" + std::to_string(index); }

Result<std::unique_ptr<DiscordPipe>> openDiscordPipe(int index) {
  const std::string path = discordPipeName(index);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return Error::New("discord ipc: socket path too long: " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return posix::pathError("socket", path, errno);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int err = errno;
    ::close(fd);
    return posix::pathError("connect", path, err);
  }
  return std::unique_ptr<DiscordPipe>(std::make_unique<UnixPipe>(fd));
}

}  // namespace klmr::platform
