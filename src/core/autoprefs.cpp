#include "core/autoprefs.h"

#include <algorithm>

#include "base/clock.h"
#include "core/text.h"
#include "platform/files.h"

namespace klmr {

namespace {

constexpr std::size_t kMaxEntryBytes = 32;
constexpr std::size_t kMaxAccounts = 50;
constexpr std::size_t kMaxAccountIdBytes = 160;
constexpr std::size_t kMaxKindsPerAccount = 64;
constexpr std::size_t kMaxKeysPerKind = 16;
constexpr std::size_t kMaxValueBytes = 400;
constexpr std::size_t kMaxPresets = 8;
constexpr std::size_t kMaxPresetNameRunes = 40;
constexpr std::size_t kMaxPresetKinds = 30;

bool validAccountId(const std::string& id) { return !id.empty() && id.size() <= kMaxAccountIdBytes; }

std::string firstRunes(const std::string& s, std::size_t n) {
  const auto runes = decodeRunes(s);
  if (runes.size() <= n) return s;
  return s.substr(0, runes[n].pos);
}

// Unreadable, not JSON, or not of the record's shape.
Result<AutoPrefs> readPrefs(const std::string& path) {
  auto text = platform::readFile(path);
  if (!text.ok()) return text.error();
  auto doc = decodeDocument(*text);
  if (!doc.ok()) return doc.error();
  AutoPrefs p;
  if (Error e = decodeJSON(*doc, p)) return e;
  return p;
}

}  // namespace

std::vector<std::string> cleanList(const std::vector<std::string>& list, std::size_t limit) {
  std::vector<std::string> out;
  for (const std::string& entry : list) {
    if (out.size() >= limit) break;
    std::string s = trimSpace(entry);
    if (s.empty() || s.size() > kMaxEntryBytes) continue;
    if (std::find(out.begin(), out.end(), s) != out.end()) continue;
    out.push_back(std::move(s));
  }
  return out;
}

std::map<std::string, std::map<std::string, std::string>> cleanValues(
    const std::map<std::string, std::map<std::string, std::string>>& kinds) {
  std::map<std::string, std::map<std::string, std::string>> out;
  for (const auto& [rawKind, inner] : kinds) {
    if (out.size() >= kMaxKindsPerAccount) break;
    const std::string kind = trimSpace(rawKind);
    if (kind.empty() || kind.size() > kMaxEntryBytes) continue;
    std::map<std::string, std::string> kept;
    for (const auto& [k, v] : inner) {
      if (kept.size() >= kMaxKeysPerKind) break;
      if (k.empty() || k.size() > kMaxEntryBytes || v.size() > kMaxValueBytes) continue;
      kept[k] = v;
    }
    if (kept.empty()) continue;
    // Two raw keys may trim to one kind; the first one kept wins.
    out.emplace(kind, std::move(kept));
  }
  return out;
}

std::vector<AutoPreset> cleanPresets(const std::vector<AutoPreset>& presets) {
  std::vector<AutoPreset> out;
  for (const AutoPreset& p : presets) {
    if (out.size() >= kMaxPresets) break;
    std::string name = trimSpace(p.Name);
    if (runeCount(name) > kMaxPresetNameRunes) name = trimSpace(firstRunes(name, kMaxPresetNameRunes));
    std::vector<std::string> kinds = cleanList(p.Kinds, kMaxPresetKinds);
    if (name.empty() || kinds.empty()) continue;
    const bool taken = std::any_of(out.begin(), out.end(), [&](const AutoPreset& q) { return q.Name == name; });
    if (taken) continue;
    out.push_back({std::move(name), std::move(kinds)});
  }
  return out;
}

AutoPrefs Normalize(const AutoPrefs& in) {
  AutoPrefs p;
  p.Collapsed = cleanList(in.Collapsed, 32);
  p.Pins = cleanList(in.Pins, 30);
  p.Presets = cleanPresets(in.Presets);
  for (const auto& [id, list] : in.Picks) {
    if (p.Picks.size() >= kMaxAccounts) break;
    if (!validAccountId(id)) continue;
    auto kinds = cleanList(list, 30);
    if (!kinds.empty()) p.Picks[id] = std::move(kinds);
  }
  for (const auto& [id, kinds] : in.Values) {
    if (p.Values.size() >= kMaxAccounts) break;
    if (!validAccountId(id)) continue;
    auto cleaned = cleanValues(kinds);
    if (!cleaned.empty()) p.Values[id] = std::move(cleaned);
  }
  p.HideLocked = in.HideLocked;
  p.LogOpen = in.LogOpen;
  p.BoardShut = in.BoardShut;
  p.HistShut = in.HistShut;
  return p;
}

AutoPrefs LoadAutoPrefs(const std::string& dataDir) {
  auto p = readPrefs(platform::joinPath(dataDir, kAutoPrefsFile));
  return Normalize(p.ok() ? *p : AutoPrefs{});
}

Error SaveAutoPrefs(const std::string& dataDir, const AutoPrefs& prefs) {
  if (dataDir.empty()) return Error::New("launcher: no settings dir");
  const std::string path = platform::joinPath(dataDir, kAutoPrefsFile);
  if (platform::fileExists(path) && !readPrefs(path).ok()) {
    if (Error e = keepAside(path)) return e;
  }
  return writeJSONAtomic(path, toJSON(Normalize(prefs)));
}

Json toJSON(const AutoPrefs& p) {
  Json presets = Json::array();
  for (const AutoPreset& s : p.Presets) presets.push_back({{"name", s.Name}, {"kinds", s.Kinds}});
  Json picks = Json::object();
  for (const auto& [id, kinds] : p.Picks) picks[id] = kinds;
  Json values = Json::object();
  for (const auto& [id, kinds] : p.Values) {
    Json byKind = Json::object();
    for (const auto& [kind, inner] : kinds) {
      Json keys = Json::object();
      for (const auto& [k, v] : inner) keys[k] = v;
      byKind[kind] = std::move(keys);
    }
    values[id] = std::move(byKind);
  }
  return {{"collapsed", p.Collapsed},     {"picks", std::move(picks)}, {"values", std::move(values)},
          {"pins", p.Pins},               {"hideLocked", p.HideLocked}, {"logOpen", p.LogOpen},
          {"presets", std::move(presets)}, {"boardClosed", p.BoardShut}, {"histClosed", p.HistShut}};
}

Error decodeJSON(const Json& j, AutoPreset& p) {
  return FieldReader(j, "AutoPreset").get("name", p.Name).get("kinds", p.Kinds).error();
}

Error decodeJSON(const Json& j, AutoPrefs& p) {
  return FieldReader(j, "AutoPrefs")
      .get("collapsed", p.Collapsed)
      .get("picks", p.Picks)
      .get("values", p.Values)
      .get("pins", p.Pins)
      .get("hideLocked", p.HideLocked)
      .get("logOpen", p.LogOpen)
      .get("presets", p.Presets)
      .get("boardClosed", p.BoardShut)
      .get("histClosed", p.HistShut)
      .error();
}

}  // namespace klmr
