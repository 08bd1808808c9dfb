// Deciding on a self-update: version comparison and the checks an announcement must pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/remote.h"

namespace klmr {

// "v1.8.1-beta" -> {1, 8, 1}; a piece that is not a non-negative number counts as 0.
std::vector<std::int64_t> versionParts(const std::string& text);
// -1, 0 or 1 as `a` is older, equal or newer than `b` (missing parts count as 0).
int CompareVersions(const std::string& a, const std::string& b);
// Exactly 32 bytes in hexadecimal (either case).
bool validSHA(const std::string& text);
// An announced, newer version with an https download and a valid hash.
bool NeedsUpdate(const std::string& current, const RemoteConfig& config);

}  // namespace klmr
