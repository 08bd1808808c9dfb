// What the "playing" status shows: the presence configuration (built-in defaults, merged with the
// service's "presence.json") and the activity built from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"

namespace klmr::presence {

struct PresenceConfig {
  std::string AppID;         // "appId"
  std::string Details;       // "details": one "%d" for the online count
  std::string State;         // "state"
  std::string LargeImage;    // "largeImage"
  std::string LargeText;     // "largeText"
  std::string SmallImage;    // "smallImage"
  std::string SmallText;     // "smallText"
  std::string DiscordLabel;  // "discordLabel"
  std::string DiscordURL;    // "discordUrl"
  std::string HomeLabel;     // "homeLabel"
  std::string HomeURL;       // "homeUrl"
  std::string StatusURL;     // "statusUrl"
};

// The built-in values; `statusURL` is the primary origin followed by "/status".
PresenceConfig defaultPresence(const std::string& statusURL);

// Any subset of the keys; a value that is not a string is an error.
Error decodeJSON(const Json& value, PresenceConfig& out);

// Every field of `over` that is not empty replaces the one of `base`.
PresenceConfig merge(const PresenceConfig& base, const PresenceConfig& over);

// "Đang chơi" without a count; else `details` with its first "%d" replaced by the count. The text
// may come from the service, so it is never used as a printf format.
std::string detailsText(const std::string& details, std::int64_t online);

struct ActivityButton {
  std::string label;
  std::string url;
};

struct Activity {
  std::string details;
  std::string state;
  std::int64_t start = 0;
  bool hasAssets = false;
  std::string largeImage, largeText, smallImage, smallText;
  std::vector<ActivityButton> buttons;  // at most two
  bool instance = true;
};

Activity buildActivity(std::int64_t online, std::int64_t start, const PresenceConfig& config);

// The activity object of SET_ACTIVITY: empty texts and an empty button list are left out.
Json toJSON(const Activity& a);

}  // namespace klmr::presence
