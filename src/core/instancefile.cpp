#include "core/instancefile.h"

#include <set>

#include "base/clock.h"
#include "core/base64.h"
#include "platform/files.h"
#include "platform/protect.h"

namespace klmr {

namespace {

// As written to the file; the token sealed and base64-encoded.
struct FileRecord {
  std::string id, username, exe, title, token, charName;
  std::int64_t pid = 0, processStart = 0, startedAt = 0, charId = 0, lineId = 0;
};

Error decodeJSON(const Json& j, FileRecord& r) {
  return FieldReader(j, "InstanceRecord")
      .get("id", r.id)
      .get("username", r.username)
      .get("pid", r.pid)
      .get("processStart", r.processStart)
      .get("exe", r.exe)
      .get("title", r.title)
      .get("startedAt", r.startedAt)
      .get("token", r.token)
      .get("charId", r.charId)
      .get("charName", r.charName)
      .get("lineId", r.lineId)
      .error();
}

struct FileDoc {
  std::vector<Json> games;
};

Error decodeJSON(const Json& j, FileDoc& d) { return FieldReader(j, "InstanceRecords").get("games", d.games).error(); }

std::string openToken(const std::string& sealed) {
  if (sealed.empty()) return {};
  auto bytes = base64Decode(sealed);
  if (!bytes.ok()) return {};
  auto plain = platform::Unprotect(*bytes);
  return plain.ok() ? *plain : std::string();
}

}  // namespace

InstanceRecordsLoad LoadInstanceRecords(const std::string& dir) {
  InstanceRecordsLoad out;
  const std::string path = platform::joinPath(dir, kInstancesFile);
  if (!platform::fileExists(path)) return out;
  auto text = platform::readFile(path);
  Result<Json> doc = text.ok() ? decodeDocument(*text) : Result<Json>(text.error());
  FileDoc file;
  if (!doc.ok() || !doc->is_object() || decodeJSON(*doc, file)) {
    // Kept for a look by hand, out of the way of the next save.
    out.keptAside = !keepAside(path);
    return out;
  }
  for (const Json& item : file.games) {
    FileRecord r;
    // One damaged record costs that record only.
    if (!item.is_object() || decodeJSON(item, r) || r.id.empty() || r.pid <= 0) continue;
    out.records.push_back(InstanceRecord{r.id, r.username, r.pid, r.processStart, r.exe, r.title, r.startedAt,
                                         openToken(r.token), r.charId, r.charName, r.lineId});
  }
  return out;
}

Error SaveInstanceRecords(const std::string& dir, const std::vector<InstanceRecord>& records) {
  Json games = Json::array();
  for (const InstanceRecord& r : records) {
    std::string token;
    if (!r.token.empty()) {
      // A token that cannot be sealed is left out rather than written in clear.
      if (auto sealed = platform::Protect(r.token); sealed.ok()) token = base64Encode(*sealed);
    }
    Json g{{"id", r.id},
           {"username", r.username},
           {"pid", r.pid},
           {"processStart", r.processStart},
           {"exe", r.exe},
           {"title", r.title},
           {"startedAt", r.startedAt}};
    if (!token.empty()) g["token"] = token;
    if (r.charId > 0) {
      g["charId"] = r.charId;
      g["charName"] = r.charName;
      g["lineId"] = r.lineId;
    }
    games.push_back(std::move(g));
  }
  return writeJSONAtomic(platform::joinPath(dir, kInstancesFile), Json{{"games", std::move(games)}});
}

std::vector<LiveRecord> CheckRecords(const std::vector<InstanceRecord>& records, const std::string& projector) {
  std::vector<LiveRecord> out;
  std::set<std::string> ids;
  for (const InstanceRecord& r : records) {
    if (ids.count(r.id)) continue;
    auto opened = platform::openProcess(r.pid);
    if (!opened.ok()) continue;
    if (opened->startTime != r.processStart) continue;  // the id now names another process
    if (!platform::sameFile(opened->executable, projector)) continue;
    ids.insert(r.id);
    out.push_back(LiveRecord{r, std::move(opened->process)});
  }
  return out;
}

}  // namespace klmr
