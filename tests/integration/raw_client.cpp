#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace klmr::test {

bool RawConnection::open(int port, int timeoutMs) {
  close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close();
    return false;
  }
  return true;
}

void RawConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buf_.clear();
}

bool RawConnection::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

RawReply RawConnection::read() {
  RawReply r;
  auto fill = [this] {
    char chunk[16384];
    for (;;) {
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      buf_.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
  };
  std::size_t headEnd;
  while ((headEnd = buf_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return r;
  }
  const std::string head = buf_.substr(0, headEnd + 2);
  buf_.erase(0, headEnd + 4);
  if (head.rfind("HTTP/1.", 0) != 0 || head.size() < 12) return r;
  std::size_t length = 0;
  for (std::size_t pos = head.find("\r\n") + 2; pos < head.size();) {
    const std::size_t eol = head.find("\r\n", pos);
    const std::string line = head.substr(pos, eol - pos);
    pos = eol + 2;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (strncasecmp(line.c_str(), "content-length", colon) == 0 && colon == 14) {
      length = std::strtoull(value.c_str(), nullptr, 10);
    }
    if (strncasecmp(line.c_str(), "connection", colon) == 0 && colon == 10) {
      r.closes = strcasecmp(value.c_str(), "close") == 0;
    }
  }
  while (buf_.size() < length) {
    if (!fill()) return r;
  }
  r.body = buf_.substr(0, length);
  buf_.erase(0, length);
  r.status = std::atoi(head.c_str() + 9);
  return r;
}

std::string getRequest(const std::string& host, const std::string& path, const std::string& key) {
  std::string req = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
  if (!key.empty()) req += "X-Launcher-Key: " + key + "\r\n";
  return req + "\r\n";
}

std::string postRequest(const std::string& host, const std::string& path, const std::string& key,
                        const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\nX-Launcher-Key: " + key +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

}  // namespace klmr::test
