#include "core/autoclick.h"

#include <cmath>

#include "base/clock.h"
#include "core/text.h"
#include "platform/files.h"

namespace klmr {

namespace {

bool validFraction(double v) { return !std::isnan(v) && v >= 0 && v <= 1; }

struct ClickPrefsFile {
  ClickSpots spots;
};

Error decodeJSON(const Json& j, ClickPrefsFile& f) { return FieldReader(j, "ClickPrefs").get("spots", f.spots).error(); }

std::string clickPath(const std::string& dataDir) { return platform::joinPath(dataDir, kClickFile); }

}  // namespace

bool ClickStep::Valid() const { return validFraction(x) && validFraction(y); }

bool ClickSpot::Ready() const { return !Normalize(*this).steps.empty(); }

std::int64_t NormalizeInterval(std::int64_t ms) {
  if (ms <= 0) return kDefaultClickWaitMs;
  if (ms < kMinClickWaitMs) return kMinClickWaitMs;
  if (ms > kMaxClickWaitMs) return kMaxClickWaitMs;
  return ms;
}

ClickSpot Normalize(const ClickSpot& s) {
  std::vector<ClickStep> source = s.steps;
  if (source.empty() && s.set) source.push_back(ClickStep{s.x, s.y, s.intervalMs});
  ClickSpot out;
  for (const ClickStep& step : source) {
    if (out.steps.size() >= kMaxClickSteps) break;
    if (!step.Valid()) continue;
    out.steps.push_back(ClickStep{step.x, step.y, NormalizeInterval(step.waitMs)});
  }
  out.loops = s.loops < 0 ? 0 : (s.loops > kMaxClickLoops ? kMaxClickLoops : s.loops);
  return out;
}

ClickSpots Normalize(const ClickSpots& spots) {
  ClickSpots out;
  for (const auto& [key, spot] : spots) {
    std::string id = trimSpace(key);
    if (id.empty() || id.size() > kMaxClickId || out.size() >= kMaxClickSpots) continue;
    out[id] = Normalize(spot);
  }
  return out;
}

ClickSpot Spot(const ClickSpots& spots, const std::string& id) {
  auto it = spots.find(id);
  if (it == spots.end()) return ClickSpot{};
  return Normalize(it->second);
}

std::optional<ClientPoint> ClickPoint(const ClickStep& step, std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0 || !step.Valid()) return std::nullopt;
  auto x = static_cast<std::int64_t>(step.x * static_cast<double>(width));
  auto y = static_cast<std::int64_t>(step.y * static_cast<double>(height));
  if (x > width - 1) x = width - 1;
  if (y > height - 1) y = height - 1;
  return ClientPoint{x, y};
}

std::optional<ClickStep> StepFromClient(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0 || x < 0 || x >= width || y < 0 || y >= height) return std::nullopt;
  return ClickStep{(static_cast<double>(x) + 0.5) / static_cast<double>(width),
                   (static_cast<double>(y) + 0.5) / static_cast<double>(height), kDefaultClickWaitMs};
}

ClickRead ReadClickPrefs(const std::string& dataDir) {
  ClickRead out;
  const std::string path = clickPath(dataDir);
  auto text = platform::readFile(path);
  if (!text.ok()) {
    // Missing is simply no sequences; a file that is there but cannot be read is not damaged.
    if (platform::fileExists(path)) {
      out.found = ClickFile::Unreadable;
      out.error = text.error();
    }
    return out;
  }
  auto doc = decodeDocument(*text);
  ClickPrefsFile file;
  Error bad = doc.ok() ? (doc->is_object() ? decodeJSON(*doc, file) : Error::New(path + ": not an object"))
                       : doc.error();
  if (bad) {
    out.found = ClickFile::Damaged;
    out.error = bad;
    return out;
  }
  out.spots = Normalize(file.spots);
  return out;
}

ClickSpots LoadClickPrefs(const std::string& dataDir) { return ReadClickPrefs(dataDir).spots; }

Error KeepDamagedClickPrefs(const std::string& dataDir) {
  const std::string path = clickPath(dataDir);
  if (!platform::fileExists(path)) return {};
  return keepAside(path);
}

Error SaveClickPrefs(const std::string& dataDir, const ClickSpots& spots) {
  if (dataDir.empty()) return Error::New("launcher: no settings dir");
  Json map = Json::object();
  for (const auto& [id, spot] : Normalize(spots)) map[id] = toJSON(spot);
  return writeJSONAtomic(clickPath(dataDir), Json{{"spots", std::move(map)}});
}

Json toJSON(const ClickStep& s) { return Json{{"x", s.x}, {"y", s.y}, {"waitMs", s.waitMs}}; }

Json toJSON(const ClickSpot& s) {
  Json j = Json::object();
  if (s.x != 0) j["x"] = s.x;
  if (s.y != 0) j["y"] = s.y;
  if (s.set) j["set"] = true;
  if (s.intervalMs != 0) j["intervalMs"] = s.intervalMs;
  Json steps = Json::array();
  for (const auto& step : s.steps) steps.push_back(toJSON(step));
  j["steps"] = std::move(steps);
  j["loops"] = s.loops;
  return j;
}

Error decodeJSON(const Json& j, ClickStep& s) {
  return FieldReader(j, "ClickStep").get("x", s.x).get("y", s.y).get("waitMs", s.waitMs).error();
}

Error decodeJSON(const Json& j, ClickSpot& s) {
  return FieldReader(j, "ClickSpot")
      .get("x", s.x)
      .get("y", s.y)
      .get("set", s.set)
      .get("intervalMs", s.intervalMs)
      .get("steps", s.steps)
      .get("loops", s.loops)
      .error();
}

}  // namespace klmr
