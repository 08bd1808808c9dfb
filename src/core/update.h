// Self-update: deciding on an announced version, downloading and verifying the new executable, and
// swapping it in beside the running one (E, E.new, E.old).
//
// Thread-safety: the file operations are not locked; only the configuration worker touches the ".new"
// and ".old" files during a run, and CleanupOld runs before any worker starts.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/result.h"
#include "core/remote.h"
#include "platform/http_client.h"

namespace klmr {

// "v1.8.1-beta" -> {1, 8, 1}; a piece that is not a non-negative number counts as 0.
std::vector<std::int64_t> versionParts(const std::string& text);
// -1, 0 or 1 as `a` is older, equal or newer than `b` (missing parts count as 0).
int CompareVersions(const std::string& a, const std::string& b);
// Exactly 32 bytes in hexadecimal (either case).
bool validSHA(const std::string& text);
// An announced, newer version with an https download and a valid hash.
bool NeedsUpdate(const std::string& current, const RemoteConfig& config);

// SHA-256 of the file's bytes as 64 lowercase hexadecimal characters.
Result<std::string> FileSHA256(const std::string& path);
// Success when the file's hash equals `expected` (blanks around it and letter case do not count).
Error VerifySHA256(const std::string& path, const std::string& expected);
// What a download must pass before it may replace the launcher, reading the file once: the announced
// hash, then, when the launcher was built with a publisher's key (`updateKey`, see core/updatesig.h),
// the announced signature. An empty `updateKey` checks the hash alone.
Error VerifyDownload(const std::string& path, const RemoteConfig& config, const std::string& updateKey);

struct DownloadLimits {
  std::chrono::milliseconds deadline = std::chrono::minutes(10);  // the whole download
  std::uint64_t maxBytes = 209'715'200;                           // 200 MiB; one byte more is refused
};

// GETs the cache-busted address straight from its host (no failover; the client's own overall limit
// is replaced by the download's deadline) and writes a 200 answer's body to `destination`. On any
// failure `destination` is removed.
Error Download(const Context& ctx, platform::HttpClient& client, const std::string& url,
               const std::string& destination, const DownloadLimits& limits = {});

// The file operations of the swap; tests put failing ones in.
struct SwapFiles {
  std::function<Error(const std::string& from, const std::string& to)> rename;
  std::function<Error(const std::string& path)> remove;
  std::function<bool(const std::string& path)> exists;
  // Between two tries of a move back.
  std::function<void(std::chrono::milliseconds)> pause;
  static SwapFiles system();
};

// exe -> old, then new -> exe. A refused first move removes `new`; a refused second move puts the
// old executable back (tried a few times, a second or two in all) and removes `new`. Whatever fails, one
// of the names keeps a working executable: `new` is never removed while `exe` is missing. The running
// executable may be moved.
Error SwapExe(const std::string& exe, const std::string& newPath, const std::string& old,
              const SwapFiles& files = SwapFiles::system());

// Download to exe + ".new", verify it (VerifyDownload), swap.
Error ApplyUpdate(const Context& ctx, platform::HttpClient& client, const std::string& exe, const RemoteConfig& config,
                  const std::string& updateKey, const DownloadLimits& limits = {},
                  const SwapFiles& files = SwapFiles::system());

// Removes exe + ".old" and exe + ".new" left by an earlier run; errors (a file still in use) are ignored.
// Without `exe` in place they may be the only copies of the launcher (a swap that could not finish, or
// one under way in another process), and both stay.
void CleanupOld(const std::string& exe, const SwapFiles& files = SwapFiles::system());

}  // namespace klmr
