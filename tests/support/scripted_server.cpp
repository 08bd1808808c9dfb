#include "scripted_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <list>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace klmr::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

Behaviour Behaviour::reply(int status, std::string body, Fields headers) {
  Behaviour b;
  b.status = status;
  b.body = std::move(body);
  b.headers = std::move(headers);
  return b;
}

Behaviour Behaviour::redirect(int status, std::string location) {
  return reply(status, {}, {{"Location", std::move(location)}});
}

Behaviour Behaviour::hang() {
  Behaviour b;
  b.kind = Kind::Hang;
  return b;
}

Behaviour Behaviour::drop() {
  Behaviour b;
  b.kind = Kind::Drop;
  return b;
}

Behaviour Behaviour::dropEarly() {
  Behaviour b;
  b.kind = Kind::DropEarly;
  return b;
}

Behaviour Behaviour::cutBody(std::string body, std::size_t bodySent) {
  Behaviour b = reply(200, std::move(body));
  b.kind = Kind::CutBody;
  b.bodySent = std::min(bodySent, b.body.size());
  return b;
}

Behaviour Behaviour::stall(std::string body, std::size_t bodySent) {
  Behaviour b = cutBody(std::move(body), bodySent);
  b.kind = Kind::Stall;
  return b;
}

Behaviour Behaviour::after(std::chrono::milliseconds d) const {
  Behaviour b = *this;
  b.delay = d;
  return b;
}

std::vector<std::string> ReceivedRequest::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers) {
    if (beast::iequals(k, name)) out.push_back(v);
  }
  return out;
}

namespace {

// The whole answer as bytes, so that a cut is just a shorter prefix of it.
std::string serialize(const Behaviour& b) {
  http::response<http::string_body> res;
  res.version(11);
  res.result(static_cast<unsigned>(b.status));
  for (const auto& [k, v] : b.headers) res.insert(k, v);
  res.body() = b.body;
  res.keep_alive(false);
  res.prepare_payload();
  std::ostringstream out;
  out << res;
  std::string bytes = out.str();
  if (b.kind == Behaviour::Kind::CutBody || b.kind == Behaviour::Kind::Stall) {
    bytes.resize(bytes.size() - b.body.size() + b.bodySent);
  }
  return bytes;
}

}  // namespace

// Everything below runs on the server's one thread, except `received` (guarded by `mu`) and the
// construction and destruction.
struct ScriptedServer::Impl {
  struct Session;

  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::vector<Behaviour> script;
  std::size_t accepted = 0;
  bool stopping = false;
  std::list<std::weak_ptr<Session>> sessions;
  std::string origin;
  std::thread thread;

  mutable std::mutex mu;
  std::vector<ReceivedRequest> received;

  void accept();
  void stop();
};

struct ScriptedServer::Impl::Session : std::enable_shared_from_this<Session> {
  Session(Impl& s, tcp::socket sk, Behaviour b)
      : server(s), sock(std::move(sk)), script(std::move(b)), timer(server.io) {}

  Impl& server;
  tcp::socket sock;
  Behaviour script;
  asio::steady_timer timer;
  beast::flat_buffer buffer;
  http::request_parser<http::string_body> parser;
  std::string out;
  char probe = 0;

  void start() {
    parser.body_limit(64 << 20);
    auto then = [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->close();
      self->record();
      self->timer.expires_after(self->script.delay);
      self->timer.async_wait([self](beast::error_code ec2) {
        if (!ec2 && !self->server.stopping) self->act();
      });
    };
    if (script.kind == Behaviour::Kind::DropEarly) {
      http::async_read_header(sock, buffer, parser, std::move(then));
    } else {
      http::async_read(sock, buffer, parser, std::move(then));
    }
  }

  void record() {
    const auto& msg = parser.get();
    ReceivedRequest r;
    r.method = std::string(msg.method_string());
    r.target = std::string(msg.target());
    for (const auto& f : msg) r.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    if (parser.is_done()) r.body = msg.body();
    std::lock_guard lock(server.mu);
    server.received.push_back(std::move(r));
  }

  void act() {
    using Kind = Behaviour::Kind;
    switch (script.kind) {
      case Kind::Drop:
      case Kind::DropEarly:
        return close();
      case Kind::Hang:
        return waitForPeer();
      case Kind::Reply:
      case Kind::CutBody:
      case Kind::Stall:
        out = serialize(script);
        asio::async_write(sock, asio::buffer(out),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            if (!ec && self->script.kind == Kind::Stall) return self->waitForPeer();
                            self->close();
                          });
        return;
    }
  }

  // Keeps the connection until the client closes it (or the server stops).
  void waitForPeer() {
    sock.async_read_some(asio::buffer(&probe, 1),
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                           if (ec) return self->close();
                           self->waitForPeer();
                         });
  }

  void close() {
    beast::error_code ec;
    sock.shutdown(tcp::socket::shutdown_both, ec);
    sock.close(ec);
    timer.cancel();
  }
};

void ScriptedServer::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket sock) {
    if (stopping) return;
    if (!ec) {
      const Behaviour& b = script[std::min(accepted, script.size() - 1)];
      ++accepted;
      auto s = std::make_shared<Session>(*this, std::move(sock), b);
      sessions.remove_if([](const auto& w) { return w.expired(); });
      sessions.push_back(s);
      s->start();
    }
    accept();
  });
}

void ScriptedServer::Impl::stop() {
  stopping = true;
  beast::error_code ec;
  acceptor.close(ec);
  for (auto& w : sessions) {
    if (auto s = w.lock()) s->close();
  }
}

ScriptedServer::ScriptedServer(std::vector<Behaviour> script) : impl_(std::make_unique<Impl>()) {
  if (script.empty()) throw std::invalid_argument("ScriptedServer: empty script");
  impl_->script = std::move(script);
  const tcp::endpoint ep(asio::ip::address_v4::loopback(), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  impl_->origin = "http://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port());
  impl_->accept();
  // run() returns once stop() has aborted the last pending operation.
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

ScriptedServer::~ScriptedServer() {
  asio::post(impl_->io, [impl = impl_.get()] { impl->stop(); });
  impl_->thread.join();
}

std::string ScriptedServer::url(std::string_view target) const {
  return impl_->origin + std::string(target);
}

std::vector<ReceivedRequest> ScriptedServer::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->received;
}

std::string refusedURL(std::string_view target) {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const auto port = acceptor.local_endpoint().port();
  acceptor.close();
  return "http://127.0.0.1:" + std::to_string(port) + std::string(target);
}

}  // namespace klmr::test
