// The JSON files the launcher reads: the first byte picks the file (settings.json, accounts.json,
// auto_ui.json, relogin.json, autoclick.json), the rest is its content, loaded through the product's own
// loaders. Whatever the file held, what is loaded stays within the bounds, and writing it out and
// loading that again gives the same record.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/accounts.h"
#include "core/autoclick.h"
#include "core/autoprefs.h"
#include "core/json.h"
#include "core/reloginprefs.h"
#include "core/settings.h"
#include "core/text.h"

using namespace klmr;

namespace {

// Under $TMPDIR, which scripts/fuzz.sh points at a folder in memory when it can: every input is written
// to a file.
const std::string& scratchDir() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "klmr-fuzz-files-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }();
  return dir;
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

void check(bool holds) {
  if (!holds) std::abort();
}

// What a save writes, read back the way a load reads it.
template <class T>
T reread(const T& loaded) {
  auto doc = decodeDocument(encodeIndented(toJSON(loaded)));
  check(doc.ok());
  T again{};
  check(!decodeJSON(*doc, again));
  return Normalize(again);
}

bool listWithin(const std::vector<std::string>& list, std::size_t limit) {
  if (list.size() > limit) return false;
  for (const std::string& s : list) {
    if (s.empty() || s.size() > 32 || trimSpace(s) != s) return false;
  }
  return true;
}

bool idWithin(const std::string& id) {
  return !id.empty() && id.size() <= 160;
}

void checkAutoPrefs(const std::string& dir) {
  const AutoPrefs p = LoadAutoPrefs(dir);
  check(listWithin(p.Collapsed, 32) && listWithin(p.Pins, 30));
  check(p.Presets.size() <= 8 && p.Picks.size() <= 50 && p.Values.size() <= 50);
  for (const AutoPreset& s : p.Presets) {
    check(!s.Name.empty() && runeCount(s.Name) <= 40 && trimSpace(s.Name) == s.Name);
    check(!s.Kinds.empty() && listWithin(s.Kinds, 30));
  }
  for (const auto& [id, kinds] : p.Picks) check(idWithin(id) && !kinds.empty() && listWithin(kinds, 30));
  for (const auto& [id, kinds] : p.Values) {
    check(idWithin(id) && !kinds.empty() && kinds.size() <= 64);
    for (const auto& [kind, keys] : kinds) {
      check(!kind.empty() && kind.size() <= 32 && !keys.empty() && keys.size() <= 16);
      for (const auto& [k, v] : keys) check(!k.empty() && k.size() <= 32 && v.size() <= 400);
    }
  }
  check(encodeIndented(toJSON(reread(p))) == encodeIndented(toJSON(p)));
}

void checkReloginPrefs(const std::string& dir) {
  const ReloginPrefs p = LoadReloginPrefs(dir);
  check(p.Accounts.size() <= kReloginMaxAccounts);
  for (const auto& [id, s] : p.Accounts) check(idWithin(id) && s.CharID >= 0 && s.LineID >= 0);
  check(reread(p) == p);
}

void checkClickPrefs(const std::string& dir) {
  const ClickRead read = ReadClickPrefs(dir);
  const ClickSpots& spots = read.spots;
  if (read.found != ClickFile::Fine) check(spots.empty() && read.error);
  check(spots.size() <= kMaxClickSpots);
  for (const auto& [id, spot] : spots) {
    check(idWithin(id) && trimSpace(id) == id);
    check(spot.x == 0 && spot.y == 0 && !spot.set && spot.intervalMs == 0);
    check(spot.steps.size() <= kMaxClickSteps && spot.loops >= 0 && spot.loops <= kMaxClickLoops);
    for (const ClickStep& s : spot.steps) {
      check(s.Valid() && s.waitMs >= kMinClickWaitMs && s.waitMs <= kMaxClickWaitMs);
      check(!std::isnan(s.x) && !std::isnan(s.y));
    }
    ClickSpot again{};
    check(!decodeJSON(Json::parse(encodeIndented(toJSON(spot))), again));
    check(Normalize(again) == spot);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& dir = scratchDir();
  switch (data[0] % 5) {
    case 0: {
      writeFile(dir + "/settings.json", data + 1, size - 1);
      Settings s = LoadSettings(dir);
      // Whatever the file said, the loaded settings are valid ones.
      check(ValidFPS(s.fps) && ValidLang(s.lang));
      break;
    }
    case 1: {
      const std::string path = dir + "/accounts.json";
      writeFile(path, data + 1, size - 1);
      AccountStore store = LoadAccounts(path);
      for (const Account& a : store.accounts()) {
        check(!a.username.empty() && a.id == a.kind + ":" + a.username);
        (void)store.Credentials(a.id);
      }
      (void)store.Views();
      (void)store.LastUsed();
      break;
    }
    case 2:
      writeFile(dir + "/" + kAutoPrefsFile, data + 1, size - 1);
      checkAutoPrefs(dir);
      break;
    case 3:
      writeFile(dir + "/" + kReloginFile, data + 1, size - 1);
      checkReloginPrefs(dir);
      break;
    default:
      writeFile(dir + "/" + kClickFile, data + 1, size - 1);
      checkClickPrefs(dir);
      break;
  }
  return 0;
}
