// Click sequences: points stored as fractions of a game window's client area (so they survive
// resizing), one sequence per game instance with its loop count, and the file "autoclick.json" that
// keeps them all. Every sequence is cleaned before it is used or stored.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/json.h"

namespace klmr {

inline constexpr std::size_t kMaxClickSteps = 30;
inline constexpr std::size_t kMaxClickSpots = 50;
inline constexpr std::size_t kMaxClickId = 160;
inline constexpr std::int64_t kDefaultClickWaitMs = 1000;
inline constexpr std::int64_t kMinClickWaitMs = 100;
inline constexpr std::int64_t kMaxClickWaitMs = 60000;
inline constexpr std::int64_t kMaxClickLoops = 9999;
inline constexpr const char* kClickFile = "autoclick.json";

struct ClickStep {
  double x = 0;  // 0 left edge .. 1 right edge
  double y = 0;  // 0 top edge .. 1 bottom edge
  std::int64_t waitMs = 0;  // after this click, before the next

  bool Valid() const;
  bool operator==(const ClickStep&) const = default;
};

struct ClickSpot {
  // The older one-point form; always zero after normalising.
  double x = 0;
  double y = 0;
  bool set = false;
  std::int64_t intervalMs = 0;

  std::vector<ClickStep> steps;
  std::int64_t loops = 0;  // 0: until stopped

  bool Ready() const;
  bool operator==(const ClickSpot&) const = default;
};

// Instance id (account id or "guest") -> sequence.
using ClickSpots = std::map<std::string, ClickSpot>;

std::int64_t NormalizeInterval(std::int64_t ms);
ClickSpot Normalize(const ClickSpot& s);
ClickSpots Normalize(const ClickSpots& spots);
// The normalised sequence of `id`, or an empty one.
ClickSpot Spot(const ClickSpots& spots, const std::string& id);

struct ClientPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const ClientPoint&) const = default;
};
// The client pixel of a point; nullopt for an empty client area or an invalid point.
std::optional<ClientPoint> ClickPoint(const ClickStep& step, std::int64_t width, std::int64_t height);
// The point at the centre of a client pixel, with the default wait; nullopt outside the client area.
std::optional<ClickStep> StepFromClient(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);

// What loading found on disk.
enum class ClickFile {
  Fine,        // read and decoded, or no file at all
  Unreadable,  // a file is there but could not be read (say locked by another program): try again later
  Damaged,     // read but not decodable: keep it aside before replacing it
};

struct ClickRead {
  ClickSpots spots;  // none unless Fine
  ClickFile found = ClickFile::Fine;
  Error error;  // why the file could not be read or decoded
};
ClickRead ReadClickPrefs(const std::string& dataDir);
// Never fails: a missing, unreadable or undecodable file gives no sequences.
ClickSpots LoadClickPrefs(const std::string& dataDir);
// Moves a damaged "autoclick.json" aside (".bad-" and the Unix time), so a save does not overwrite the
// only copy of what the player had.
Error KeepDamagedClickPrefs(const std::string& dataDir);
Error SaveClickPrefs(const std::string& dataDir, const ClickSpots& spots);

Json toJSON(const ClickStep& s);
Json toJSON(const ClickSpot& s);
Error decodeJSON(const Json& j, ClickStep& s);
Error decodeJSON(const Json& j, ClickSpot& s);

}  // namespace klmr
