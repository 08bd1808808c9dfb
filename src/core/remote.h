// The launcher configuration published by the game service ("launcher.json"): news, links, a notice and
// the newest launcher version, with the built-in values that stand in until it has been fetched.
#pragma once

#include <string>
#include <vector>

#include "core/json.h"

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

Json toJSON(const NewsItem& n);
Json toJSON(const Links& l);
Json toJSON(const RemoteConfig& c);
Error decodeJSON(const Json& j, NewsItem& n);
Error decodeJSON(const Json& j, Links& l);
Error decodeJSON(const Json& j, RemoteConfig& c);

}  // namespace klmr
