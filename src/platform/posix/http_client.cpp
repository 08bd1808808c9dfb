// Boost.Beast over Asio, TLS by OpenSSL: one connection per request and redirect, nothing shared
// between requests (so no request is ever sent again on a connection that turned out to be dead).
// Each request runs its own small I/O loop on the sending thread, in short slices so that the Context
// is looked at between them. Much lighter to load than the system's libcurl with all its protocols.
#include "platform/http_client.h"
#include "platform/http_headers.h"
#include "platform/posix/http_url.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace klmr::platform {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = Context::Clock;
using boost::beast::iequals;
using boost::system::error_code;
using std::chrono::milliseconds;

// How long one wait lasts before the Context is looked at again.
constexpr milliseconds kPollSlice{50};
constexpr int kMaxRedirects = 10;
constexpr std::size_t kHeaderLimit = 100 * 1024;  // as much as curl took
// The body is handed on in pieces of this size: large downloads go in few steps.
constexpr std::size_t kPieceSize = 64 * 1024;

bool isAddress(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// Why a request stopped early, if it did.
enum class Stop { None, Context, Limit };

// Time and cancellation for one request: the Context and the earlier of its deadline and the client's
// own limit.
struct Watch {
  const Context& ctx;
  std::optional<Clock::time_point> limit;
  Stop stop = Stop::None;

  // The next wait: a slice, or less when the limit comes sooner. Sets `stop` when the wait is over.
  std::optional<milliseconds> nextWait() {
    if (stop == Stop::None && ctx.done()) stop = Stop::Context;
    if (stop == Stop::None && limit && Clock::now() >= *limit) stop = Stop::Limit;
    if (stop != Stop::None) return std::nullopt;
    milliseconds wait = kPollSlice;
    if (limit) wait = std::min(wait, std::chrono::ceil<milliseconds>(*limit - Clock::now()));
    return std::max(wait, milliseconds(1));
  }
};

// Name lookup on a thread of its own, so that a slow resolver never holds up the end of the request:
// the thread is left to finish alone when the request stops first.
struct Lookup {
  std::mutex mutex;
  std::condition_variable doneCv;
  bool done = false;
  error_code ec;
  tcp::resolver::results_type results;
};

Result<tcp::resolver::results_type> resolve(const HttpAddress& to, Watch& watch) {
  if (isAddress(to.host)) {
    asio::io_context io;
    tcp::resolver r(io);
    error_code ec;
    auto results = r.resolve(to.host, to.port, tcp::resolver::numeric_host | tcp::resolver::numeric_service, ec);
    if (ec) return Error::New(to.host + ": " + ec.message());
    return results;
  }
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host = to.host, port = to.port] {
    asio::io_context io;
    tcp::resolver r(io);
    error_code ec;
    auto results = r.resolve(host, port, tcp::resolver::numeric_service, ec);
    const std::lock_guard lock(lookup->mutex);
    lookup->ec = ec;
    lookup->results = std::move(results);
    lookup->done = true;
    lookup->doneCv.notify_all();
  }).detach();
  std::unique_lock lock(lookup->mutex);
  while (!lookup->done) {
    const auto wait = watch.nextWait();
    if (!wait) return Error::New("stopped while looking up " + to.host);
    lookup->doneCv.wait_for(lock, *wait);
  }
  if (lookup->ec) return Error::New("cannot resolve " + to.host + ": " + lookup->ec.message());
  return lookup->results;
}

// The TLS settings and trusted certificates every request of a client shares. Made on the first https
// request, since reading the system's certificate store parses every certificate in it; a failed load
// is tried again by the next request. Once made it is only read, which OpenSSL allows from any thread.
class TlsSettings {
 public:
  explicit TlsSettings(std::string trustFile) : trustFile_(std::move(trustFile)) {}

  Result<ssl::context*> get() {
    const std::lock_guard lock(mutex_);
    if (context_) return context_.get();
    auto made = std::make_unique<ssl::context>(ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(made->native_handle(), TLS1_2_VERSION);
    made->set_verify_mode(ssl::verify_peer);
    error_code ec;
    if (trustFile_.empty()) {
      made->set_default_verify_paths(ec);
    } else {
      made->load_verify_file(trustFile_, ec);
    }
    if (ec) return Error::New("TLS: cannot load the trusted certificates: " + ec.message());
    context_ = std::move(made);
    return context_.get();
  }

 private:
  const std::string trustFile_;
  std::mutex mutex_;
  std::unique_ptr<ssl::context> context_;
};

// One connection, plain or TLS, whose operations are waited for in slices on the calling thread.
class Connection {
 public:
  Connection(Watch& watch, HttpAddress to) : watch_(watch), to_(std::move(to)) {}

  Error open(const tcp::resolver::results_type& endpoints, TlsSettings& tlsSettings) {
    if (error_code ec = wait([&](auto done) { asio::async_connect(socket_, endpoints, done); })) {
      return Error::New("cannot connect to " + to_.authority + ": " + ec.message());
    }
    if (!to_.https) return {};
    auto tls = tlsSettings.get();
    if (!tls.ok()) return tls.error();
    stream_.emplace(socket_, **tls);
    SSL* s = stream_->native_handle();
    X509_VERIFY_PARAM* param = SSL_get0_param(s);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const bool named = isAddress(to_.host) ? X509_VERIFY_PARAM_set1_ip_asc(param, to_.host.c_str()) == 1
                                           : SSL_set_tlsext_host_name(s, to_.host.c_str()) == 1 &&
                                                 X509_VERIFY_PARAM_set1_host(param, to_.host.c_str(), 0) == 1;
    if (!named) return Error::New("TLS: cannot name the host " + to_.host);
    if (error_code ec = wait([&](auto done) { stream_->async_handshake(ssl::stream_base::client, done); })) {
      std::string text = "TLS handshake with " + to_.authority + " failed: " + ec.message();
      const long verify = SSL_get_verify_result(s);
      if (verify != X509_V_OK) text += std::string(" (") + X509_verify_cert_error_string(verify) + ")";
      return Error::New(std::move(text));
    }
    return {};
  }

  template <class Buffers>
  error_code write(const Buffers& buffers) {
    return wait([&](auto done) {
      if (stream_) {
        asio::async_write(*stream_, buffers, done);
      } else {
        asio::async_write(socket_, buffers, done);
      }
    });
  }

  template <class Parser>
  error_code readHeader(boost::beast::flat_buffer& buffer, Parser& parser) {
    return wait([&](auto done) {
      if (stream_) {
        http::async_read_header(*stream_, buffer, parser, done);
      } else {
        http::async_read_header(socket_, buffer, parser, done);
      }
    });
  }

  template <class Parser>
  error_code readSome(boost::beast::flat_buffer& buffer, Parser& parser) {
    error_code ec = wait([&](auto done) {
      if (stream_) {
        http::async_read_some(*stream_, buffer, parser, done);
      } else {
        http::async_read_some(socket_, buffer, parser, done);
      }
    });
    // A TLS server that closes without saying so first: the end of an answer that runs to the close.
    if (ec == ssl::error::stream_truncated && parser.need_eof()) parser.put_eof(ec);
    return ec;
  }

 private:
  // Starts one operation and runs the loop until it completes; when the Context ends or the time is
  // up, the socket is closed so that the operation completes at once, with an error.
  template <class Start>
  error_code wait(Start start) {
    bool finished = false;
    error_code result;
    start([&finished, &result](error_code ec, auto&&...) {
      result = ec;
      finished = true;
    });
    while (!finished) {
      if (io_.stopped()) io_.restart();
      const auto slice = watch_.nextWait();
      if (!slice) {
        error_code ignored;
        socket_.close(ignored);
        io_.run();
        break;
      }
      io_.run_one_for(*slice);
    }
    if (io_.stopped()) io_.restart();
    return result;
  }

  Watch& watch_;
  HttpAddress to_;
  asio::io_context io_{1};
  tcp::socket socket_{io_};
  std::optional<ssl::stream<tcp::socket&>> stream_;
};

// The request line and headers as they go on the wire: the caller's headers, Host unless the caller
// gave one, and Content-Length when there is a body (a POST without one says 0).
std::string requestHead(const std::string& method, const HttpAddress& to, const HttpRequest& req,
                        const std::optional<std::string_view>& body) {
  std::string fields;
  bool hasHost = false;
  for (const auto& [name, value] : req.headers) {
    if (iequals(name, "Content-Length")) continue;
    hasHost = hasHost || iequals(name, "Host");
    fields += name + ": " + value + "\r\n";
  }
  std::string head = method + " " + to.target + " HTTP/1.1\r\n";
  if (!hasHost) head += "Host: " + to.authority + "\r\n";
  head += fields;
  if (body) {
    head += "Content-Length: " + std::to_string(body->size()) + "\r\n";
  } else if (method == "POST") {
    head += "Content-Length: 0\r\n";
  }
  head += "\r\n";
  return head;
}

bool followed(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

class BeastClient final : public HttpClient {
 public:
  BeastClient(milliseconds overall, std::shared_ptr<TlsSettings> tls) : overall_(overall), tls_(std::move(tls)) {}

  Result<HttpAnswer> send(const Context& ctx, const HttpRequest& req, std::atomic<bool>& sent) override;
  std::shared_ptr<HttpClient> withOverall(milliseconds overall) const override {
    return std::make_shared<BeastClient>(overall, tls_);
  }

 private:
  milliseconds overall_;
  std::shared_ptr<TlsSettings> tls_;  // shared with the clients made by withOverall
};

Result<HttpAnswer> BeastClient::send(const Context& ctx, const HttpRequest& req, std::atomic<bool>& sent) {
  if (ctx.done()) return ctx.err();
  for (const auto& [name, value] : req.headers) {
    if (Error e = checkHeader(name, value)) return e;
  }
  std::optional<HttpAddress> to = parseHttpAddress(req.url);
  if (!to) return Error::New("not an http or https address: " + req.url);

  const auto deadline = ctx.deadline();
  Watch watch{ctx, std::nullopt};
  if (overall_.count() > 0) watch.limit = Clock::now() + overall_;
  const bool ctxBinds = deadline && (!watch.limit || *deadline <= *watch.limit);
  if (ctxBinds) watch.limit = deadline;
  const milliseconds allowed =
      watch.limit ? std::chrono::ceil<milliseconds>(*watch.limit - Clock::now()) : milliseconds(0);
  // The error of a request that stopped early, or `other` when it did not.
  auto stopped = [&](Error other) {
    if (watch.stop == Stop::Context || ctx.done()) return ctx.err();
    if (watch.stop == Stop::Limit) {
      if (ctxBinds) return errDeadlineExceeded;
      return Error::New("the request timed out after " + std::to_string(allowed.count()) + " ms");
    }
    return other;
  };

  std::string method = req.method.empty() ? "GET" : req.method;
  std::optional<std::string_view> body;
  if (req.body) body = *req.body;

  for (int hop = 0;; ++hop) {
    auto endpoints = resolve(*to, watch);
    if (!endpoints.ok()) return stopped(endpoints.error());
    Connection conn(watch, *to);
    if (Error e = conn.open(*endpoints, *tls_)) return stopped(e);

    const std::string head = requestHead(method, *to, req, body);
    const std::array<asio::const_buffer, 2> out{asio::buffer(head),
                                                body ? asio::buffer(body->data(), body->size()) : asio::const_buffer()};
    if (error_code ec = conn.write(out)) return stopped(Error::New("cannot send the request: " + ec.message()));
    sent.store(true);

    boost::beast::flat_buffer buffer;
    std::optional<http::response_parser<http::buffer_body>> parser;
    for (;;) {  // interim answers (1xx) come before the answer
      parser.emplace();
      parser->header_limit(kHeaderLimit);
      // The size limit is ours to apply (Boost 1.74 compares a Content-Length against an unset limit
      // as if it were exceeded, so this one is the largest instead of none).
      parser->body_limit(std::numeric_limits<std::uint64_t>::max());
      if (method == "HEAD") parser->skip(true);
      if (error_code ec = conn.readHeader(buffer, *parser)) {
        return stopped(Error::New("cannot read the answer: " + ec.message()));
      }
      if (parser->get().result_int() >= 200) break;
    }

    HttpAnswer answer;
    answer.status = parser->get().result_int();
    const auto location = parser->get().find(http::field::location);
    if (followed(answer.status) && location != parser->get().end()) {
      if (hop == kMaxRedirects) return Error::New("more than " + std::to_string(kMaxRedirects) + " redirects");
      to = parseHttpAddress(resolveLocation(*to, location->value()));
      if (!to) return Error::New("redirected to an address that is not http or https");
      // POST becomes GET after 301, 302 and 303 as in browsers (303: every method but HEAD).
      if ((answer.status == 303 && method != "HEAD") || (method == "POST" && answer.status != 307 && answer.status != 308)) {
        method = "GET";
        body.reset();
      }
      continue;
    }

    // The body, piece by piece, until it ends or reaches the size limit.
    std::vector<char> piece(kPieceSize);
    std::size_t delivered = 0;
    while (!parser->is_done()) {
      if (delivered == req.sizeLimit) return answer;  // the rest is dropped on purpose
      parser->get().body().data = piece.data();
      parser->get().body().size = piece.size();
      error_code ec = conn.readSome(buffer, *parser);
      if (ec == http::error::need_buffer) ec = {};
      const std::size_t got = piece.size() - parser->get().body().size;
      const std::size_t take = std::min(got, req.sizeLimit - delivered);
      if (take > 0) {
        if (req.bodySink) {
          if (!req.bodySink(std::string_view(piece.data(), take))) {
            answer.readError = Error::New("the answer's receiver refused the body");
            return answer;
          }
        } else {
          answer.body.append(piece.data(), take);
        }
        delivered += take;
      }
      if (take < got) return answer;
      if (ec) {
        answer.readError = stopped(Error::New("cannot read the answer's body: " + ec.message()));
        return answer;
      }
    }
    return answer;
  }
}

}  // namespace

std::shared_ptr<HttpClient> newHttpClient(std::chrono::milliseconds overall, HttpClientOptions options) {
  return std::make_shared<BeastClient>(overall, std::make_shared<TlsSettings>(std::move(options.extraTrustFile)));
}

}  // namespace klmr::platform
