#include "test_http.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <thread>

namespace klmr::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct HttpConnection::Impl {
  asio::io_context io;
  tcp::socket sock{io};
  beast::flat_buffer buffer;
  std::string host;
};

HttpConnection::HttpConnection(const std::string& host) : impl_(std::make_unique<Impl>()) {
  impl_->host = host;
  const auto colon = host.rfind(':');
  beast::error_code ec;
  const tcp::endpoint ep(asio::ip::make_address(host.substr(0, colon)),
                         static_cast<unsigned short>(std::stoi(host.substr(colon + 1))));
  impl_->sock.connect(ep, ec);
}

HttpConnection::~HttpConnection() {
  beast::error_code ec;
  impl_->sock.close(ec);
}

HttpReply HttpConnection::request(const std::string& method, const std::string& target, const HeaderList& headers,
                                  const std::string& body) {
  http::request<http::string_body> req{http::string_to_verb(method), target, 11};
  bool hostSet = false;
  for (const auto& [k, v] : headers) {
    req.set(k, v);
    hostSet = hostSet || beast::iequals(k, "host");
  }
  if (!hostSet) req.set(http::field::host, impl_->host);
  req.body() = body;
  req.prepare_payload();
  beast::error_code ec;
  http::write(impl_->sock, req, ec);
  HttpReply out;
  if (ec) return out;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 << 20);
  if (method == "HEAD") parser.skip(true);
  http::read(impl_->sock, impl_->buffer, parser, ec);
  if (ec) return out;
  const auto& res = parser.get();
  out.status = res.result_int();
  for (const auto& f : res) {
    std::string name(f.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.headers[name] = std::string(f.value());
  }
  out.body = res.body();
  return out;
}

std::string HttpConnection::rawExchange(const std::string& bytes, int maxWaitMs) {
  beast::error_code ec;
  asio::write(impl_->sock, asio::buffer(bytes), ec);
  std::string out;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMs);
  impl_->sock.non_blocking(true, ec);
  char buf[4096];
  while (std::chrono::steady_clock::now() < until) {
    const std::size_t n = impl_->sock.read_some(asio::buffer(buf), ec);
    if (ec == asio::error::would_block) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (ec) break;
    out.append(buf, n);
  }
  return out;
}

void HttpConnection::shutdownSend() {
  beast::error_code ec;
  impl_->sock.shutdown(tcp::socket::shutdown_send, ec);
}

HttpReply httpRequest(const std::string& host, const std::string& method, const std::string& target,
                      const HeaderList& headers, const std::string& body) {
  HttpConnection c(host);
  return c.request(method, target, headers, body);
}

}  // namespace klmr::test
