#include "core/reloginprefs.h"

#include "base/clock.h"
#include "platform/files.h"

namespace klmr {

namespace {

// The file as this launcher reads it; nullopt when it is missing, unreadable or not ours.
std::optional<ReloginPrefs> readPrefs(const std::string& path) {
  auto text = platform::readFile(path);
  if (!text.ok()) return std::nullopt;
  auto doc = decodeDocument(*text);
  if (!doc.ok() || !doc->is_object()) return std::nullopt;
  ReloginPrefs prefs;
  if (decodeJSON(*doc, prefs)) return std::nullopt;
  return prefs;
}

}  // namespace

ReloginSetting ReloginPrefs::For(const std::string& id) const {
  const auto it = Accounts.find(id);
  return it == Accounts.end() ? ReloginSetting{} : it->second;
}

ReloginPrefs Normalize(const ReloginPrefs& prefs) {
  ReloginPrefs out;
  for (const auto& [id, setting] : prefs.Accounts) {
    if (out.Accounts.size() >= kReloginMaxAccounts) break;
    if (id.empty() || id.size() > kReloginMaxIdBytes) continue;
    ReloginSetting s = setting;
    if (s.CharID < 0) s.CharID = 0;
    if (s.LineID < 0) s.LineID = 0;
    out.Accounts.emplace(id, s);
  }
  return out;
}

ReloginPrefs LoadReloginPrefs(const std::string& dir) {
  if (dir.empty()) return {};
  return Normalize(readPrefs(platform::joinPath(dir, kReloginFile)).value_or(ReloginPrefs{}));
}

Error SaveReloginPrefs(const std::string& dir, const ReloginPrefs& prefs) {
  if (dir.empty()) return Error::New("launcher: no settings dir");
  const std::string path = platform::joinPath(dir, kReloginFile);
  // Checked on every save rather than remembered from the load: the file may have been damaged since.
  if (platform::fileExists(path) && !readPrefs(path)) {
    if (Error e = keepAside(path)) return e;
  }
  return writeJSONAtomic(path, toJSON(Normalize(prefs)));
}

Json toJSON(const ReloginSetting& s) {
  return Json{{"on", s.On}, {"charId", s.CharID}, {"lineId", s.LineID}, {"resume", s.Resume}};
}

Json toJSON(const ReloginPrefs& p) {
  Json accounts = Json::object();
  for (const auto& [id, s] : p.Accounts) accounts[id] = toJSON(s);
  return Json{{"accounts", std::move(accounts)}};
}

Error decodeJSON(const Json& j, ReloginSetting& s) {
  return FieldReader(j, "ReloginSetting")
      .get("on", s.On)
      .get("charId", s.CharID)
      .get("lineId", s.LineID)
      .get("resume", s.Resume)
      .error();
}

Error decodeJSON(const Json& j, ReloginPrefs& p) {
  return FieldReader(j, "ReloginPrefs").get("accounts", p.Accounts).error();
}

}  // namespace klmr
