// Blocking Asio with one thread per connection, as the plain origins do; TLS by OpenSSL.
#include "download.h"

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <thread>

namespace klmr::sim {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct DownloadServer::Impl {
  struct Conn {
    std::thread thread;
    int fd = -1;
    bool done = false;  // guarded by mu
  };

  asio::io_context io;  // never run: only blocking calls
  ssl::context tls{ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  tcp::endpoint endpoint;
  std::thread acceptThread;

  mutable std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  Fault fault = Fault::None;
  int status = 500;
  std::map<std::string, std::shared_ptr<const std::string>> files;
  std::vector<std::string> log;
  std::list<Conn> conns;

  void acceptLoop();
  void serve(tcp::socket sock);
};

void DownloadServer::Impl::acceptLoop() {
  for (;;) {
    tcp::socket sock(io);
    beast::error_code ec;
    acceptor.accept(sock, ec);
    std::lock_guard lock(mu);
    if (stopping) break;
    if (ec) continue;
    for (auto it = conns.begin(); it != conns.end();) {
      if (!it->done) {
        ++it;
        continue;
      }
      it->thread.join();
      it = conns.erase(it);
    }
    Conn& conn = conns.emplace_back();
    conn.fd = sock.native_handle();
    conn.thread = std::thread([this, &conn, s = std::move(sock)]() mutable {
      serve(std::move(s));
      std::lock_guard doneLock(mu);
      conn.done = true;
    });
  }
}

void DownloadServer::Impl::serve(tcp::socket sock) {
  ssl::stream<tcp::socket> stream(std::move(sock), tls);
  beast::error_code ec;
  stream.handshake(ssl::stream_base::server, ec);
  if (ec) return;
  beast::flat_buffer buffer;
  http::request<http::empty_body> req;
  http::read(stream, buffer, req, ec);
  if (ec) return;
  const std::string target(req.target());
  const std::string path = target.substr(0, target.find('?'));

  Fault f;
  int code;
  std::shared_ptr<const std::string> body;
  {
    std::unique_lock lock(mu);
    log.push_back(target);
    f = fault;
    code = status;
    if (auto it = files.find(path); it != files.end()) body = it->second;
    if (f == Fault::Hang) {
      cv.wait(lock, [&] { return stopping; });
      return;
    }
  }
  if (f == Fault::Status || !body) {
    http::response<http::string_body> res{static_cast<http::status>(f == Fault::Status ? code : 404), req.version()};
    res.set(http::field::content_type, "text/plain");
    res.body() = "no file here\n";
    res.keep_alive(false);
    res.prepare_payload();
    http::write(stream, res, ec);
    stream.shutdown(ec);
    return;
  }
  http::response<http::empty_body> head{http::status::ok, req.version()};
  head.set(http::field::content_type, "application/octet-stream");
  head.content_length(body->size());
  head.keep_alive(false);
  http::response_serializer<http::empty_body> sr{head};
  http::write_header(stream, sr, ec);
  const std::size_t send = f == Fault::Cut ? body->size() / 2 : body->size();
  if (!ec) asio::write(stream, asio::buffer(body->data(), send), ec);
  if (f == Fault::Cut) {
    // Hang up without the TLS close, as a broken connection does.
    stream.next_layer().shutdown(tcp::socket::shutdown_both, ec);
    return;
  }
  stream.shutdown(ec);
}

DownloadServer::DownloadServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DownloadServer::~DownloadServer() { stop(); }

Result<std::unique_ptr<DownloadServer>> DownloadServer::start(const std::string& certPem, const std::string& keyPem) {
  auto impl = std::make_unique<Impl>();
  beast::error_code ec;
  impl->tls.use_certificate_chain(asio::buffer(certPem), ec);
  if (!ec) impl->tls.use_private_key(asio::buffer(keyPem), ssl::context::pem, ec);
  if (ec) return Error::New("download server: certificate: " + ec.message());
  const tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl->acceptor.open(ep.protocol(), ec);
  if (!ec) impl->acceptor.bind(ep, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) impl->endpoint = impl->acceptor.local_endpoint(ec);
  if (ec) return Error::New("download server: listen: " + ec.message());
  impl->acceptThread = std::thread([p = impl.get()] { p->acceptLoop(); });
  return std::unique_ptr<DownloadServer>(new DownloadServer(std::move(impl)));
}

void DownloadServer::stop() {
  Impl& d = *impl_;
  {
    std::lock_guard lock(d.mu);
    if (d.stopping) return;
    d.stopping = true;
  }
  d.cv.notify_all();
  {
    // Wakes the accept thread with a connection of our own.
    beast::error_code ec;
    tcp::socket s(d.io);
    s.connect(d.endpoint, ec);
  }
  d.acceptThread.join();
  std::list<Impl::Conn> conns;
  {
    std::lock_guard lock(d.mu);
    for (auto& c : d.conns) {
      if (!c.done) ::shutdown(c.fd, SHUT_RDWR);
    }
    conns.splice(conns.end(), d.conns);
  }
  for (auto& c : conns) c.thread.join();
  beast::error_code ec;
  d.acceptor.close(ec);
}

std::string DownloadServer::origin() const { return "https://127.0.0.1:" + std::to_string(impl_->endpoint.port()); }

void DownloadServer::setFile(const std::string& path, std::shared_ptr<const std::string> bytes) {
  std::lock_guard lock(impl_->mu);
  if (bytes) {
    impl_->files[path] = std::move(bytes);
  } else {
    impl_->files.erase(path);
  }
}

void DownloadServer::setFault(Fault fault, int status) {
  std::lock_guard lock(impl_->mu);
  impl_->fault = fault;
  impl_->status = status;
}

std::vector<std::string> DownloadServer::targets() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

}  // namespace klmr::sim
