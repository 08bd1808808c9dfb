// The user settings ("settings.json") and the data folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "core/json.h"

namespace klmr {

// Last launcher window placement, in screen pixels.
struct WindowPlace {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t w = 0;  // outer width
  std::int64_t h = 0;  // outer height
  bool max = false;

  bool Valid() const;
  bool operator==(const WindowPlace&) const = default;
};

// Members start at zero (a request body decodes onto that); DefaultSettings() gives the real defaults.
struct Settings {
  std::int64_t fps = 0;
  bool discord = false;
  std::string lang;
  std::int64_t uiScale = 0;  // percent; 0 = automatic
  std::optional<WindowPlace> window;

  bool operator==(const Settings&) const = default;
};

inline constexpr const char* kSettingsFile = "settings.json";

// "APPDATA"\Kalmirova; fails when there is no application-data folder. Nothing is created here.
Result<std::string> DataDir();

Settings DefaultSettings();
bool ValidFPS(std::int64_t n);
bool ValidLang(const std::string& s);
Settings Normalize(Settings s);

// Never fails and never writes: an unreadable or undecodable file gives the defaults.
Settings LoadSettings(const std::string& dir);
Error SaveSettings(const std::string& dir, const Settings& settings);

Json toJSON(const WindowPlace& p);
Json toJSON(const Settings& s);
// One field list for the tree (`toJSON`) and the text of the state reply.
void writeValue(JsonWriter& w, const Settings& s);
void writeValue(JsonTree& w, const Settings& s);
Error decodeJSON(const Json& j, WindowPlace& p);
Error decodeJSON(const Json& j, Settings& s);

}  // namespace klmr
