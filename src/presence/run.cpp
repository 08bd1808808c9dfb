#include "presence/run.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "base/clock.h"
#include "base/log.h"

namespace klmr::presence {

namespace {
constexpr std::chrono::milliseconds kFetchLimit{8000};
}  // namespace

Result<Json> fetchJSON(const Context& ctx, platform::HttpClient& http, const std::string& url) {
  auto [limited, cancel] = Context::withTimeout(ctx, kFetchLimit);
  platform::HttpRequest req;
  req.method = "GET";
  req.url = url + "?t=" + std::to_string(unixNow());
  req.headers = {{"Cache-Control", "no-cache"}};
  std::atomic<bool> sent{false};
  auto answer = http.send(limited, req, sent);
  cancel();
  if (!answer.ok()) return answer.error();
  if (answer->status != 200) return Error::New(url + ": http " + std::to_string(answer->status));
  if (answer->readError) return answer->readError;
  return decodeDocument(answer->body);
}

PresenceConfig fetchConfig(const Context& ctx, platform::HttpClient& http, const std::string& url,
                           const PresenceConfig& current) {
  auto doc = fetchJSON(ctx, http, url);
  if (!doc.ok()) return current;
  PresenceConfig fetched;
  if (decodeJSON(*doc, fetched)) return current;
  return merge(current, fetched);
}

std::int64_t fetchOnline(const Context& ctx, platform::HttpClient& http, const std::string& url) {
  auto doc = fetchJSON(ctx, http, url);
  if (!doc.ok() || !doc->is_object()) return -1;
  bool ok = false;
  std::int64_t online = -1;
  if (FieldReader(*doc, "statusReply").get("ok", ok).get("online", online).error() || !ok) return -1;
  return online;
}

namespace {

using Clock = Context::Clock;

// The tick after one due at `due` that fired at `at`: one period on, or, when ticks were missed (a long
// dial, a machine that slept), one period after `at`. Missed ticks are dropped, never replayed.
Clock::time_point nextTick(Clock::time_point due, Clock::duration period, Clock::time_point at) {
  due += period;
  return due > at ? due : at + period;
}

class Runner {
 public:
  Runner(const Context& ctx, std::int64_t pid, const RunnerSetup& setup) : ctx_(ctx), pid_(pid), setup_(setup) {}

  void run() {
    config_ = setup_.http ? fetchConfig(ctx_, *setup_.http, setup_.presenceURL, setup_.defaults) : setup_.defaults;
    start_ = unixNow();
    online_ = setup_.http ? fetchOnline(ctx_, *setup_.http, config_.StatusURL) : -1;
    push();

    // Measured by the context's time, like its sleeps: tests drive the timers with their own clock.
    const auto now = ctx_.now();
    Clock::time_point reconnect = now + setup_.reconnectEvery;
    Clock::time_point refresh = now + setup_.configEvery;
    Clock::time_point online = now + setup_.onlineEvery;
    for (;;) {
      const auto next = std::min({reconnect, refresh, online});
      if (!ctx_.sleep(std::max(Clock::duration::zero(), next - ctx_.now()))) break;
      const auto at = ctx_.now();
      if (at >= reconnect) {
        reconnect = nextTick(reconnect, setup_.reconnectEvery, at);
        // A Discord that quit shows only here: nothing is sent while the count stays the same.
        if (conn_ && !conn_->alive()) {
          log::info(log::Area::Discord, "disconnected: Discord closed the connection");
          conn_.reset();
        }
        if (!conn_) push();
      } else if (at >= refresh) {
        refresh = nextTick(refresh, setup_.configEvery, at);
        if (setup_.http) config_ = fetchConfig(ctx_, *setup_.http, setup_.presenceURL, config_);
        push();
      } else if (at >= online) {
        online = nextTick(online, setup_.onlineEvery, at);
        const std::int64_t count = setup_.http ? fetchOnline(ctx_, *setup_.http, config_.StatusURL) : -1;
        if (count != online_) {
          online_ = count;
          push();
        }
      }
    }
    if (conn_) {
      conn_->Close();
      log::info(log::Area::Discord, "disconnected: presence ended");
    }
  }

 private:
  void push() {
    if (ctx_.done()) return;
    if (!conn_) {
      auto dialed = dialDiscord(ctx_, config_.AppID, setup_.open);
      if (!dialed.ok()) {
        // Said once: without Discord every reconnect tick fails the same way.
        if (!dialFailedSaid_) log::info(log::Area::Discord, "not connected: ", dialed.error());
        dialFailedSaid_ = true;
        return;
      }
      conn_ = std::move(*dialed);
      dialFailedSaid_ = false;
      log::info(log::Area::Discord, "connected (game pid ", pid_, ")");
    }
    if (Error e = conn_->SetActivity(pid_, buildActivity(online_, start_, config_))) {
      log::warn(log::Area::Discord, "disconnected: ", e);
      conn_->Close();
      conn_.reset();
    }
  }

  const Context& ctx_;
  const std::int64_t pid_;
  const RunnerSetup& setup_;
  PresenceConfig config_;
  std::int64_t start_ = 0;
  std::int64_t online_ = -1;
  std::unique_ptr<IpcConn> conn_;
  bool dialFailedSaid_ = false;
};

}  // namespace

void Run(const Context& ctx, std::int64_t pid, const RunnerSetup& setup) { Runner(ctx, pid, setup).run(); }

}  // namespace klmr::presence
