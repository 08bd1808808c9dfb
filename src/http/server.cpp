// The one translation unit that sees Boost.Beast on the launcher's side.
#include "http/server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/log.h"
#include "core/url.h"

namespace klmr::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::uint32_t kMaxHeader = 64 * 1024;
// While a handler runs, bytes the client sends ahead (a pipelined request) are kept up to this much.
constexpr std::size_t kMaxAhead = kMaxHeader + HttpServer::kMaxBody;
// Before a connection is closed after its last reply, what the client still sends (say the rest of a
// body that was too large) is read and dropped, so it sees the reply instead of a reset connection; bounded, so a client that never stops cannot hold it.
constexpr std::size_t kMaxDrain = 16 << 20;
constexpr auto kFirstBackoff = std::chrono::milliseconds(10);
constexpr auto kLastBackoff = std::chrono::milliseconds(500);

// The path part of a request target, percent-decoded (left as sent when an escape is malformed).
std::string decodePath(std::string_view target) {
  target = target.substr(0, target.find('?'));
  return pathUnescape(target).value_or(std::string(target));
}

using Parser = http::request_parser<http::string_body>;
using Reply = http::response<http::string_body>;

Request toRequest(Parser& parser, bool tooLarge) {
  auto& msg = parser.get();
  Request req;
  req.method = std::string(msg.method_string());
  req.target = std::string(msg.target());
  req.path = decodePath(req.target);
  req.headers.reserve(16);
  for (const auto& field : msg) req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  if (!tooLarge) req.body = std::move(msg.body());
  req.bodyTooLarge = tooLarge;
  return req;
}

Response plain(int status, std::string_view text) {
  Response res;
  plainError(res, status, text);
  return res;
}

// Runs the handler; whatever it throws becomes a plain 500 reply, and the connection carries on.
void runHandler(const HttpServer::Handler& handler, const Request& req, Response& res) {
  try {
    handler(req, res);
  } catch (...) {
    res = plain(500, "internal error");
  }
}

}  // namespace

class Session;

struct HttpServer::Impl {
  explicit Impl(Limits l) : limits(l) {}

  // Declared first so they outlive the event loops, whose destruction may still drop sessions.
  std::mutex mu;
  bool stopping = false;                   // mu
  std::list<std::weak_ptr<Session>> live;  // mu: every open connection

  Limits limits;
  // One event loop per I/O thread, each connection on one of them: a connection's handlers then run
  // on one thread without a strand, and a reply never waits for a hand-over between threads.
  std::vector<std::unique_ptr<asio::io_context>> loops = makeLoops(limits.ioThreads);
  std::size_t nextLoop = 0;                 // the acceptor's thread only
  tcp::acceptor acceptor{*loops.front()};  // its handlers, the back-off and stop's close run on loop 0
  asio::steady_timer backoff{acceptor.get_executor()};
  std::chrono::milliseconds nextBackoff = kFirstBackoff;
  std::string addr;
  Handler handler;
  Predicate waits;
  Context ctx = Context::background();  // ends at stop
  Canceller cancel;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::vector<std::thread> ioThreads;
  std::atomic<std::size_t> acceptErrors{0};

  struct Worker {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  std::list<Worker> workers;  // mu: threads of waiting handlers; finished ones are joined by the next

  static std::vector<std::unique_ptr<asio::io_context>> makeLoops(int threads) {
    std::vector<std::unique_ptr<asio::io_context>> made;
    for (int i = 0; i < std::max(1, threads); ++i) {
      made.push_back(std::make_unique<asio::io_context>(1));
      // A loop's descriptors (epoll, its wake-up and timer) are made with its first socket: make them
      // now, so that accepting while out of descriptors fails the accept and not the loop.
      tcp::socket first(*made.back());
    }
    return made;
  }

  void accept();
  void onAccept(beast::error_code ec, tcp::socket sock);
  bool makeRoom(std::vector<std::shared_ptr<Session>>& held);
  void refuse(tcp::socket& sock);
  // Starts `fn` on a worker thread that this server joins; false when the server is stopping.
  bool spawn(std::function<void()> fn);
  void forget(std::list<std::weak_ptr<Session>>::iterator it);
};

// One connection. All its members are touched on its loop's thread only, except where noted.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(HttpServer::Impl& server, tcp::socket&& sock) : server_(server), stream_(std::move(sock)) {}
  ~Session() {
    if (registered_) server_.forget(self_);
  }

  void start(std::list<std::weak_ptr<Session>>::iterator self) {
    self_ = self;
    registered_ = true;
    asio::dispatch(stream_.get_executor(), [s = shared_from_this()] { s->nextRequest(); });
  }

  // When the connection waits for a request to begin (a new connection does from its accept): the
  // steady time (nanoseconds) since it has; else 0.
  std::int64_t idleSince() const {
    const std::int64_t since = idleSince_.load();
    return since > 0 ? since : 0;
  }

  // When the connection is reading a request header: the steady time since its first byte; else 0.
  std::int64_t headerSince() const {
    const std::int64_t since = headerSince_.load();
    return since > 0 ? since : 0;
  }
  // Whether a request header has ever been read whole on this connection.
  bool answered() const { return answered_.load(); }

  // Closes the connection if it still waits for a request, to make room for a new one; false when it
  // was claimed already or has begun a request. A claimed connection never begins another request.
  bool evictIfIdle(std::int64_t since) {
    if (since <= 0 || !idleSince_.compare_exchange_strong(since, kClaimed)) return false;
    asio::post(stream_.get_executor(), [s = shared_from_this()] {
      if (!s->waitingIdle_) return;  // its wait has ended already
      s->waitingIdle_ = false;
      beast::error_code ec;
      s->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
      s->stream_.close();
    });
    return true;
  }

  // Closes the connection if it is still reading the header it began at `since`; false when that
  // header has ended (or the connection was claimed) meanwhile. A claimed header is never handled.
  bool evictInHeader(std::int64_t since) {
    if (since <= 0 || !headerSince_.compare_exchange_strong(since, kClaimed)) return false;
    asio::post(stream_.get_executor(), [s = shared_from_this()] {
      beast::error_code ec;
      s->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
      s->stream_.close();
    });
    return true;
  }

  // Called by stop(): ends whatever the connection is doing.
  void close() {
    asio::post(stream_.get_executor(), [s = shared_from_this()] {
      beast::error_code ec;
      s->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
      s->stream_.close();
    });
  }

 private:
  void nextRequest() {
    parser_.emplace();
    parser_->header_limit(kMaxHeader);
    parser_->body_limit(HttpServer::kMaxBody);
    tooLarge_ = false;
    if (buffer_.size() > 0) {
      readHeader();  // the next request came with the last one
      return;
    }
    // Keep-alive: wait for the first byte of the next request with the idle limit. Meanwhile the
    // connection may be closed to make room for a new one (see onAccept).
    std::int64_t was = idleSince_.load();
    if (was == kClaimed || !idleSince_.compare_exchange_strong(was, was > 0 ? was : steadyNow())) return;
    stream_.expires_after(server_.limits.idleTimeout);
    waitingIdle_ = true;
    stream_.async_read_some(buffer_.prepare(4096), [s = shared_from_this()](beast::error_code ec, std::size_t n) {
      std::int64_t since = s->idleSince_.load();
      const bool claimed = since == kClaimed || !s->idleSince_.compare_exchange_strong(since, 0);
      const bool evicted = claimed || !s->waitingIdle_;
      s->waitingIdle_ = false;
      if (ec || evicted) return;  // closed, timed out, evicted or stopped: the session ends
      s->buffer_.commit(n);
      s->readHeader();
    });
  }

  void readHeader() {
    headerSince_.store(steadyNow());
    stream_.expires_after(server_.limits.readTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [s = shared_from_this()](beast::error_code ec, std::size_t) { s->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    // Given up to make room for a newcomer: the connection is being closed.
    if (headerSince_.exchange(0) == kClaimed) return;
    // A declared length past the limit is found once every field has been read (the parser then
    // stops short of marking the header done, but the request line and fields are there).
    const bool tooLarge = ec == http::error::body_limit;
    if (ec && !tooLarge) return badRequest(ec);
    // Two Host headers leave open which one the guard should check.
    const auto hosts = parser_->get().equal_range(http::field::host);
    if (std::distance(hosts.first, hosts.second) > 1) return badRequest(http::error::bad_field);
    answered_.store(true);
    if (tooLarge) {
      tooLarge_ = true;
      return dispatch();
    }
    if (parser_->is_done()) return dispatch();
    stream_.expires_after(server_.limits.readTimeout);
    http::async_read(stream_, buffer_, *parser_, [s = shared_from_this()](beast::error_code e, std::size_t) {
      if (e == http::error::body_limit) {
        s->tooLarge_ = true;
      } else if (e) {
        return s->badRequest(e);
      }
      s->dispatch();
    });
  }

  // A request that cannot be read: malformed ones get 400, lost connections and time-outs nothing.
  void badRequest(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == asio::error::operation_aborted || ec == beast::error::timeout || ec == http::error::partial_message) {
      return;
    }
    log::warn(log::Area::Page, "malformed request refused: ", log::Text(ec.message()));
    keepAlive_ = false;
    version_ = 11;
    head_ = false;
    write(plain(400, "400 Bad Request"));
  }

  void dispatch() {
    Request req = toRequest(*parser_, tooLarge_);
    keepAlive_ = parser_->get().keep_alive() && !tooLarge_;
    version_ = parser_->get().version();
    head_ = req.method == "HEAD";
    // A body that was too large is refused at once; nothing to wait for.
    if (!tooLarge_ && server_.waits && server_.waits(req)) return dispatchWaiting(std::move(req));
    req.ctx = server_.ctx;
    Response res;
    runHandler(server_.handler, req, res);
    write(std::move(res));
  }

  // Runs the handler on a worker thread and watches the socket meanwhile: when the peer goes away, the
  // request's context ends, so a service call made for a page that is gone stops early.
  void dispatchWaiting(Request req) {
    auto [ctx, cancel] = Context::withCancel(server_.ctx);
    req.ctx = ctx;
    cancelRequest_ = cancel;
    handlerDone_ = false;
    auto self = shared_from_this();
    const bool started = server_.spawn([self, req = std::move(req)]() mutable {
      auto res = std::make_shared<Response>();
      runHandler(self->server_.handler, req, *res);
      asio::post(self->stream_.get_executor(), [self, res] { self->onHandled(std::move(*res)); });
    });
    if (!started) return;  // stopping: the session ends
    watch();
  }

  void watch() {
    watching_ = true;
    stream_.expires_never();
    stream_.async_read_some(buffer_.prepare(4096), [s = shared_from_this()](beast::error_code ec, std::size_t n) {
      s->watching_ = false;
      if (!ec) {
        s->buffer_.commit(n);
        if (!s->handlerDone_ && s->buffer_.size() < kMaxAhead) s->watch();
      } else if (ec != asio::error::operation_aborted || !s->handlerDone_) {
        s->peerGone_ = true;  // end of stream, reset or closed by stop()
        s->cancelRequest_();
      }
      if (s->handlerDone_ && s->pending_) s->writePending();
    });
  }

  void onHandled(Response res) {
    handlerDone_ = true;
    pending_ = std::move(res);
    if (watching_) {
      beast::error_code ec;
      stream_.socket().cancel(ec);  // the watch completes, then the reply is written
      return;
    }
    writePending();
  }

  void writePending() {
    Response res = std::move(*pending_);
    pending_.reset();
    cancelRequest_ = {};
    if (peerGone_) return;  // nobody to answer; the session ends
    write(std::move(res));
  }

  void write(Response res) {
    reply_.emplace(static_cast<http::status>(res.status), version_);
    for (auto& [name, value] : res.headers) reply_->set(name, std::move(value));
    reply_->body() = std::move(res.body);
    reply_->keep_alive(keepAlive_);
    reply_->prepare_payload();
    stream_.expires_after(server_.limits.readTimeout);
    auto done = [s = shared_from_this()](beast::error_code ec, std::size_t) { s->onWritten(ec); };
    if (head_) {
      serializer_.emplace(*reply_);
      http::async_write_header(stream_, *serializer_, std::move(done));
    } else {
      http::async_write(stream_, *reply_, std::move(done));
    }
  }

  void onWritten(beast::error_code ec) {
    serializer_.reset();
    reply_.reset();
    if (ec) return;
    if (keepAlive_) return nextRequest();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    drain(0);
  }

  void drain(std::size_t total) {
    if (total >= kMaxDrain) return;
    buffer_.clear();
    stream_.expires_after(server_.limits.readTimeout);
    stream_.async_read_some(buffer_.prepare(16384), [s = shared_from_this(), total](beast::error_code ec, std::size_t n) {
      if (!ec) s->drain(total + n);
    });
  }

  HttpServer::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<Parser> parser_;
  std::optional<Reply> reply_;
  std::optional<http::response_serializer<http::string_body>> serializer_;
  std::optional<Response> pending_;  // reply of a waiting handler, until the watch has stopped
  Canceller cancelRequest_;
  std::list<std::weak_ptr<Session>>::iterator self_;
  bool registered_ = false;
  bool tooLarge_ = false;
  bool keepAlive_ = false;
  bool head_ = false;
  unsigned version_ = 11;
  bool watching_ = false;
  bool handlerDone_ = true;
  bool peerGone_ = false;
  static constexpr std::int64_t kClaimed = -1;  // idleSince_ of a connection chosen to make room
  static std::int64_t steadyNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

  bool waitingIdle_ = true;                            // waits for the first byte of a request
  std::atomic<std::int64_t> idleSince_{steadyNow()};  // any thread: see idleSince(); 0 while busy
  std::atomic<std::int64_t> headerSince_{0};          // any thread: see headerSince(); kClaimed: given up
  std::atomic<bool> answered_{false};                  // any thread
};

void HttpServer::Impl::accept() {
  asio::io_context& loop = *loops[nextLoop++ % loops.size()];
  acceptor.async_accept(loop, [this](beast::error_code ec, tcp::socket sock) {
    onAccept(ec, std::move(sock));
  });
}

void HttpServer::Impl::onAccept(beast::error_code ec, tcp::socket sock) {
  if (ec == asio::error::operation_aborted) return;
  if (ec) {
    // Usually out of descriptors: wait a little instead of spinning on the same error.
    ++acceptErrors;
    std::lock_guard lock(mu);
    if (stopping) return;
    backoff.expires_after(nextBackoff);
    nextBackoff = std::min(nextBackoff * 2, kLastBackoff);
    backoff.async_wait([this](beast::error_code e) {
      if (!e) accept();
    });
    return;
  }
  nextBackoff = kFirstBackoff;
  // Declared before the lock: when the connection has already ended on another thread, this is the
  // last reference, and the session's destructor takes the lock itself.
  std::shared_ptr<Session> session;
  std::vector<std::shared_ptr<Session>> held;  // likewise: released only after the lock
  {
    std::lock_guard lock(mu);
    if (stopping) return;
    bool room = live.size() < limits.maxConnections;
    if (!room) room = makeRoom(held);
    if (room) {
      session = std::make_shared<Session>(*this, std::move(sock));
      live.push_front(session);
      session->start(live.begin());
    }
  }
  if (!session) refuse(sock);
  accept();
}

// The server is full: one connection gives up its place, in the order told in Limits. Called under
// `mu`; the sessions looked at go to `held`, to be released after it.
bool HttpServer::Impl::makeRoom(std::vector<std::shared_ptr<Session>>& held) {
  const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::int64_t grace =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(limits.headerGrace).count();
  // Per kind, the connection that has been at it longest, and since when.
  struct Pick {
    Session* session = nullptr;  // kept alive by `held`
    std::int64_t since = 0;
    void offer(Session* s, std::int64_t t) {
      if (t > 0 && (session == nullptr || t < since)) {
        session = s;
        since = t;
      }
    }
  } stalled, idle, idleNew;
  std::size_t unanswered = 0;
  for (const auto& w : live) {
    auto s = w.lock();
    if (!s) continue;
    const std::int64_t header = s->headerSince();
    if (header > 0 && now - header >= grace) stalled.offer(s.get(), header);
    if (!s->answered()) ++unanswered;
    idle.offer(s.get(), s->idleSince());
    if (!s->answered()) idleNew.offer(s.get(), s->idleSince());
    held.push_back(std::move(s));
  }
  if (stalled.session != nullptr && stalled.session->evictInHeader(stalled.since)) return true;
  // While most places are held by connections that have not had a request answered (a flood of
  // half-sent requests), an answered one is not given up: it is likely the page's own, and the newcomer
  // one more of the flood. The flood's places free up as their headers run past the grace.
  const Pick& pick = unanswered * 2 > held.size() ? idleNew : idle;
  return pick.session != nullptr && pick.session->evictIfIdle(pick.since);
}

// A short 503 into an empty socket buffer does not block; then the connection is closed.
void HttpServer::Impl::refuse(tcp::socket& sock) {
  static constexpr std::string_view kBusy =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n"
      "Connection: close\r\n\r\nbusy\n";
  beast::error_code ec;
  sock.non_blocking(true, ec);
  if (!ec) sock.write_some(asio::buffer(kBusy.data(), kBusy.size()), ec);
  sock.shutdown(tcp::socket::shutdown_both, ec);
  sock.close(ec);
}

bool HttpServer::Impl::spawn(std::function<void()> fn) {
  std::lock_guard lock(mu);
  if (stopping) return false;
  for (auto it = workers.begin(); it != workers.end();) {
    if (it->done.load()) {
      it->thread.join();
      it = workers.erase(it);
    } else {
      ++it;
    }
  }
  auto& w = workers.emplace_back();
  w.thread = std::thread([&done = w.done, fn = std::move(fn)]() mutable {
    fn();
    fn = nullptr;  // what it holds (the session) is released before the thread counts as done
    done = true;
  });
  return true;
}

void HttpServer::Impl::forget(std::list<std::weak_ptr<Session>>::iterator it) {
  std::lock_guard lock(mu);
  live.erase(it);
}

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() { stop(); }

Result<std::unique_ptr<HttpServer>> HttpServer::listen(const std::string& ip, Limits limits) {
  std::unique_ptr<Impl> impl;
  try {
    impl = std::make_unique<Impl>(limits);
  } catch (const std::exception& e) {  // out of descriptors for the event loops
    return Error::New("listen tcp " + ip + ": " + e.what());
  }
  beast::error_code ec;
  const auto address = asio::ip::make_address(ip, ec);
  if (ec) return Error::New("listen tcp " + ip + ": " + ec.message());
  const tcp::endpoint ep(address, 0);
  impl->acceptor.open(ep.protocol(), ec);
  if (!ec) impl->acceptor.bind(ep, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return Error::New("listen tcp " + ip + ":0: " + ec.message());
  const auto local = impl->acceptor.local_endpoint(ec);
  if (ec) return Error::New("listen tcp " + ip + ":0: " + ec.message());
  impl->addr = local.address().to_string() + ":" + std::to_string(local.port());
  auto [ctx, cancel] = Context::withCancel(Context::background());
  impl->ctx = ctx;
  impl->cancel = cancel;
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

const std::string& HttpServer::address() const { return impl_->addr; }

void HttpServer::serve(Handler handler, Predicate waits) {
  Impl& s = *impl_;
  s.handler = std::move(handler);
  s.waits = std::move(waits);
  for (auto& loop : s.loops) s.work.push_back(asio::make_work_guard(*loop));
  s.accept();
  for (auto& loop : s.loops) s.ioThreads.emplace_back([&io = *loop] { io.run(); });
}

void HttpServer::stop() {
  if (!impl_) return;
  Impl& s = *impl_;
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(s.mu);
    if (s.stopping) return;
    s.stopping = true;
    for (auto& w : s.live) {
      if (auto session = w.lock()) open.push_back(std::move(session));
    }
  }
  s.cancel();  // waiting handlers return early
  asio::post(s.acceptor.get_executor(), [&s] {
    beast::error_code ec;
    s.acceptor.close(ec);
    s.backoff.cancel();
  });
  for (auto& session : open) session->close();
  open.clear();
  // Workers only read `workers` under the lock while not stopping, so the list is ours now.
  for (auto& w : s.workers) w.thread.join();
  s.workers.clear();
  // With the listener and every socket closed, the I/O threads run out of work and return.
  s.work.clear();
  for (auto& t : s.ioThreads) t.join();
  s.ioThreads.clear();
  beast::error_code ec;
  s.acceptor.close(ec);  // when it never served
}

std::size_t HttpServer::openConnections() const {
  std::lock_guard lock(impl_->mu);
  return impl_->live.size();
}

std::size_t HttpServer::acceptErrors() const { return impl_->acceptErrors.load(); }

}  // namespace klmr::http
