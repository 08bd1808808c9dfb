// WinHTTP in asynchronous mode. The sending thread starts each step and waits for its completion in
// short slices, looking at the Context in between; it is the only thread that touches the request
// handle, so ending an exchange early is just closing that handle from the same thread, with no race
// against a call in flight. WinHTTP's callback thread only reports completions.
#include "platform/http_client.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/win32/internal.h"

namespace klmr::platform {

namespace {

using Clock = Context::Clock;
using std::chrono::milliseconds;
using win32::toWide;

constexpr milliseconds kPollSlice{50};
constexpr DWORD kReadChunk = 64 * 1024;
constexpr DWORD kEnded = ~DWORD{0};  // pseudo error code: the Context ended first

bool validName(std::string_view name) {
  if (name.empty()) return false;
  return std::none_of(name.begin(), name.end(), [](unsigned char c) {
    return c <= ' ' || c == ':' || c == 0x7f;
  });
}

bool validValue(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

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
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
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

// What WinHTTP's callback reports about one request handle. The callback keeps it alive through
// `self` until the handle's last notification, so the sending thread may leave at any time after that.
struct Pending {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;   // the step started last has completed
  DWORD error = 0;     // ... and failed with this code
  DWORD bytes = 0;     // ... and read this many bytes
  bool closed = false; // the handle is gone: no callback comes any more
  std::shared_ptr<Pending> self;
};

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  auto* p = reinterpret_cast<Pending*>(context);
  if (p == nullptr) return;
  std::shared_ptr<Pending> last;  // released after the lock, possibly freeing `p`
  {
    std::lock_guard lock(p->mu);
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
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
        p->closed = true;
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

// One request handle with its completion state; closing waits for WinHTTP to let go of it.
class Exchange {
 public:
  Exchange(const Context& ctx, std::optional<Clock::time_point> deadline) : ctx_(ctx), deadline_(deadline) {}
  ~Exchange() { close(); }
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
    watched_ = true;
    return true;
  }
  HINTERNET handle() const { return h_; }
  DWORD_PTR context() const { return reinterpret_cast<DWORD_PTR>(p_.get()); }

  void arm() {
    std::lock_guard lock(p_->mu);
    p_->done = false;
    p_->error = 0;
    p_->bytes = 0;
  }

  // Waits for the step started after arm(): 0 when it succeeded, its error code, or kEnded.
  DWORD await() {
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

  void close() {
    if (h_ == nullptr) return;
    ::WinHttpCloseHandle(h_);
    h_ = nullptr;
    if (!watched_) return;
    // Closing cancels whatever is in flight; buffers handed to WinHTTP stay ours only after this.
    std::unique_lock lock(p_->mu);
    p_->cv.wait(lock, [this] { return p_->closed; });
  }

 private:
  Context ctx_;
  std::optional<Clock::time_point> deadline_;
  std::shared_ptr<Pending> p_ = std::make_shared<Pending>();
  HINTERNET h_ = nullptr;
  bool watched_ = false;
};

class WinHttpClient final : public HttpClient {
 public:
  explicit WinHttpClient(milliseconds overall) : overall_(overall) {
    // Automatic proxy (Windows 8.1 and later) finds the proxy the way the system does; older
    // systems (and Wine) take the configured one.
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

 private:
  milliseconds overall_;
  HINTERNET session_ = nullptr;
  Error openError_;
};

Result<HttpAnswer> WinHttpClient::send(const Context& ctx, const HttpRequest& req, std::atomic<bool>& sent) {
  if (ctx.done()) return ctx.err();
  if (session_ == nullptr) return openError_;

  for (const auto& [name, value] : req.headers) {
    if (!validName(name)) return Error::New("invalid header field name \"" + name + "\"");
    if (!validValue(value)) return Error::New("invalid header field value for \"" + name + "\"");
  }
  if (req.body && req.body->size() > 0xffffffffu) return Error::New("request body too large");

  std::wstring url = toWide(req.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
  if (url.empty() || !::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    return winhttpError("WinHttpCrackUrl", ::GetLastError());
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return winhttpError("WinHttpCrackUrl", ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  target = target.substr(0, target.find(L'#'));  // the fragment stays with the client
  if (target.empty()) target = L"/";

  // The exchange ends with the caller's Context or after the client's own limit, whichever is first.
  auto [limited, release] = overall_.count() > 0 ? Context::withTimeout(ctx, overall_) : Context::withCancel(ctx);
  const auto deadline = limited.deadline();
  const bool ctxBinds = ctx.deadline() && deadline && *ctx.deadline() <= *deadline;

  InternetHandle connect(::WinHttpConnect(session_, host.c_str(), parts.nPort, 0));
  if (connect.h == nullptr) return winhttpError("WinHttpConnect", ::GetLastError());

  const std::wstring method = toWide(req.method.empty() ? std::string("GET") : req.method);
  Exchange x(limited, deadline);
  HINTERNET h = ::WinHttpOpenRequest(connect.h, method.c_str(), target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES,
                                     parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  if (h == nullptr) return winhttpError("WinHttpOpenRequest", ::GetLastError());
  if (!x.adopt(h)) {
    const DWORD code = ::GetLastError();
    x.close();
    return winhttpError("WinHttpSetStatusCallback", code);
  }

  // Each request on a connection of its own, so WinHTTP never sends it again on a reused connection
  // that turns out to be dead. Ten redirects is also WinHTTP's default; set in case that changes.
  DWORD noKeepAlive = WINHTTP_DISABLE_KEEP_ALIVE;
  ::WinHttpSetOption(h, WINHTTP_OPTION_DISABLE_FEATURE, &noKeepAlive, sizeof(noKeepAlive));
  DWORD maxRedirects = 10;
  ::WinHttpSetOption(h, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &maxRedirects, sizeof(maxRedirects));
  if (deadline) {
    const int ms = static_cast<int>(msUntil(*deadline));
    ::WinHttpSetTimeouts(h, ms, ms, ms, ms);
  }

  for (const auto& [name, value] : req.headers) {
    const std::wstring line = toWide(name + ": " + value);
    if (!::WinHttpAddRequestHeaders(h, line.c_str(), static_cast<DWORD>(line.size()), WINHTTP_ADDREQ_FLAG_ADD)) {
      return winhttpError("WinHttpAddRequestHeaders", ::GetLastError());
    }
  }

  // Maps a failed step to the error the caller sees.
  auto failure = [&](std::string_view op, DWORD code) -> Error {
    if (ctx.done()) return ctx.err();
    if (code == kEnded || code == ERROR_WINHTTP_TIMEOUT) {
      // Either WinHTTP's clock ran out a hair before the Context looked at its own, or the client's limit.
      if (ctxBinds) return errDeadlineExceeded;
      return winhttpError(op, ERROR_WINHTTP_TIMEOUT);
    }
    return winhttpError(op, code);
  };

  const DWORD bodySize = req.body ? static_cast<DWORD>(req.body->size()) : 0;
  void* body = req.body && bodySize > 0 ? const_cast<char*>(req.body->data()) : WINHTTP_NO_REQUEST_DATA;
  x.arm();
  if (!::WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, bodySize, bodySize, x.context())) {
    return failure("WinHttpSendRequest", ::GetLastError());
  }
  if (const DWORD code = x.await()) return failure("WinHttpSendRequest", code);
  sent.store(true);

  x.arm();
  if (!::WinHttpReceiveResponse(h, nullptr)) return failure("WinHttpReceiveResponse", ::GetLastError());
  if (const DWORD code = x.await()) return failure("WinHttpReceiveResponse", code);

  HttpAnswer answer;
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!::WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return winhttpError("WinHttpQueryHeaders", ::GetLastError());
  }
  answer.status = static_cast<int>(status);

  while (answer.body.size() < req.sizeLimit) {
    const std::size_t have = answer.body.size();
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(kReadChunk, req.sizeLimit - have));
    answer.body.resize(have + want);
    x.arm();
    DWORD code = 0;
    if (!::WinHttpReadData(h, answer.body.data() + have, want, nullptr)) {
      code = ::GetLastError();
    } else {
      code = x.await();
    }
    if (code != 0) {
      x.close();  // a read still in flight may write into the buffer until the handle is gone
      answer.body.resize(have);
      answer.readError = failure("WinHttpReadData", code);
      break;
    }
    const DWORD got = x.bytes();
    answer.body.resize(have + got);
    if (got == 0) break;
  }
  return answer;
}

}  // namespace

std::shared_ptr<HttpClient> newHttpClient(std::chrono::milliseconds overall) {
  return std::make_shared<WinHttpClient>(overall);
}

}  // namespace klmr::platform
