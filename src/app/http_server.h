// A small HTTP/1.1 server on a loopback TCP listener: one accepting thread and one thread per connection
// (keep-alive), each request handed to one handler function.
//
// Thread-safety: the handler runs on many connection threads at once. `stop` may be called from any
// thread; it closes the listener and every open connection and waits for their threads.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/http.h"
#include "base/result.h"

namespace klmr::app {

class HttpServer {
 public:
  using Handler = std::function<void(const Request&, Response&)>;

  // Bodies up to this size are read; a longer one is skipped and the request marked `bodyTooLarge`.
  static constexpr std::size_t kMaxBody = 1 << 20;

  // Listens on `ip` with a port the system picks.
  static Result<std::unique_ptr<HttpServer>> listen(const std::string& ip);
  ~HttpServer();

  // "127.0.0.1:PORT" as the system reports the listener's address.
  const std::string& address() const;
  void serve(Handler handler);
  void stop();

 public:
  struct Impl;  // shared with the connection threads

 private:
  explicit HttpServer(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace klmr::app
