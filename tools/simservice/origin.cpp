// The one translation unit of the simulator that sees Boost.Beast.
#include "origin.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <poll.h>
#endif

namespace klmr::sim {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kSettle = std::chrono::seconds(5);  // bound on waiting for the accept thread to react

bool isControl(std::string_view path) {
  return path.rfind("/_sim/", 0) == 0;
}

// Whether the socket has something to read (a request, its end or an error) within `ms`.
bool readable(tcp::socket::native_handle_type fd, int ms) {
#ifdef _WIN32
  WSAPOLLFD p{fd, POLLIN, 0};
  return ::WSAPoll(&p, 1, ms) != 0;
#else
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) != 0;
#endif
}

beast::error_code openAcceptor(tcp::acceptor& acceptor, const tcp::endpoint& ep) {
  beast::error_code ec;
  acceptor.open(ep.protocol(), ec);
  // Listening again on the same port after a refusal must not wait for old connections to time out.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(ep, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    acceptor.close(ignored);
  }
  return ec;
}

}  // namespace

struct Origin::Impl {
  struct Conn {
    explicit Conn(tcp::socket::native_handle_type h) : fd(h) {}
    std::thread thread;
    tcp::socket::native_handle_type fd;
    bool open = true;   // guarded by mu; false once its thread closes the socket
    bool done = false;  // guarded by mu; the thread has nothing left to do
  };

  asio::io_context io;         // never run: only blocking calls
  tcp::acceptor acceptor{io};  // the accept thread's alone once it runs
  tcp::endpoint endpoint;
  std::string addr;
  Handler handler;
  std::thread acceptThread;

  mutable std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  bool refusing = false;
  bool listening = true;
  std::uint64_t clears = 0;  // counts clearFaults, so hung requests see it
  std::vector<Fault> faults;
  std::vector<LoggedRequest> log;
  std::list<Conn> conns;

  void acceptLoop();
  void serve(Conn& conn, tcp::socket& sock);
  bool awaitRequest(tcp::socket& sock);
  std::optional<Fault> admit(LoggedRequest entry);
  bool delayFor(const Fault& fault);
  void cutOpenLocked();
  void poke();
};

void Origin::Impl::acceptLoop() {
  for (;;) {
    {
      std::unique_lock lock(mu);
      if (stopping) break;
      if (refusing) {
        beast::error_code ec;
        acceptor.close(ec);
        listening = false;
        cv.notify_all();
        cv.wait(lock, [&] { return stopping || !refusing; });
        continue;
      }
      if (!listening) {
        if (openAcceptor(acceptor, endpoint)) {
          cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return stopping; });
          continue;
        }
        listening = true;
        cv.notify_all();
      }
      // Threads of closed connections are joined here, so they do not pile up.
      for (auto it = conns.begin(); it != conns.end();) {
        if (!it->done) {
          ++it;
          continue;
        }
        it->thread.join();
        it = conns.erase(it);
      }
    }
    tcp::socket sock(io);
    beast::error_code ec;
    acceptor.accept(sock, ec);
    std::unique_lock lock(mu);
    if (ec) {
      // Out of descriptors or the like: do not spin.
      cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return stopping; });
      continue;
    }
    if (stopping || refusing) {
      sock.close(ec);
      continue;
    }
    Conn& conn = conns.emplace_back(sock.native_handle());
    conn.thread = std::thread([this, &conn, s = std::move(sock)]() mutable {
      serve(conn, s);
      std::lock_guard doneLock(mu);
      conn.done = true;
    });
  }
  beast::error_code ec;
  acceptor.close(ec);
}

void Origin::Impl::serve(Conn& conn, tcp::socket& sock) {
  beast::flat_buffer buffer;
  beast::error_code ec;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(64 * 1024);
    parser.body_limit(8 << 20);
    if (buffer.size() == 0 && !awaitRequest(sock)) break;
    http::read(sock, buffer, parser, ec);
    if (ec) break;
    const auto& msg = parser.get();
    SimRequest req;
    req.method = std::string(msg.method_string());
    req.target = std::string(msg.target());
    req.path = req.target.substr(0, req.target.find('?'));
    req.body = msg.body();

    std::optional<Fault> fault;
    if (!isControl(req.path)) {
      LoggedRequest entry{req.method, req.target, req.path, {}, req.body};
      for (const auto& f : msg)
        entry.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
      fault = admit(std::move(entry));
    }
    using Kind = Fault::Kind;
    if (fault && (fault->kind == Kind::Drop || fault->kind == Kind::Refuse)) break;
    if (fault && !delayFor(*fault)) break;

    SimReply rep;
    if (fault && fault->kind == Kind::Status) {
      const bool json = !fault->body.empty() && fault->body.front() == '{';
      rep = SimReply{fault->code, json ? "application/json" : "text/plain; charset=utf-8", fault->body};
    } else {
      try {
        rep = handler(req);
      } catch (const std::exception& e) {
        rep = SimReply{500, "text/plain; charset=utf-8", std::string(e.what()) + "\n"};
      }
    }

    http::response<http::string_body> res{static_cast<http::status>(rep.status), msg.version()};
    res.set(http::field::content_type, rep.contentType);
    res.set(http::field::cache_control, "no-store");
    if (fault && fault->kind == Kind::Cut) {
      // Announce the whole body, send half of it, hang up.
      const std::size_t sent = rep.body.size() / 2;
      http::response<http::empty_body> head{res.result(), msg.version()};
      head.set(http::field::content_type, rep.contentType);
      head.content_length(std::max(rep.body.size(), sent + 1));
      head.keep_alive(false);
      http::response_serializer<http::empty_body> sr{head};
      http::write_header(sock, sr, ec);
      if (!ec) asio::write(sock, asio::buffer(rep.body.data(), sent), ec);
      break;
    }
    const bool keepAlive = msg.keep_alive();
    res.keep_alive(keepAlive);
    res.body() = std::move(rep.body);
    res.prepare_payload();
    if (req.method == "HEAD") {
      http::response_serializer<http::string_body> sr{res};
      http::write_header(sock, sr, ec);
    } else {
      http::write(sock, res, ec);
    }
    if (ec || !keepAlive) break;
  }
  std::lock_guard lock(mu);
  conn.open = false;
  sock.shutdown(tcp::socket::shutdown_both, ec);
  sock.close(ec);
}

// Waits for the next request on a kept-alive connection; false when the origin stops meanwhile. Under
// Wine, a shutdown from another thread does not always wake a read that is already blocked (a test
// program's end then waited forever for a launcher's idle connection), so the wait looks at `stopping`
// between short polls instead.
bool Origin::Impl::awaitRequest(tcp::socket& sock) {
  for (;;) {
    {
      std::lock_guard lock(mu);
      if (stopping) return false;
    }
    if (readable(sock.native_handle(), 50)) return true;
  }
}

// Logs the request and takes the first fault that applies to it.
std::optional<Fault> Origin::Impl::admit(LoggedRequest entry) {
  std::lock_guard lock(mu);
  const std::string path = entry.path;
  log.push_back(std::move(entry));
  if (refusing) return Fault::refuse();
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (path.rfind(it->path, 0) != 0) continue;
    Fault f = *it;
    if (it->count > 0 && --it->count == 0) faults.erase(it);
    return f;
  }
  return std::nullopt;
}

// Waits as a hang or delay fault says; false when the origin stops meanwhile.
bool Origin::Impl::delayFor(const Fault& fault) {
  std::unique_lock lock(mu);
  if (fault.kind == Fault::Kind::Hang) {
    const std::uint64_t seen = clears;
    cv.wait(lock, [&] { return stopping || clears != seen; });
  } else if (fault.kind == Fault::Kind::Delay) {
    cv.wait_for(lock, std::chrono::milliseconds(fault.delayMs), [&] { return stopping; });
  }
  return !stopping;
}

// Reads blocked inside a request return once their sockets are shut down (on Linux and Windows; under Wine
// not always, hence awaitRequest for the wait between requests); the threads then close them.
void Origin::Impl::cutOpenLocked() {
  for (Conn& c : conns) {
    if (c.open) ::shutdown(c.fd, 2 /* both directions */);
  }
}

// Wakes an accept thread blocked in accept with a connection of our own.
void Origin::Impl::poke() {
  beast::error_code ec;
  tcp::socket s(io);
  s.connect(endpoint, ec);
}

Origin::Origin(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Origin::~Origin() {
  stop();
}

Result<std::unique_ptr<Origin>> Origin::listen(const std::string& ip, std::uint16_t port, Handler handler) {
  auto impl = std::make_unique<Impl>();
  beast::error_code ec;
  const auto address = asio::ip::make_address(ip, ec);
  if (ec) return Error::New("listen tcp " + ip + ": " + ec.message());
  const std::string where = "listen tcp " + ip + ":" + std::to_string(port) + ": ";
  ec = openAcceptor(impl->acceptor, tcp::endpoint(address, port));
  if (ec) return Error::New(where + ec.message());
  impl->endpoint = impl->acceptor.local_endpoint(ec);
  if (ec) return Error::New(where + ec.message());
  impl->addr = impl->endpoint.address().to_string() + ":" + std::to_string(impl->endpoint.port());
  impl->handler = std::move(handler);
  impl->acceptThread = std::thread([p = impl.get()] { p->acceptLoop(); });
  return std::unique_ptr<Origin>(new Origin(std::move(impl)));
}

void Origin::stop() {
  Impl& d = *impl_;
  bool wasListening = false;
  {
    std::lock_guard lock(d.mu);
    if (d.stopping) return;
    d.stopping = true;
    wasListening = d.listening;
  }
  d.cv.notify_all();
  if (wasListening) d.poke();
  d.acceptThread.join();
  std::list<Impl::Conn> conns;
  {
    std::lock_guard lock(d.mu);
    d.cutOpenLocked();
    conns.splice(conns.end(), d.conns);
  }
  d.cv.notify_all();
  for (auto& c : conns) c.thread.join();
}

const std::string& Origin::address() const {
  return impl_->addr;
}

void Origin::addFault(Fault fault) {
  Impl& d = *impl_;
  if (fault.kind != Fault::Kind::Refuse) {
    std::lock_guard lock(d.mu);
    d.faults.push_back(std::move(fault));
    return;
  }
  {
    std::lock_guard lock(d.mu);
    if (d.stopping || d.refusing) return;
    d.refusing = true;
  }
  d.cv.notify_all();
  d.poke();
  std::unique_lock lock(d.mu);
  d.cv.wait_for(lock, kSettle, [&] { return d.stopping || !d.listening; });
  d.cutOpenLocked();
}

void Origin::clearFaults() {
  Impl& d = *impl_;
  std::unique_lock lock(d.mu);
  d.faults.clear();
  ++d.clears;
  const bool wasRefusing = d.refusing;
  d.refusing = false;
  d.cv.notify_all();
  if (wasRefusing) d.cv.wait_for(lock, kSettle, [&] { return d.stopping || d.listening; });
}

std::vector<LoggedRequest> Origin::requests(std::string_view pathPrefix) const {
  std::lock_guard lock(impl_->mu);
  std::vector<LoggedRequest> out;
  for (const LoggedRequest& r : impl_->log) {
    if (r.path.rfind(pathPrefix, 0) == 0) out.push_back(r);
  }
  return out;
}

void Origin::clearRequests() {
  std::lock_guard lock(impl_->mu);
  impl_->log.clear();
}

}  // namespace klmr::sim
