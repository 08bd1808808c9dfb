// A small blocking HTTP client for tests, over real loopback sockets.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace klmr::test {

struct HttpReply {
  int status = 0;  // 0: no reply (connection failed or closed)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request on a fresh connection. `host` is "127.0.0.1:PORT"; the Host header defaults to it.
HttpReply httpRequest(const std::string& host, const std::string& method, const std::string& target,
                      const HeaderList& headers = {}, const std::string& body = {});

// A keep-alive connection for several requests in a row.
class HttpConnection {
 public:
  explicit HttpConnection(const std::string& host);
  ~HttpConnection();
  HttpReply request(const std::string& method, const std::string& target, const HeaderList& headers = {},
                    const std::string& body = {});
  // Writes raw bytes and reads whatever comes back until the peer closes or `maxWaitMs` passes.
  std::string rawExchange(const std::string& bytes, int maxWaitMs = 2000);
  // Half-closes the sending side.
  void shutdownSend();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace klmr::test
