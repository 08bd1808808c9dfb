#include "core/transport.h"

#include "base/log.h"
#include "build_config.h"

namespace klmr {

namespace {

constexpr std::size_t kDefaultSizeLimit = 1 << 20;

// Success for one attempt: an answer that is neither a fallback's 404 nor a retryable server error.
bool succeeded(const Outcome& o, bool fallback, bool retry) {
  if (o.err) return false;
  if (o.status == 404 && fallback) return false;
  if (o.status >= 500 && retry) return false;
  return true;
}

// A derived context with a time limit; a limit of zero or less sets none.
std::pair<Context, Canceller> withLimit(const Context& ctx, Duration limit) {
  if (limit <= Duration::zero()) return Context::withCancel(ctx);
  return Context::withTimeout(ctx, limit);
}

void logSwitch(const std::string& url, const Outcome& o, const std::string& next) {
  if (o.err) {
    log::warn(log::Area::Service, log::Path(url), " failed: ", o.err, "; trying ", log::Text(next));
  } else {
    log::warn(log::Area::Service, log::Path(url), " failed: status ", o.status, "; trying ", log::Text(next));
  }
}

}  // namespace

Hosts::Hosts(std::vector<std::string> origins) : list_(std::move(origins)) {}

std::shared_ptr<Hosts> NewHosts(const std::vector<std::string>& origins) {
  std::vector<std::string> clean;
  for (std::string o : origins) {
    while (!o.empty() && o.back() == '/') o.pop_back();
    if (!o.empty()) clean.push_back(std::move(o));
  }
  return std::make_shared<Hosts>(std::move(clean));
}

std::shared_ptr<Hosts> defaultHosts() {
  static const std::shared_ptr<Hosts> hosts =
      NewHosts({build::kPrimaryOrigin, build::kFallbackOrigin1, build::kFallbackOrigin2});
  return hosts;
}

Hosts::Candidates Hosts::candidates(const std::string& url) const {
  std::lock_guard lock(mu_);
  for (const auto& origin : list_) {
    if (url.compare(0, origin.size(), origin) != 0) continue;
    const std::string rest = url.substr(origin.size());
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?') continue;
    Candidates c;
    c.origins.push_back(list_[cur_]);
    for (std::size_t i = 0; i < list_.size(); ++i) {
      if (i != cur_) c.origins.push_back(list_[i]);
    }
    for (const auto& o : c.origins) c.urls.push_back(o + rest);
    return c;
  }
  return {{""}, {url}};
}

void Hosts::mark(const std::string& origin) {
  std::lock_guard lock(mu_);
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (list_[i] == origin) {
      if (cur_ != i) log::warn(log::Area::Service, "now using origin ", log::Text(origin));
      cur_ = i;
      return;
    }
  }
}

std::string Hosts::current() const {
  std::lock_guard lock(mu_);
  return list_.empty() ? std::string() : list_[cur_];
}

bool Hosts::isFallback(const std::string& origin) const {
  return !origin.empty() && !list_.empty() && origin != list_.front();
}

std::pair<Context, Canceller> shareOf(const Context& total, std::size_t remaining) {
  const auto deadline = total.deadline();
  if (!deadline || remaining < 2) return Context::withCancel(total);
  const auto now = total.now();
  const auto left = *deadline > now ? *deadline - now : Context::Clock::duration::zero();
  return Context::withDeadline(total, now + left / static_cast<long>(remaining));
}

Outcome once(const Context& ctx, platform::HttpClient& client, const ServiceRequest& req, const std::string& url) {
  if (ctx.done()) return {0, {}, ctx.err(), false};
  std::atomic<bool> sent{false};
  auto [attempt, release] = withLimit(ctx, req.perAttempt);
  platform::HttpRequest hr{req.method, url, req.headers, req.body,
                           req.sizeLimit < 1 ? kDefaultSizeLimit : req.sizeLimit};
  auto answer = client.send(attempt, hr, sent);
  release();
  Outcome out;
  out.sent = sent.load();
  if (!answer.ok()) {
    out.err = answer.error();
    return out;
  }
  out.status = answer->status;
  out.body = std::move(answer->body);
  out.err = answer->readError;
  return out;
}

Outcome tryOrigin(const Context& ctx, platform::HttpClient& client, const ServiceRequest& req, const std::string& url,
                  bool fallback, const std::array<Duration, 2>& backoff) {
  for (std::size_t attempt = 0;; ++attempt) {
    Outcome o = once(ctx, client, req, url);
    const bool done = succeeded(o, fallback, req.retry) || (!o.err && o.status == 404) || (!req.retry && o.sent) ||
                      attempt == backoff.size();
    if (done) return o;
    if (!ctx.sleep(backoff[attempt])) return o;
  }
}

ServiceReply doRequest(const Context& ctx, platform::HttpClient& client, Hosts* hosts, const ServiceRequest& req,
                       const std::array<Duration, 2>& backoff) {
  auto [total, releaseTotal] = withLimit(ctx, req.total);
  const auto cands = hosts ? hosts->candidates(req.url) : Hosts::Candidates{{""}, {req.url}};
  const std::size_t n = cands.origins.size();
  std::optional<Outcome> best;
  bool bestIsFallback404 = false;
  for (std::size_t i = 0; i < n; ++i) {
    const bool fallback = hosts && hosts->isFallback(cands.origins[i]);
    auto [share, releaseShare] = shareOf(total, n - i);
    Outcome o = tryOrigin(share, client, req, cands.urls[i], fallback, backoff);
    releaseShare();
    if (succeeded(o, fallback, req.retry)) {
      if (hosts && !cands.origins[i].empty()) hosts->mark(cands.origins[i]);
      releaseTotal();
      return {o.status, std::move(o.body), {}};
    }
    const bool fallback404 = !o.err && o.status == 404 && fallback;
    const bool stop = (!req.retry && o.sent) || total.done();
    if (!stop && i + 1 < n) logSwitch(cands.urls[i], o, cands.origins[i + 1]);
    if (!best || (bestIsFallback404 && !fallback404)) {
      best = std::move(o);
      bestIsFallback404 = fallback404;
    }
    if (stop) break;
  }
  releaseTotal();
  return {best->status, std::move(best->body), best->err};
}

platform::HttpClient& defaultClient() {
  static const std::shared_ptr<platform::HttpClient> client = platform::newHttpClient(Duration(0));
  return *client;
}

}  // namespace klmr
