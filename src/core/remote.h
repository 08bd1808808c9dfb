// The launcher configuration published by the game service ("launcher.json"): news, links, a notice and
// the newest launcher version, with the built-in values that stand in until it has been fetched.
#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "core/json.h"
#include "core/transport.h"

namespace klmr {

struct NewsItem {
  std::string date;  // "2026-10-24"
  std::string title;
  std::string titleEN;  // left out when empty
  std::string url;

  bool operator==(const NewsItem&) const = default;
};

struct Links {
  std::string registerURL;  // "register"
  std::string donate;
  std::string discord;
  std::string guide;

  bool operator==(const Links&) const = default;
};

struct RemoteConfig {
  std::string version;
  std::string exeURL;
  std::string sha256;
  std::string sig;  // the publisher's signature of the executable; read for the update, not shown
  std::vector<NewsItem> news;
  Links links;
  std::string notice;
  std::string noticeEN;  // left out when empty

  bool operator==(const RemoteConfig&) const = default;
};

// The built-in configuration, a fresh copy each time.
RemoteConfig DefaultConfig();
// Remote values that are set replace the base ones; the news list is replaced only by items with a title.
RemoteConfig Merge(const RemoteConfig& base, const RemoteConfig& remote);

// The address with a cache-busting "t=<unix nanoseconds>" parameter.
std::string bust(const std::string& url);

// A GET of a public document over the origin failover: 7 s per attempt, `total` in all, answers cut at
// `limit` bytes. A status other than 200 is the error "<url>: http <status>".
Result<std::string> getBodyWithin(const Context& ctx, platform::HttpClient& client, Hosts* hosts,
                                  const std::string& url, std::size_t limit, Duration total,
                                  const std::array<Duration, 2>& backoff = retryBackoff);
Result<std::string> getBody(const Context& ctx, platform::HttpClient& client, Hosts* hosts, const std::string& url,
                            std::size_t limit, const std::array<Duration, 2>& backoff = retryBackoff);

Result<RemoteConfig> FetchConfig(const Context& ctx, platform::HttpClient& client, Hosts* hosts,
                                 const std::string& url, const std::array<Duration, 2>& backoff = retryBackoff);
// The online count, or -1 when it cannot be had (a negative count sent counts as none).
std::int64_t FetchOnline(const Context& ctx, platform::HttpClient& client, Hosts* hosts, const std::string& url,
                         const std::array<Duration, 2>& backoff = retryBackoff);
// The game version text; never fails: a random one stands in for a missing or malformed file.
std::string FetchVersion(const Context& ctx, platform::HttpClient& client, Hosts* hosts, const std::string& url,
                         const std::array<Duration, 2>& backoff = retryBackoff);
// 1 to 64 characters of "0"-"9" and "a"-"f".
bool ValidVersion(const std::string& text);
// Two random numbers of 0..32767 written one after the other.
std::string RandomVersion();

Json toJSON(const NewsItem& n);
Json toJSON(const RemoteConfig& c);
// One field list for the tree (`toJSON`) and the text of the state reply.
void writeValue(JsonWriter& w, const NewsItem& n);
void writeValue(JsonTree& w, const NewsItem& n);
void writeValue(JsonWriter& w, const RemoteConfig& c);
void writeValue(JsonTree& w, const RemoteConfig& c);
Error decodeJSON(const Json& j, NewsItem& n);
Error decodeJSON(const Json& j, Links& l);
Error decodeJSON(const Json& j, RemoteConfig& c);

}  // namespace klmr
