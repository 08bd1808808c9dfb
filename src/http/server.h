// A small HTTP/1.1 server on a loopback TCP listener: asynchronous I/O on a couple of threads, keep-alive,
// time limits on every read and write, a cap on open connections (idle ones make room for new ones).
// Quick requests are answered on the I/O thread; requests that may wait (service calls) run on a thread
// of their own while the connection is watched, so the request's context ends when the peer goes away.
//
// Thread-safety: the handler runs on several threads at once. `stop` may be called from any thread but
// a handler's; when it returns, no handler, I/O thread or connection of this server is still running.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "http/message.h"

namespace klmr::http {

class HttpServer {
 public:
  using Handler = std::function<void(const Request&, Response&)>;
  using Predicate = std::function<bool(const Request&)>;

  // Bodies up to this size are read; a longer one is skipped and the request marked `bodyTooLarge`.
  static constexpr std::size_t kMaxBody = 1 << 20;

  struct Limits {
    // From a request's first byte to the end of its header; also each of body read and reply write.
    std::chrono::milliseconds readTimeout{10'000};
    // How long a keep-alive connection may wait for its next request.
    std::chrono::milliseconds idleTimeout{60'000};
    // A request header still unfinished after this long is given up when a newcomer needs the place
    // (the read limit above still closes it otherwise). A client's header takes far less.
    std::chrono::milliseconds headerGrace{2'000};
    // Past this many connections, a newcomer takes the place of the connection whose header has run
    // past its grace longest, else of the one that has waited longest for its next request (HTTP
    // clients retry a request on a closed idle connection); when none is left, it gets a 503 and is
    // closed. While most places are held by connections not yet answered (a flood of half-sent
    // requests), connections that have been answered keep theirs: the page keeps its own. The page
    // opens a handful.
    std::size_t maxConnections = 64;
    int ioThreads = 2;
  };

  // Listens on `ip` with a port the system picks.
  static Result<std::unique_ptr<HttpServer>> listen(const std::string& ip, Limits limits);
  static Result<std::unique_ptr<HttpServer>> listen(const std::string& ip) { return listen(ip, Limits{}); }
  ~HttpServer();

  // "127.0.0.1:PORT" as the system reports the listener's address.
  const std::string& address() const;
  // Starts serving. Requests for which `waits` is true run on a thread of their own with a context
  // that ends when the peer closes the connection; the others run on the I/O thread and must not block.
  void serve(Handler handler, Predicate waits = {});
  void stop();

  // Counters for tests and benchmarks.
  std::size_t openConnections() const;
  std::size_t acceptErrors() const;

  struct Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace klmr::http
