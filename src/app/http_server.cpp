// The one translation unit that sees Boost.Beast on the launcher's side.
#include "app/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "core/url.h"

namespace klmr::app {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::uint32_t kMaxHeader = 64 * 1024;

// The path part of a request target, percent-decoded (left as sent when an escape is malformed).
std::string decodePath(std::string_view target) {
  target = target.substr(0, target.find('?'));
  return pathUnescape(target).value_or(std::string(target));
}

Request toRequest(const http::request_parser<http::string_body>& parser, bool tooLarge, const Context& ctx) {
  const auto& msg = parser.get();
  Request req;
  req.method = std::string(msg.method_string());
  req.target = std::string(msg.target());
  req.path = decodePath(req.target);
  for (const auto& field : msg) req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  if (!tooLarge) req.body = msg.body();
  req.bodyTooLarge = tooLarge;
  req.ctx = ctx;
  return req;
}

// After answering a request whose body was too large, reads (and drops) what the client is still
// sending, so it sees the answer instead of a reset connection. Bounded, so a client that never stops
// cannot hold the thread.
void drainBeforeClose(tcp::socket& sock) {
  constexpr std::size_t kMaxDrain = 16 << 20;
  beast::error_code ec;
  sock.shutdown(tcp::socket::shutdown_send, ec);
  char buf[16384];
  for (std::size_t total = 0; !ec && total < kMaxDrain;) total += sock.read_some(asio::buffer(buf), ec);
}

}  // namespace

struct HttpServer::Impl : std::enable_shared_from_this<Impl> {
  asio::io_context io;
  Handler handler;
  tcp::acceptor acceptor{io};
  std::string addr;
  std::thread acceptThread;
  std::atomic<bool> stopping{false};
  Context ctx = Context::background();
  Canceller cancel;

  std::mutex mu;
  std::condition_variable idle;
  std::set<tcp::socket::native_handle_type> open;  // sockets of live connections
  int sessions = 0;

  void acceptLoop();
  void session(tcp::socket& sock);
  void finishSession();
};

// A connection thread owns its socket and a reference to the server state, so the state (and the
// io_context the socket belongs to) outlives the socket even when the server is stopped meanwhile.
struct Connection {
  std::shared_ptr<HttpServer::Impl> server;
  std::optional<tcp::socket> sock;
};

void HttpServer::Impl::acceptLoop() {
  for (;;) {
    beast::error_code ec;
    tcp::socket sock(io);
    acceptor.accept(sock, ec);
    if (stopping.load()) return;
    if (ec) continue;
    {
      std::lock_guard lock(mu);
      open.insert(sock.native_handle());
      ++sessions;
    }
    auto conn = std::make_unique<Connection>(Connection{shared_from_this(), std::move(sock)});
    std::thread([c = std::move(conn)] {
      c->server->session(*c->sock);
      c->sock.reset();
      c->server->finishSession();
    }).detach();
  }
}

void HttpServer::Impl::finishSession() {
  std::lock_guard lock(mu);
  if (--sessions == 0) idle.notify_all();
}

void HttpServer::Impl::session(tcp::socket& sock) {
  const auto fd = sock.native_handle();
  beast::flat_buffer buffer;
  beast::error_code ec;
  bool tooLarge = false;  // answered once, then the connection closes
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(kMaxHeader);
    parser.body_limit(kMaxBody);
    http::read(sock, buffer, parser, ec);
    if (ec == http::error::body_limit) {  // the header has been read; the body is past the limit
      tooLarge = true;
    } else if (ec) {
      if (ec != http::error::end_of_stream && ec != asio::error::eof && ec != asio::error::connection_reset &&
          ec != asio::error::operation_aborted && !stopping.load()) {
        http::response<http::string_body> bad{http::status::bad_request, 11};
        bad.set(http::field::content_type, "text/plain; charset=utf-8");
        bad.set(http::field::connection, "close");
        bad.body() = "400 Bad Request";
        bad.prepare_payload();
        http::write(sock, bad, ec);
      }
      break;
    }

    const Request req = toRequest(parser, tooLarge, ctx);
    Response res;
    handler(req, res);

    const auto& msg = parser.get();
    http::response<http::string_body> out{static_cast<http::status>(res.status), msg.version()};
    for (const auto& [name, value] : res.headers) out.set(name, value);
    out.body() = std::move(res.body);
    const bool keepAlive = msg.keep_alive() && !tooLarge;
    out.keep_alive(keepAlive);
    out.prepare_payload();
    if (req.method == "HEAD") {
      http::response_serializer<http::string_body> sr{out};
      http::write_header(sock, sr, ec);
    } else {
      http::write(sock, out, ec);
    }
    if (ec || !keepAlive) break;
  }
  if (!ec && tooLarge) drainBeforeClose(sock);
  std::lock_guard lock(mu);
  open.erase(fd);
  sock.shutdown(tcp::socket::shutdown_both, ec);
  sock.close(ec);
}

HttpServer::HttpServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() { stop(); }

Result<std::unique_ptr<HttpServer>> HttpServer::listen(const std::string& ip) {
  auto impl = std::make_shared<Impl>();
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

void HttpServer::serve(Handler handler) {
  impl_->handler = std::move(handler);
  impl_->acceptThread = std::thread([impl = impl_.get()] { impl->acceptLoop(); });
}

void HttpServer::stop() {
  if (!impl_ || impl_->stopping.exchange(true)) return;
  impl_->cancel();
  // Wake the blocked accept with a connection of our own, then close the listener from its thread.
  if (impl_->acceptThread.joinable()) {
    beast::error_code ec;
    tcp::socket poke(impl_->io);
    poke.connect(impl_->acceptor.local_endpoint(ec), ec);
    impl_->acceptThread.join();
  }
  beast::error_code ec;
  impl_->acceptor.close(ec);
  std::unique_lock lock(impl_->mu);
  // Blocked reads return once their sockets are shut down; the sessions then end on their own.
  for (auto fd : impl_->open) ::shutdown(fd, 2 /* both directions */);
  impl_->idle.wait(lock, [&] { return impl_->sessions == 0; });
}

}  // namespace klmr::app
