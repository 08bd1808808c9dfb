// WinHTTP in asynchronous mode. The sending thread starts each step and waits for its completion in
// short slices, looking at the Context in between; it is the only thread that touches the request
// handle, so ending an exchange early is closing that handle from the same thread, with no race
// against a call in flight. WinHTTP's callback thread only reports completions, into a state that
// also owns every buffer WinHTTP may still touch, so the sender can leave without waiting for it.
#include "platform/http_client.h"
#include "platform/http_headers.h"

#include <windows.h>
#include <winhttp.h>
#include <wincrypt.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/win32/internal.h"

namespace klmr::platform {

namespace {

using Clock = Context::Clock;
using std::chrono::milliseconds;
using win32::toWide;
using win32::widePath;

constexpr milliseconds kPollSlice{50};
constexpr DWORD kReadChunk = 64 * 1024;
constexpr DWORD kEnded = ~DWORD{0};  // pseudo error code: the Context ended first

// WinHTTP's texts live in its own module, not in the system's table.
std::string winhttpMessage(DWORD code) {
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    wchar_t* buf = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
        ::GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring text;
    if (n > 0 && buf != nullptr) text.assign(buf, n);
    if (buf != nullptr) ::LocalFree(buf);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
      text.pop_back();
    if (!text.empty()) return win32::toUTF8(text);
    switch (code) {  // Wine's winhttp.dll carries no message table
      case ERROR_WINHTTP_TIMEOUT:
        return "The operation timed out";
      case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return "The server name or address could not be resolved";
      case ERROR_WINHTTP_CANNOT_CONNECT:
        return "A connection with the server could not be established";
      case ERROR_WINHTTP_CONNECTION_ERROR:
        return "The connection with the server was terminated abnormally";
      case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return "The server returned an invalid or unrecognized response";
      case ERROR_WINHTTP_REDIRECT_FAILED:
        return "The redirection failed";
      case ERROR_WINHTTP_SECURE_FAILURE:
        return "A security error occurred";
      case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
        return "The URL scheme could not be recognized or is not supported";
      default:
        break;
    }
  }
  return win32::systemMessage(code);
}

Error winhttpError(std::string_view op, DWORD code) {
  std::string text(op);
  text += ": ";
  text += winhttpMessage(code);
  return Error::New(std::move(text));
}

DWORD msUntil(Clock::time_point t) {
  const auto left = std::chrono::ceil<milliseconds>(t - Clock::now()).count();
  return static_cast<DWORD>(std::clamp<decltype(left)>(left, 1, 0x7fffffff));
}

// What WinHTTP's callback reports about one request handle, and the buffers lent to WinHTTP. The
// callback keeps it alive through `self` until the handle's last notification: WinHTTP may finish a
// cancelled step long after the sender has gone (Wine does not interrupt a blocked read at all).
struct Pending {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;     // the step started last has completed
  DWORD error = 0;       // ... and failed with this code
  DWORD bytes = 0;       // ... and read or found this many bytes
  bool written = false;  // the request went out whole
  std::shared_ptr<Pending> self;

  std::string body;       // the request body, lent to WinHttpWriteData
  std::vector<char> buf;  // what WinHttpReadData reads into
};

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  auto* p = reinterpret_cast<Pending*>(context);
  if (p == nullptr) return;
  std::shared_ptr<Pending> last;  // released after the lock, possibly freeing `p`
  {
    std::lock_guard lock(p->mu);
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        // Without a body the head is the whole request. (Wine completes the send only once the
        // answer's head has arrived, so there such a request counts as written a little late.)
        if (p->body.empty()) p->written = true;
        p->done = true;
        break;
      case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
        p->bytes = info != nullptr ? *static_cast<const DWORD*>(info) : 0;
        p->done = true;
        break;
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        p->done = true;
        break;
      case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        p->bytes = info != nullptr ? *static_cast<const DWORD*>(info) : 0;
        p->done = true;
        break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        p->bytes = length;
        p->done = true;
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
        const auto* r = static_cast<const WINHTTP_ASYNC_RESULT*>(info);
        p->error = r != nullptr && r->dwError != 0 ? r->dwError : ERROR_WINHTTP_INTERNAL_ERROR;
        p->done = true;
        break;
      }
      case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        last = std::move(p->self);
        break;
      default:
        return;
    }
    p->cv.notify_all();
  }
}

struct InternetHandle {
  HINTERNET h = nullptr;
  explicit InternetHandle(HINTERNET handle) : h(handle) {}
  ~InternetHandle() {
    if (h != nullptr) ::WinHttpCloseHandle(h);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
};

// One request handle with its completion state.
class Exchange {
 public:
  Exchange(const Context& ctx, std::optional<Clock::time_point> deadline) : ctx_(ctx), deadline_(deadline) {}
  // Closing cancels whatever is in flight; the callback's state lives on as long as WinHTTP needs it.
  ~Exchange() {
    if (h_ != nullptr) ::WinHttpCloseHandle(h_);
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Takes over a fresh request handle; false (with GetLastError set) when it cannot be watched.
  bool adopt(HINTERNET h) {
    h_ = h;
    const DWORD flags = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES;
    if (::WinHttpSetStatusCallback(h_, onStatus, flags, 0) == WINHTTP_INVALID_STATUS_CALLBACK) return false;
    p_->self = p_;
    DWORD_PTR value = reinterpret_cast<DWORD_PTR>(p_.get());
    if (!::WinHttpSetOption(h_, WINHTTP_OPTION_CONTEXT_VALUE, &value, sizeof(value))) {
      p_->self.reset();
      return false;
    }
    return true;
  }
  Pending& state() { return *p_; }
  DWORD_PTR context() const { return reinterpret_cast<DWORD_PTR>(p_.get()); }

  // Runs one asynchronous step: 0 when it succeeded, its error code, or kEnded when the Context
  // ended first. `start` is the WinHTTP call; its completion comes through the callback.
  template <class F>
  DWORD step(F start) {
    {
      std::lock_guard lock(p_->mu);
      p_->done = false;
      p_->error = 0;
      p_->bytes = 0;
    }
    if (!start()) return ::GetLastError();
    std::unique_lock lock(p_->mu);
    for (;;) {
      if (p_->done) return p_->error;
      if (ctx_.done()) return kEnded;
      auto slice = kPollSlice;
      if (deadline_) slice = std::min(slice, milliseconds(msUntil(*deadline_)));
      p_->cv.wait_for(lock, slice);
    }
  }

  DWORD bytes() {
    std::lock_guard lock(p_->mu);
    return p_->bytes;
  }

  bool written() {
    std::lock_guard lock(p_->mu);
    return p_->written;
  }
  void markWritten() {
    std::lock_guard lock(p_->mu);
    p_->written = true;
  }

 private:
  Context ctx_;
  std::optional<Clock::time_point> deadline_;
  std::shared_ptr<Pending> p_ = std::make_shared<Pending>();
  HINTERNET h_ = nullptr;
};

// Where one request goes, taken apart by WinHttpCrackUrl.
struct Target {
  std::wstring url;     // without the fragment
  std::wstring origin;  // scheme, host and port as written in the URL
  std::wstring path;    // path and query ("/" at least)
  std::wstring host;
  INTERNET_PORT port = 0;
  bool https = false;
};

Result<Target> crack(std::wstring url) {
  url = url.substr(0, url.find(L'#'));
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
  if (url.empty() || !::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    return winhttpError("WinHttpCrackUrl", ::GetLastError());
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return winhttpError("WinHttpCrackUrl", ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  }
  Target t;
  t.https = parts.nScheme == INTERNET_SCHEME_HTTPS;
  t.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  t.port = parts.nPort;
  const wchar_t* rest = parts.dwUrlPathLength > 0 ? parts.lpszUrlPath : parts.lpszExtraInfo;
  const std::size_t restAt = rest != nullptr ? static_cast<std::size_t>(rest - url.c_str()) : url.size();
  t.origin = url.substr(0, restAt);
  t.path = url.substr(restAt);
  if (t.path.empty() || t.path[0] != L'/') t.path.insert(0, L"/");
  t.url = std::move(url);
  return t;
}

// A relative path reference merged onto `base` with "." and ".." removed.
std::wstring mergePath(const std::wstring& base, std::wstring_view ref) {
  const std::size_t q = ref.find(L'?');
  std::wstring path = base.substr(0, base.find(L'?'));
  path.erase(path.rfind(L'/') + 1);
  path.append(ref.substr(0, q));
  std::vector<std::wstring> kept;
  bool slashAtEnd = false;
  for (std::size_t at = 1; at <= path.size();) {
    std::size_t next = path.find(L'/', at);
    if (next == std::wstring::npos) next = path.size();
    const std::wstring seg = path.substr(at, next - at);
    slashAtEnd = seg == L"." || seg == L"..";
    if (seg == L"..") {
      if (!kept.empty()) kept.pop_back();
    } else if (seg != L".") {
      kept.push_back(seg);
    }
    at = next + 1;
  }
  std::wstring out;
  for (const auto& seg : kept) out += L"/" + seg;
  if (out.empty() || slashAtEnd) out += L"/";
  if (q != std::wstring_view::npos) out.append(ref.substr(q));
  return out;
}

// The URL a Location value points to, seen from `from`.
std::wstring resolve(const Target& from, const std::wstring& loc) {
  const std::size_t colon = loc.find(L':');
  const bool hasScheme =
      colon != std::wstring::npos && colon > 0 && std::iswalpha(loc[0]) &&
      loc.find_first_not_of(L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") == colon;
  if (hasScheme) return loc;
  if (loc.rfind(L"//", 0) == 0) return (from.https ? L"https:" : L"http:") + loc;
  if (loc.empty() || loc[0] == L'#') return from.url;
  if (loc[0] == L'/') return from.origin + loc;
  if (loc[0] == L'?') return from.origin + from.path.substr(0, from.path.find(L'?')) + loc;
  return from.origin + mergePath(from.path, loc);
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

class WinHttpClient final : public HttpClient {
 public:
  WinHttpClient(milliseconds overall, HttpClientOptions options) : overall_(overall), options_(std::move(options)) {
    if (!options_.extraTrustFile.empty()) loadPinned();
    // Automatic proxy (Windows 8.1 and later) finds the proxy the way the system does; older
    // systems take the configured one.
    session_ = ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (session_ == nullptr) {
      session_ = ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    }
    if (session_ == nullptr) openError_ = winhttpError("WinHttpOpen", ::GetLastError());
  }
  ~WinHttpClient() override {
    if (session_ != nullptr) ::WinHttpCloseHandle(session_);
  }
  WinHttpClient(const WinHttpClient&) = delete;
  WinHttpClient& operator=(const WinHttpClient&) = delete;

  Result<HttpAnswer> send(const Context& ctx, const HttpRequest& req, std::atomic<bool>& sent) override;
  std::shared_ptr<HttpClient> withOverall(milliseconds overall) const override {
    return std::make_shared<WinHttpClient>(overall, options_);
  }

 private:
  // The test certificate as DER; a server must present exactly it.
  void loadPinned();
  Error checkPinned(HINTERNET request) const;

  struct Leg {
    const Context& ctx;      // the caller's
    const Context& limited;  // the caller's, bounded by the client's own limit
    bool ctxBinds;           // the caller's deadline comes first
    const Target& target;
    const std::wstring& method;
    const std::vector<std::wstring>& headers;
    const std::string* body;
    std::size_t sizeLimit;
    const std::function<bool(std::string_view)>* sink;  // null: into the answer's body
  };
  struct LegResult {
    HttpAnswer answer;
    std::wstring location;  // of a redirect, whose body is not read
  };
  Result<LegResult> once(const Leg& leg, bool& written);

  milliseconds overall_;
  HttpClientOptions options_;
  std::string pinned_;
  HINTERNET session_ = nullptr;
  Error openError_;
};

Result<HttpAnswer> WinHttpClient::send(const Context& ctx, const HttpRequest& req, std::atomic<bool>& sent) {
  if (ctx.done()) return ctx.err();
  if (session_ == nullptr) return openError_;

  std::vector<std::wstring> headers;
  for (const auto& [name, value] : req.headers) {
    if (Error e = checkHeader(name, value)) return e;
    headers.push_back(toWide(name + ": " + value));
  }
  if (req.body && req.body->size() > 0xffffffffu) return Error::New("request body too large");
  auto target = crack(toWide(req.url));
  if (!target.ok()) return target.error();

  // The exchange ends with the caller's Context or after the client's own limit, whichever is first.
  const Context limited =
      (overall_.count() > 0 ? Context::withTimeout(ctx, overall_) : Context::withCancel(ctx)).first;
  const bool ctxBinds = ctx.deadline() && *ctx.deadline() <= *limited.deadline();

  // Redirects are followed here rather than by WinHTTP, whose handling differs between versions
  // (Wine's sends the GET after a redirected POST with the POST's Content-Length, and does not follow
  // 303): POST becomes GET after 301/302/303 as browsers do, at most 10 times.
  std::wstring method = toWide(req.method.empty() ? std::string("GET") : req.method);
  const std::string* body = req.body ? &*req.body : nullptr;
  bool written = false;
  for (int redirects = 0;; ++redirects) {
    auto r = once({ctx, limited, ctxBinds, *target, method, headers, body, req.sizeLimit,
                   req.bodySink ? &req.bodySink : nullptr},
                  written);
    if (written) sent.store(true);
    if (!r.ok()) return r.error();
    if (r->location.empty()) return std::move(r->answer);
    if (redirects == 10) return Error::New("stopped after 10 redirects");
    const int status = r->answer.status;
    if ((status == 303 && method != L"HEAD") || ((status == 301 || status == 302) && method == L"POST")) {
      method = L"GET";
      body = nullptr;
    }
    target = crack(resolve(*target, r->location));
    if (!target.ok()) return target.error();
  }
}

Result<WinHttpClient::LegResult> WinHttpClient::once(const Leg& leg, bool& written) {
  const Target& t = leg.target;
  const auto deadline = leg.limited.deadline();
  InternetHandle connect(::WinHttpConnect(session_, t.host.c_str(), t.port, 0));
  if (connect.h == nullptr) return winhttpError("WinHttpConnect", ::GetLastError());

  Exchange x(leg.limited, deadline);
  HINTERNET h =
      ::WinHttpOpenRequest(connect.h, leg.method.c_str(), t.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES, t.https ? WINHTTP_FLAG_SECURE : 0);
  if (h == nullptr) return winhttpError("WinHttpOpenRequest", ::GetLastError());
  if (!x.adopt(h)) return winhttpError("WinHttpSetStatusCallback", ::GetLastError());
  struct Report {  // copied from the callback's state on the way out, so a late callback never touches it
    Exchange& x;
    bool& written;
    ~Report() { written = written || x.written(); }
  } report{x, written};

  // A connection of its own for each request, so WinHTTP never sends one again on a reused connection
  // that turns out to be dead.
  DWORD features = WINHTTP_DISABLE_KEEP_ALIVE | WINHTTP_DISABLE_REDIRECTS;
  ::WinHttpSetOption(h, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof(features));
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  ::WinHttpSetOption(h, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof(never));
  if (deadline) {
    const int ms = static_cast<int>(msUntil(*deadline));
    ::WinHttpSetTimeouts(h, ms, ms, ms, ms);
  }
  if (t.https && !options_.extraTrustFile.empty()) {
    // Test builds only: the chain is not checked by the system, the certificate itself is below.
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    ::WinHttpSetOption(h, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof(flags));
  }
  for (const auto& line : leg.headers) {
    if (!::WinHttpAddRequestHeaders(h, line.c_str(), static_cast<DWORD>(line.size()),
                                    WINHTTP_ADDREQ_FLAG_ADD)) {
      return winhttpError("WinHttpAddRequestHeaders", ::GetLastError());
    }
  }

  // Maps a failed step to the error the caller sees.
  auto failure = [&](std::string_view op, DWORD code) -> Error {
    if (leg.ctx.done()) return leg.ctx.err();
    if (code == kEnded || code == ERROR_WINHTTP_TIMEOUT) {
      // WinHTTP's clock ran out a hair before the Context looked at its own, or the client's limit passed.
      if (leg.ctxBinds) return errDeadlineExceeded;
      return winhttpError(op, ERROR_WINHTTP_TIMEOUT);
    }
    return winhttpError(op, code);
  };

  // The body goes out with WinHttpWriteData, whose completion tells that all of it was written.
  Pending& p = x.state();
  if (leg.body != nullptr) p.body = *leg.body;
  const DWORD bodySize = static_cast<DWORD>(p.body.size());
  DWORD code = x.step([&] {
    return ::WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, bodySize,
                                x.context());
  });
  if (code != 0) return failure("WinHttpSendRequest", code);
  for (DWORD done = 0; done < bodySize;) {
    code = x.step([&] { return ::WinHttpWriteData(h, p.body.data() + done, bodySize - done, nullptr); });
    if (code != 0) return failure("WinHttpWriteData", code);
    if (x.bytes() == 0) return winhttpError("WinHttpWriteData", ERROR_WINHTTP_CONNECTION_ERROR);
    done += x.bytes();
  }
  if (bodySize > 0) x.markWritten();
  code = x.step([&] { return ::WinHttpReceiveResponse(h, nullptr); });
  if (code != 0) return failure("WinHttpReceiveResponse", code);
  if (t.https && !options_.extraTrustFile.empty()) {
    if (Error e = checkPinned(h)) return e;
  }

  LegResult out;
  HttpAnswer& answer = out.answer;
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!::WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return winhttpError("WinHttpQueryHeaders", ::GetLastError());
  }
  answer.status = static_cast<int>(status);
  if (isRedirect(answer.status)) {
    size = 0;
    ::WinHttpQueryHeaders(h, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                          &size, WINHTTP_NO_HEADER_INDEX);
    std::wstring loc(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(loc.size() * sizeof(wchar_t));
    if (::WinHttpQueryHeaders(h, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, loc.data(), &size,
                              WINHTTP_NO_HEADER_INDEX)) {
      loc.resize(size / sizeof(wchar_t));
      out.location = std::move(loc);
      if (!out.location.empty()) return out;
    }
  }

  // Some WinHTTP versions (Wine's) end a body that the connection cut short as if it were complete.
  std::optional<std::uint64_t> announced;
  wchar_t lengthText[32] = {};
  DWORD lengthSize = sizeof(lengthText);
  const bool hasBody = leg.method != L"HEAD" && status >= 200 && status != 204 && status != 304;
  if (hasBody && ::WinHttpQueryHeaders(h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                                       lengthText, &lengthSize, WINHTTP_NO_HEADER_INDEX)) {
    wchar_t* end = nullptr;
    const auto n = std::wcstoull(lengthText, &end, 10);
    if (end != lengthText && *end == L'\0') announced = n;
  }

  // Each read takes what has arrived, so a stalled body still yields its first bytes.
  p.buf.resize(kReadChunk);
  std::size_t received = 0;
  while (received < leg.sizeLimit) {
    code = x.step([&] { return ::WinHttpQueryDataAvailable(h, nullptr); });
    if (code == 0 && x.bytes() == 0) {
      if (announced && received < *announced) {
        answer.readError = winhttpError("WinHttpReadData", ERROR_WINHTTP_CONNECTION_ERROR);
      }
      break;
    }
    const DWORD want = static_cast<DWORD>(
        std::min<std::size_t>({kReadChunk, x.bytes(), leg.sizeLimit - received}));
    if (code == 0) code = x.step([&] { return ::WinHttpReadData(h, p.buf.data(), want, nullptr); });
    if (code != 0) {
      answer.readError = failure("WinHttpReadData", code);
      break;
    }
    const std::string_view piece(p.buf.data(), x.bytes());
    received += piece.size();
    if (leg.sink == nullptr) {
      answer.body.append(piece);
    } else if (!(*leg.sink)(piece)) {
      answer.readError = Error::New("the answer's receiver refused the body");
      break;
    }
  }
  return out;
}

void WinHttpClient::loadPinned() {
  const auto wide = widePath(options_.extraTrustFile);
  HANDLE f = wide ? ::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                  : INVALID_HANDLE_VALUE;
  if (f == INVALID_HANDLE_VALUE) return;  // nothing pinned: every test server is refused
  std::string pem(1 << 16, '\0');
  DWORD n = 0;
  const BOOL ok = ::ReadFile(f, pem.data(), static_cast<DWORD>(pem.size()), &n, nullptr);
  ::CloseHandle(f);
  if (!ok) return;
  DWORD derSize = 0;
  if (!::CryptStringToBinaryA(pem.data(), n, CRYPT_STRING_BASE64HEADER, nullptr, &derSize, nullptr, nullptr)) return;
  std::string der(derSize, '\0');
  if (::CryptStringToBinaryA(pem.data(), n, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &derSize,
                             nullptr, nullptr)) {
    der.resize(derSize);
    pinned_ = std::move(der);
  }
}

Error WinHttpClient::checkPinned(HINTERNET request) const {
  PCCERT_CONTEXT cert = nullptr;
  DWORD size = sizeof(cert);
  if (!::WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &size) || cert == nullptr) {
    return winhttpError("WinHttpQueryOption", ::GetLastError());
  }
  const bool same = !pinned_.empty() && cert->cbCertEncoded == pinned_.size() &&
                    std::memcmp(cert->pbCertEncoded, pinned_.data(), pinned_.size()) == 0;
  ::CertFreeCertificateContext(cert);
  if (!same) return winhttpError("certificate", ERROR_WINHTTP_SECURE_INVALID_CA);
  return {};
}

}  // namespace

std::shared_ptr<HttpClient> newHttpClient(std::chrono::milliseconds overall, HttpClientOptions options) {
  return std::make_shared<WinHttpClient>(overall, std::move(options));
}

}  // namespace klmr::platform
