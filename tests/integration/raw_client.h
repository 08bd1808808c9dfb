// A bare HTTP/1.1 client over blocking loopback sockets with time limits, for load tests that open
// hundreds of connections and send bytes no proper client would.
#pragma once

#include <string>

namespace klmr::test {

struct RawReply {
  int status = 0;  // 0: no reply within the time limit, or the peer closed first
  std::string body;
  bool closes = false;  // the server said it closes the connection
};

class RawConnection {
 public:
  RawConnection() = default;
  ~RawConnection() { close(); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Connects to 127.0.0.1:port; every read and write then gives up after `timeoutMs`.
  bool open(int port, int timeoutMs = 5000);
  bool isOpen() const { return fd_ >= 0; }
  void close();
  bool send(const std::string& bytes);
  // Reads one reply (status line, headers, a Content-Length body).
  RawReply read();

 private:
  int fd_ = -1;
  std::string buf_;
};

// "GET path HTTP/1.1" with the Host header and, when given, the access key.
std::string getRequest(const std::string& host, const std::string& path, const std::string& key = {});
std::string postRequest(const std::string& host, const std::string& path, const std::string& key,
                        const std::string& body);

}  // namespace klmr::test
