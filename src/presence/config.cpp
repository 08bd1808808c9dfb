#include "presence/config.h"

#include "build_config.h"

namespace klmr::presence {

PresenceConfig defaultPresence(const std::string& statusURL) {
  PresenceConfig c;
  c.AppID = build::kDiscordAppId;
  c.Details = "Đang online: %d người chơi";
  c.State = "Máy chủ Kalmirô";
  c.LargeImage = "logo";
  c.LargeText = "Kalmirô";
  c.SmallImage = build::kPresenceSmallImage;
  c.SmallText = "Kalmirô";
  c.DiscordLabel = "Tham gia Discord";
  c.DiscordURL = build::kCommunityLink;
  c.HomeLabel = "Trang chủ";
  c.HomeURL = build::kHomePage;
  c.StatusURL = statusURL;
  return c;
}

Error decodeJSON(const Json& value, PresenceConfig& out) {
  if (!value.is_object()) return Error::New("json: cannot decode " + jsonKindName(value) + " into presenceConfig");
  return FieldReader(value, "presenceConfig")
      .get("appId", out.AppID)
      .get("details", out.Details)
      .get("state", out.State)
      .get("largeImage", out.LargeImage)
      .get("largeText", out.LargeText)
      .get("smallImage", out.SmallImage)
      .get("smallText", out.SmallText)
      .get("discordLabel", out.DiscordLabel)
      .get("discordUrl", out.DiscordURL)
      .get("homeLabel", out.HomeLabel)
      .get("homeUrl", out.HomeURL)
      .get("statusUrl", out.StatusURL)
      .error();
}

PresenceConfig merge(const PresenceConfig& base, const PresenceConfig& over) {
  PresenceConfig out = base;
  auto take = [](std::string& field, const std::string& value) {
    if (!value.empty()) field = value;
  };
  take(out.AppID, over.AppID);
  take(out.Details, over.Details);
  take(out.State, over.State);
  take(out.LargeImage, over.LargeImage);
  take(out.LargeText, over.LargeText);
  take(out.SmallImage, over.SmallImage);
  take(out.SmallText, over.SmallText);
  take(out.DiscordLabel, over.DiscordLabel);
  take(out.DiscordURL, over.DiscordURL);
  take(out.HomeLabel, over.HomeLabel);
  take(out.HomeURL, over.HomeURL);
  take(out.StatusURL, over.StatusURL);
  return out;
}

std::string detailsText(const std::string& details, std::int64_t online) {
  if (online < 0) return "Đang chơi";
  std::string out = details;
  if (const auto at = out.find("%d"); at != std::string::npos) out.replace(at, 2, std::to_string(online));
  return out;
}

Activity buildActivity(std::int64_t online, std::int64_t start, const PresenceConfig& c) {
  Activity a;
  a.details = detailsText(c.Details, online);
  a.state = c.State;
  a.start = start;
  if (!c.LargeImage.empty()) {
    a.hasAssets = true;
    a.largeImage = c.LargeImage;
    a.largeText = c.LargeText;
    if (!c.SmallImage.empty()) {
      a.smallImage = c.SmallImage;
      a.smallText = c.SmallText;
    }
  }
  if (!c.DiscordURL.empty()) a.buttons.push_back({c.DiscordLabel, c.DiscordURL});
  if (!c.HomeURL.empty()) a.buttons.push_back({c.HomeLabel, c.HomeURL});
  return a;
}

Json toJSON(const Activity& a) {
  Json out = Json::object();
  auto put = [](Json& obj, const char* key, const std::string& value) {
    if (!value.empty()) obj[key] = value;
  };
  put(out, "details", a.details);
  put(out, "state", a.state);
  out["timestamps"] = {{"start", a.start}};
  if (a.hasAssets) {
    Json assets = Json::object();
    put(assets, "large_image", a.largeImage);
    put(assets, "large_text", a.largeText);
    put(assets, "small_image", a.smallImage);
    put(assets, "small_text", a.smallText);
    out["assets"] = std::move(assets);
  }
  if (!a.buttons.empty()) {
    Json buttons = Json::array();
    for (const auto& b : a.buttons) buttons.push_back({{"label", b.label}, {"url", b.url}});
    out["buttons"] = std::move(buttons);
  }
  out["instance"] = a.instance;
  return out;
}

}  // namespace klmr::presence
