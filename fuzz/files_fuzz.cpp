// The JSON files the launcher reads at start: the first byte picks settings.json or the accounts file,
// the rest is the file's content, loaded through the product's own loaders.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/accounts.h"
#include "core/settings.h"

using namespace klmr;

namespace {

const std::string& scratchDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/klmr-fuzz-files-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) std::abort();
    return std::string(made);
  }();
  return dir;
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& dir = scratchDir();
  if (data[0] % 2 == 0) {
    writeFile(dir + "/settings.json", data + 1, size - 1);
    Settings s = LoadSettings(dir);
    // Whatever the file said, the loaded settings are valid ones.
    if (!ValidFPS(s.fps) || !ValidLang(s.lang)) std::abort();
  } else {
    const std::string path = dir + "/accounts.json";
    writeFile(path, data + 1, size - 1);
    AccountStore store = LoadAccounts(path);
    for (const Account& a : store.accounts()) {
      if (a.username.empty() || a.id != a.kind + ":" + a.username) std::abort();
      (void)store.Credentials(a.id);
    }
    (void)store.Views();
    (void)store.LastUsed();
  }
  return 0;
}
