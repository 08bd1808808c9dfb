// How the player left the assistant panel ("auto_ui.json"): kept for the page, bounded here and never
// interpreted further. No copy lives in memory; every read loads the file, every save replaces it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/json.h"

namespace klmr {

struct AutoPreset {
  std::string Name;
  std::vector<std::string> Kinds;
};

struct AutoPrefs {
  std::vector<std::string> Collapsed;
  std::map<std::string, std::vector<std::string>> Picks;  // account id -> ticked kinds
  std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> Values;  // id -> kind -> key -> value
  std::vector<std::string> Pins;
  bool HideLocked = false;
  bool LogOpen = false;
  std::vector<AutoPreset> Presets;
  bool BoardShut = false;
  bool HistShut = false;
};

inline constexpr const char* kAutoPrefsFile = "auto_ui.json";

std::vector<std::string> cleanList(const std::vector<std::string>& list, std::size_t limit);
std::map<std::string, std::map<std::string, std::string>> cleanValues(
    const std::map<std::string, std::map<std::string, std::string>>& kinds);
std::vector<AutoPreset> cleanPresets(const std::vector<AutoPreset>& presets);
AutoPrefs Normalize(const AutoPrefs& prefs);

// Never fails: a missing or damaged file gives the empty record.
AutoPrefs LoadAutoPrefs(const std::string& dataDir);
// A damaged file on disk is first moved aside ("auto_ui.json.bad-<time>") so the player's only copy
// is not overwritten.
Error SaveAutoPrefs(const std::string& dataDir, const AutoPrefs& prefs);

Json toJSON(const AutoPrefs& prefs);
Error decodeJSON(const Json& j, AutoPreset& p);
Error decodeJSON(const Json& j, AutoPrefs& p);

}  // namespace klmr
