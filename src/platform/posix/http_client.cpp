// libcurl, one easy handle per request driven by its own multi handle, so that the loop can look at
// the Context between short waits and nothing is shared between requests (no connection is reused,
// so curl never silently sends a request again on a connection that turned out to be dead).
#include "platform/http_client.h"
#include "platform/http_headers.h"

#include <curl/curl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace klmr::platform {

namespace {

using Clock = Context::Clock;
using std::chrono::milliseconds;

// How long one wait for socket activity lasts before the Context is looked at again.
constexpr milliseconds kPollSlice{50};

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// What the callbacks learn while curl works; touched only on the sending thread.
struct Exchange {
  CURL* easy = nullptr;
  std::atomic<bool>* sent = nullptr;
  std::size_t bodySize = 0;
  std::size_t bodyOut = 0;  // body bytes of the current request written so far
  std::size_t sizeLimit = 0;
  std::size_t delivered = 0;  // body bytes handed on so far
  const std::function<bool(std::string_view)>* sink = nullptr;
  bool sinkRefused = false;
  std::string body;
  bool cut = false;          // the answer went past sizeLimit and was stopped on purpose
  bool location = false;     // the header block being read has a Location
  bool headersDone = false;  // the header block of the final answer is complete: failures are read errors
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const std::size_t len = size * n;
  const std::size_t room = x->sizeLimit - x->delivered;
  const std::size_t take = std::min(len, room);
  if (x->sink != nullptr) {
    if (take > 0 && !(*x->sink)(std::string_view(data, take))) {
      x->sinkRefused = true;
      return 0;
    }
  } else {
    x->body.append(data, take);
  }
  x->delivered += take;
  if (len <= room) return len;
  x->cut = true;
  return 0;  // anything but len stops the transfer
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const std::string_view line(data, size * n);
  if (line.rfind("HTTP/", 0) == 0) {
    x->location = false;
    x->headersDone = false;
  } else if (line.size() > 9 && iequals(line.substr(0, 9), "location:")) {
    x->location = true;
  } else if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(x->easy, CURLINFO_RESPONSE_CODE, &code);
    // Interim answers and redirects that curl is about to follow are not the answer.
    const bool followed = code >= 300 && code < 400 && x->location;
    x->headersDone = code >= 200 && !followed;
  }
  return size * n;
}

// With CURLOPT_VERBOSE this sees every byte of each request once it has been written to the socket,
// which is what `sent` needs. It prints nothing.
int onDebug(CURL*, curl_infotype type, char*, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  switch (type) {
    case CURLINFO_HEADER_OUT:  // a new request (also each redirect)
      x->bodyOut = 0;
      x->headersDone = false;
      if (x->bodySize == 0) x->sent->store(true);
      break;
    case CURLINFO_DATA_OUT:
      x->bodyOut += n;
      if (x->bodyOut >= x->bodySize) x->sent->store(true);
      break;
    default:
      break;
  }
  return 0;
}

Error curlError(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail != nullptr && detail[0] != '\0') {
    text += ": ";
    text += detail;
    while (!text.empty() && text.back() == '\n') text.pop_back();
  }
  return Error::New(std::move(text));
}

// Whole milliseconds from now until `t`, rounded up so a wait never ends just before it; at least 1.
long msUntil(Clock::time_point t) {
  const auto left = std::chrono::ceil<milliseconds>(t - Clock::now()).count();
  return static_cast<long>(std::max<decltype(left)>(left, 1));
}

class CurlClient final : public HttpClient {
 public:
  CurlClient(milliseconds overall, HttpClientOptions options) : overall_(overall), options_(std::move(options)) {}

  Result<HttpAnswer> send(const Context& ctx, const HttpRequest& req, std::atomic<bool>& sent) override;
  std::shared_ptr<HttpClient> withOverall(milliseconds overall) const override {
    return std::make_shared<CurlClient>(overall, options_);
  }

 private:
  milliseconds overall_;
  HttpClientOptions options_;
};

Result<HttpAnswer> CurlClient::send(const Context& ctx, const HttpRequest& req, std::atomic<bool>& sent) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  if (ctx.done()) return ctx.err();

  // Curl's default Accept, form Content-Type and Expect are left out: the caller's headers are the
  // request's, besides Host and Content-Length.
  ListPtr headers;
  auto add = [&headers](const std::string& line) {
    curl_slist* l = curl_slist_append(headers.get(), line.c_str());
    if (l == nullptr) return false;
    headers.release();
    headers.reset(l);
    return true;
  };
  bool hasContentType = false;
  bool hasAccept = false;
  for (const auto& [name, value] : req.headers) {
    if (Error e = checkHeader(name, value)) return e;
    hasContentType = hasContentType || iequals(name, "Content-Type");
    hasAccept = hasAccept || iequals(name, "Accept");
    // "Name:" would tell curl to remove the header; "Name;" sends it with an empty value.
    if (!add(value.empty() ? name + ";" : name + ": " + value)) return Error::New("out of memory");
  }
  if (!hasContentType && !add("Content-Type:")) return Error::New("out of memory");
  if (!hasAccept && !add("Accept:")) return Error::New("out of memory");
  if (!add("Expect:")) return Error::New("out of memory");

  EasyPtr easy(curl_easy_init());
  MultiPtr multi(curl_multi_init());
  if (!easy || !multi) return Error::New("curl: cannot create a transfer");
  CURL* e = easy.get();

  Exchange x;
  x.easy = e;
  x.sent = &sent;
  x.bodySize = req.body ? req.body->size() : 0;
  x.sizeLimit = req.sizeLimit;
  if (req.bodySink) x.sink = &req.bodySink;
  char errbuf[CURL_ERROR_SIZE] = {};

  const std::string method = req.method.empty() ? "GET" : req.method;
  curl_easy_setopt(e, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  // HTTP/1.1 keeps "written to the socket" meaning "the server can have it"; an HTTP/2 stream would
  // report its headers when they are queued.
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
#if LIBCURL_VERSION_NUM >= 0x075500  // 7.85: the string forms
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(e, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  if (!options_.extraTrustFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.extraTrustFile.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, onDebug);
  curl_easy_setopt(e, CURLOPT_DEBUGDATA, &x);
  curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);

  if (req.body) {
    // POST turns into GET after 301/302/303 as browsers do; other methods are sent by name.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, req.body->data());
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (method == "POST") {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  // Curl enforces the earlier of the Context's deadline and the client's own limit; the loop below
  // also notices the deadline itself, to the millisecond.
  const auto deadline = ctx.deadline();
  std::optional<Clock::time_point> limit;
  if (overall_.count() > 0) limit = Clock::now() + overall_;
  const bool ctxBinds = deadline && (!limit || *deadline <= *limit);
  if (ctxBinds) limit = deadline;
  if (limit) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, msUntil(*limit));

  if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) return Error::New("curl: cannot start a transfer");
  struct Detach {  // the easy handle must leave the multi handle before either is cleaned up
    CURLM* m;
    CURL* h;
    ~Detach() { curl_multi_remove_handle(m, h); }
  } detach{multi.get(), e};

  bool ended = false;  // the Context ended first
  for (;;) {
    int running = 0;
    const CURLMcode mc = curl_multi_perform(multi.get(), &running);
    if (mc != CURLM_OK) return Error::New(std::string("curl: ") + curl_multi_strerror(mc));
    if (running == 0) break;
    if (ctx.done()) {
      ended = true;
      break;
    }
    long wait = kPollSlice.count();
    if (deadline) wait = std::min(wait, msUntil(*deadline));
    curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait), nullptr);
  }

  CURLcode code = CURLE_OK;
  if (!ended) {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) code = msg->data.result;
    }
  }

  HttpAnswer answer;
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  answer.status = static_cast<int>(status);
  answer.body = std::move(x.body);
  if (code == CURLE_WRITE_ERROR && x.cut) code = CURLE_OK;
  if (code == CURLE_WRITE_ERROR && x.sinkRefused) {
    answer.readError = Error::New("the answer's receiver refused the body");
    return answer;
  }
  if (!ended && code == CURLE_OK) return answer;

  Error err;
  if (ended || ctx.done()) {
    err = ctx.err();
  } else if (code == CURLE_OPERATION_TIMEDOUT && ctxBinds) {
    // Curl's clock ran out a hair before the Context looked at its own.
    err = errDeadlineExceeded;
  } else {
    err = curlError(code, errbuf);
  }
  if (!x.headersDone) return err;
  answer.readError = err;
  return answer;
}

}  // namespace

std::shared_ptr<HttpClient> newHttpClient(std::chrono::milliseconds overall, HttpClientOptions options) {
  return std::make_shared<CurlClient>(overall, std::move(options));
}

}  // namespace klmr::platform
