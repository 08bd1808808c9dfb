#include "core/remote.h"
#include "base/log.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>

#include "build_config.h"
#include "core/json_writer.h"
#include "core/text.h"

namespace klmr {

RemoteConfig DefaultConfig() {
  const std::string p = build::kPrimaryOrigin;
  RemoteConfig c;
  c.links = Links{p + "/register.html", p + "/s/home/donate.html", build::kCommunityLink,
                  p + "/s/home/thu-vien.html#tan-thu"};
  c.news = {
      {"2026-10-24", "Quà chào tân thủ: tặng pet thần thú cam và tím",
       "Newcomer gift: free orange and purple divine-beast pets", p + "/s/home/index.html#qua-tan-thu"},
      {"2026-10-24", "Cẩm nang hệ thống: 108 hướng dẫn pet, trang bị, phụ bản, đấu trường và boss",
       "System handbook: 108 guides on pets, gear, dungeons, arena and bosses", p + "/s/home/thu-vien.html#cam-nang"},
      {"2026-10-23", "Thư viện mở rộng: 15 chương cốt truyện, bản đồ và bách khoa pet",
       "Library expanded: 15 story chapters, maps and the pet encyclopedia", p + "/s/home/thu-vien.html"},
      {"2026-10-23", "Bách khoa pet: nơi gặp, độ khó bắt và kỹ năng của 181 loài",
       "Pet encyclopedia: habitats, capture difficulty and skills of 181 species",
       p + "/s/home/thu-vien.html#bach-khoa-pet"},
      {"2026-10-22", "Quà online mỗi ngày: 5 mốc Hoàng Kim Lễ", "Daily online rewards: 5 Golden Festival milestones",
       p + "/s/home/index.html#bat-dau"},
      {"2026-10-22", "Ra mắt trang chủ mới Kalmirô", "New Kalmiro homepage launched", p + "/s/home/index.html"},
  };
  return c;
}

namespace {
const std::string& pick(const std::string& remote, const std::string& base) { return remote.empty() ? base : remote; }
}  // namespace

RemoteConfig Merge(const RemoteConfig& base, const RemoteConfig& remote) {
  RemoteConfig out;
  out.version = pick(remote.version, base.version);
  out.exeURL = pick(remote.exeURL, base.exeURL);
  out.sha256 = pick(remote.sha256, base.sha256);
  out.sig = pick(remote.sig, base.sig);
  out.notice = pick(remote.notice, base.notice);
  out.noticeEN = pick(remote.noticeEN, base.noticeEN);
  out.links.registerURL = pick(remote.links.registerURL, base.links.registerURL);
  out.links.donate = pick(remote.links.donate, base.links.donate);
  out.links.discord = pick(remote.links.discord, base.links.discord);
  out.links.guide = pick(remote.links.guide, base.links.guide);
  for (const auto& item : remote.news) {
    if (!item.title.empty()) out.news.push_back(item);
  }
  if (out.news.empty()) out.news = base.news;
  return out;
}

namespace {
template <class W>
void writeNews(W& w, const NewsItem& n) {
  w.beginObject().field("date", n.date).field("title", n.title);
  if (!n.titleEN.empty()) w.field("titleEn", n.titleEN);
  w.field("url", n.url).endObject();
}

template <class W>
void writeConfig(W& w, const RemoteConfig& c) {
  w.beginObject()
      .field("version", c.version)
      .field("exeUrl", c.exeURL)
      .field("sha256", c.sha256)
      .field("news", c.news)
      .key("links")
      .beginObject()
      .field("register", c.links.registerURL)
      .field("donate", c.links.donate)
      .field("discord", c.links.discord)
      .field("guide", c.links.guide)
      .endObject()
      .field("notice", c.notice);
  if (!c.noticeEN.empty()) w.field("noticeEn", c.noticeEN);
  w.endObject();
}
}  // namespace

void writeValue(JsonWriter& w, const NewsItem& n) { writeNews(w, n); }
void writeValue(JsonTree& w, const NewsItem& n) { writeNews(w, n); }
void writeValue(JsonWriter& w, const RemoteConfig& c) { writeConfig(w, c); }
void writeValue(JsonTree& w, const RemoteConfig& c) { writeConfig(w, c); }
Json toJSON(const NewsItem& n) { return treeOf(n); }
Json toJSON(const RemoteConfig& c) { return treeOf(c); }

Error decodeJSON(const Json& j, NewsItem& n) {
  return FieldReader(j, "NewsItem").get("date", n.date).get("title", n.title).get("titleEn", n.titleEN).get("url", n.url).error();
}

Error decodeJSON(const Json& j, Links& l) {
  return FieldReader(j, "Links")
      .get("register", l.registerURL)
      .get("donate", l.donate)
      .get("discord", l.discord)
      .get("guide", l.guide)
      .error();
}

Error decodeJSON(const Json& j, RemoteConfig& c) {
  return FieldReader(j, "RemoteConfig")
      .get("version", c.version)
      .get("exeUrl", c.exeURL)
      .get("sha256", c.sha256)
      .get("sig", c.sig)
      .get("news", c.news)
      .get("links", c.links)
      .get("notice", c.notice)
      .get("noticeEn", c.noticeEN)
      .error();
}

}  // namespace klmr

namespace klmr {

namespace {
constexpr Duration kFeedAttempt{7000};
constexpr Duration kFeedTotal{30000};
constexpr Duration kVersionTotal{15000};
constexpr std::size_t kConfigLimit = 1 << 20;
constexpr std::size_t kStatusLimit = 65536;
constexpr std::size_t kVersionLimit = 1024;

struct StatusReply {
  bool ok = false;
  std::int64_t online = 0;
};

Error decodeJSON(const Json& j, StatusReply& s) {
  return FieldReader(j, "status").get("ok", s.ok).get("online", s.online).error();
}
}  // namespace

std::string bust(const std::string& url) {
  const auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  return url + (url.find('?') == std::string::npos ? "?" : "&") + "t=" + std::to_string(nanos.count());
}

Result<std::string> getBodyWithin(const Context& ctx, platform::HttpClient& client, Hosts* hosts,
                                  const std::string& url, std::size_t limit, Duration total,
                                  const std::array<Duration, 2>& backoff) {
  ServiceRequest req;
  req.method = "GET";
  req.url = bust(url);
  req.headers = {{"Cache-Control", "no-cache"}};
  req.retry = true;
  req.perAttempt = kFeedAttempt;
  req.total = total;
  req.sizeLimit = limit;
  ServiceReply reply = doRequest(ctx, client, hosts, req, backoff);
  if (reply.err) {
    log::warn(log::Area::Service, log::Path(url), " failed: ", reply.err);
    return reply.err;
  }
  if (reply.status != 200) {
    log::warn(log::Area::Service, log::Path(url), " failed: status ", reply.status);
    return Error::New(url + ": http " + std::to_string(reply.status));
  }
  return std::move(reply.body);
}

Result<std::string> getBody(const Context& ctx, platform::HttpClient& client, Hosts* hosts, const std::string& url,
                            std::size_t limit, const std::array<Duration, 2>& backoff) {
  return getBodyWithin(ctx, client, hosts, url, limit, kFeedTotal, backoff);
}

Result<RemoteConfig> FetchConfig(const Context& ctx, platform::HttpClient& client, Hosts* hosts,
                                 const std::string& url, const std::array<Duration, 2>& backoff) {
  auto body = getBody(ctx, client, hosts, url, kConfigLimit, backoff);
  if (!body.ok()) return body.error();
  auto doc = decodeDocument(*body);
  if (!doc.ok()) return doc.error();
  RemoteConfig c;
  if (Error e = decodeJSON(*doc, c)) return e;
  return c;
}

std::int64_t FetchOnline(const Context& ctx, platform::HttpClient& client, Hosts* hosts, const std::string& url,
                         const std::array<Duration, 2>& backoff) {
  auto body = getBody(ctx, client, hosts, url, kStatusLimit, backoff);
  if (!body.ok()) return -1;
  auto doc = decodeDocument(*body);
  StatusReply s;
  if (!doc.ok() || decodeJSON(*doc, s) || !s.ok) return -1;
  return s.online < 0 ? -1 : s.online;  // a count below zero is no count
}

bool ValidVersion(const std::string& text) {
  if (text.empty() || text.size() > 64) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string RandomVersion() {
  static std::mutex mu;
  static std::mt19937 gen{std::random_device{}()};
  std::uniform_int_distribution<int> dist(0, 32767);
  std::lock_guard lock(mu);
  const int a = dist(gen);
  const int b = dist(gen);
  return std::to_string(a) + std::to_string(b);
}

std::string FetchVersion(const Context& ctx, platform::HttpClient& client, Hosts* hosts, const std::string& url,
                         const std::array<Duration, 2>& backoff) {
  auto body = getBodyWithin(ctx, client, hosts, url, kVersionLimit, kVersionTotal, backoff);
  if (body.ok()) {
    std::string first = body->substr(0, body->find('\n'));
    first = trimSpace(first);
    if (ValidVersion(first)) return first;
  }
  return RandomVersion();
}

}  // namespace klmr
