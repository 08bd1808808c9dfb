// "instances.json": the running games of this launcher, kept so that the next launcher can take them
// back after this one closed, crashed or restarted. Nothing read from it is trusted: a record counts
// only when its process still runs, started at the recorded time, as the projector.
//
// Thread-safety: none of its own; the game manager serialises its writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "platform/process.h"

namespace klmr {

inline constexpr const char* kInstancesFile = "instances.json";

struct InstanceRecord {
  std::string id;
  std::string username;
  std::int64_t pid = 0;
  std::int64_t processStart = 0;  // the system's start time of the process (platform::Process::startTime)
  std::string exe;
  std::string title;
  std::int64_t startedAt = 0;  // when the game's slot was reserved, Unix seconds
  std::string token;           // in clear here; sealed for the user in the file
  std::int64_t charId = 0;     // the character and line the re-login supervisor last saw; 0: unknown
  std::string charName;
  std::int64_t lineId = 0;

  bool operator==(const InstanceRecord&) const = default;
};

struct InstanceRecordsLoad {
  std::vector<InstanceRecord> records;
  bool keptAside = false;  // the file could not be read or decoded and was renamed
};

// Never fails: a missing file gives nothing; a damaged one is renamed to "instances.json.bad-<time>"
// and gives nothing; a record without an id or a pid is left out; a token that no longer opens is
// left empty (the record stays).
InstanceRecordsLoad LoadInstanceRecords(const std::string& dir);
Error SaveInstanceRecords(const std::string& dir, const std::vector<InstanceRecord>& records);

// A record whose process was found as recorded, opened so that it can be waited on and ended.
struct LiveRecord {
  InstanceRecord record;
  std::shared_ptr<platform::Process> process;
};

// The records whose process still runs with the recorded start time and `projector` as its program;
// the others (ended, reused id, unreadable) are left out. Duplicate ids: the first counts.
std::vector<LiveRecord> CheckRecords(const std::vector<InstanceRecord>& records, const std::string& projector);

}  // namespace klmr
