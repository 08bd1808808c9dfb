// The per-account re-login settings ("relogin.json"): whether a dropped character is brought back by
// itself, into which character and line, and whether its interrupted assistant tasks restart.
//
// Thread-safety: none of its own; the application lock guards the loaded preferences.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/json.h"

namespace klmr {

inline constexpr const char* kReloginFile = "relogin.json";
inline constexpr std::size_t kReloginMaxAccounts = 50;
inline constexpr std::size_t kReloginMaxIdBytes = 160;

struct ReloginSetting {
  bool On = false;
  std::int64_t CharID = 0;  // 0: the character last seen in game
  std::int64_t LineID = 0;  // 0: the line last seen in game
  bool Resume = false;      // restart the interrupted assistant tasks after a re-login

  bool operator==(const ReloginSetting&) const = default;
};

struct ReloginPrefs {
  std::map<std::string, ReloginSetting> Accounts;

  // The account's setting, or the zero setting.
  ReloginSetting For(const std::string& id) const;
  bool operator==(const ReloginPrefs&) const = default;
};

// At most 50 accounts with ids of 1 to 160 bytes; negative ids become 0.
ReloginPrefs Normalize(const ReloginPrefs& prefs);

// Never fails and never writes: a missing, unreadable or undecodable file gives empty preferences.
ReloginPrefs LoadReloginPrefs(const std::string& dir);
// Normalises and writes the file. A file on disk that this launcher cannot read is first moved aside
// ("relogin.json.bad-<unix time>") so whatever the player had in it is not lost.
Error SaveReloginPrefs(const std::string& dir, const ReloginPrefs& prefs);

Json toJSON(const ReloginSetting& s);
Json toJSON(const ReloginPrefs& p);
Error decodeJSON(const Json& j, ReloginSetting& s);
Error decodeJSON(const Json& j, ReloginPrefs& p);

}  // namespace klmr
