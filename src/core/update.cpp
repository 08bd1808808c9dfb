#include "core/update.h"

#include <algorithm>
#include <charconv>

#include "core/text.h"

namespace klmr {

namespace {

std::int64_t pieceValue(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size() || value < 0) return 0;
  return value;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::vector<std::int64_t> versionParts(const std::string& text) {
  std::string t = trimSpace(text);
  if (!t.empty() && t.front() == 'v') t.erase(0, 1);
  t = t.substr(0, t.find_first_of("-+ "));
  std::vector<std::int64_t> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = t.find('.', start);
    parts.push_back(pieceValue(std::string_view(t).substr(start, dot == std::string::npos ? std::string::npos : dot - start)));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

int CompareVersions(const std::string& a, const std::string& b) {
  const auto pa = versionParts(a);
  const auto pb = versionParts(b);
  for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    const std::int64_t x = i < pa.size() ? pa[i] : 0;
    const std::int64_t y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool validSHA(const std::string& text) { return text.size() == 64 && std::all_of(text.begin(), text.end(), isHex); }

bool NeedsUpdate(const std::string& current, const RemoteConfig& config) {
  return !config.version.empty() && config.exeURL.rfind("https://", 0) == 0 && validSHA(config.sha256) &&
         CompareVersions(config.version, current) == 1;
}

}  // namespace klmr
