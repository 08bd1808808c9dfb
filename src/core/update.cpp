#include "core/update.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <memory>
#include <thread>

#include "base/log.h"
#include "core/text.h"
#include "core/updatesig.h"
#include "platform/files.h"
#include "platform/sha256.h"

namespace klmr {

namespace {

std::int64_t pieceValue(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size() || value < 0) return 0;
  return value;
}

// Tries of the moves that put an executable back in place after a refused swap.
constexpr int kSwapTries = 5;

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

namespace {

std::string hexOf(std::string_view digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (const unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
  return out;
}

Error matchSHA256(const std::string& got, const std::string& expected) {
  if (got == asciiLower(trimSpace(expected))) return {};
  return Error::New("launcher update: sha256 mismatch " + got);
}

}  // namespace

Result<std::string> FileSHA256(const std::string& path) {
  auto digest = platform::fileSHA256(path);
  if (!digest.ok()) return digest.error();
  return hexOf(*digest);
}

Error VerifySHA256(const std::string& path, const std::string& expected) {
  auto got = FileSHA256(path);
  if (!got.ok()) return got.error();
  return matchSHA256(*got, expected);
}

Error VerifyDownload(const std::string& path, const RemoteConfig& config, const std::string& updateKey) {
  auto digest = platform::fileSHA256(path);
  if (!digest.ok()) return digest.error();
  if (Error e = matchSHA256(hexOf(*digest), config.sha256)) return e;
  if (updateKey.empty()) return {};
  return VerifySignature(*digest, config.sig, updateKey);
}

Error Download(const Context& ctx, platform::HttpClient& client, const std::string& url,
               const std::string& destination, const DownloadLimits& limits) {
  const Context dctx = Context::withTimeout(ctx, limits.deadline).first;
  const auto began = std::chrono::steady_clock::now();
  const auto direct = client.withOverall(std::chrono::milliseconds(0));

  // The body streams into the file; it is created with the first bytes (or after an empty 200).
  std::unique_ptr<platform::OutFile> file;
  Error copyErr;
  std::uint64_t written = 0;
  platform::HttpRequest req;
  req.method = "GET";
  req.url = bust(url);
  req.sizeLimit = static_cast<std::size_t>(limits.maxBytes + 1);
  req.bodySink = [&](std::string_view piece) {
    if (!file) {
      auto created = platform::createFile(destination, true);
      if (!created.ok()) {
        copyErr = created.error();
        return false;
      }
      file = std::move(*created);
    }
    if (Error e = file->write(piece)) {
      copyErr = e;
      return false;
    }
    written += piece.size();
    return true;
  };
  std::atomic<bool> sent{false};
  auto answer = direct->send(dctx, req, sent);

  auto discard = [&](Error err) {
    if (file) (void)file->close();
    (void)platform::removeFile(destination);
    return err;
  };
  if (!answer.ok()) return discard(answer.error());
  if (answer->status != 200) return discard(Error::New("launcher update: http " + std::to_string(answer->status)));
  if (copyErr) return discard(copyErr);
  if (answer->readError) return discard(answer->readError);
  if (!file) {
    auto created = platform::createFile(destination, true);
    if (!created.ok()) return created.error();
    file = std::move(*created);
  }
  Error closeErr = file->close();
  if (closeErr) return discard(closeErr);
  if (written > limits.maxBytes) return discard(Error::New("launcher update: file too large"));
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  log::info(log::Area::Update, "downloaded ", written, " bytes in ", took.count(), " ms");
  return {};
}

SwapFiles SwapFiles::system() {
  return SwapFiles{platform::renameFile, platform::removeFile, platform::fileExists,
                   [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

Error SwapExe(const std::string& exe, const std::string& newPath, const std::string& old, const SwapFiles& files) {
  (void)files.remove(old);
  if (Error e = files.rename(exe, old)) {
    if (files.exists(exe)) (void)files.remove(newPath);
    return e;
  }
  const Error refused = files.rename(newPath, exe);
  if (!refused) return {};
  // The launcher is missing until one of the two goes in. A file held for a moment (say by a virus
  // scanner) is let go soon, so both moves are tried again a few times.
  std::chrono::milliseconds delay{100};
  for (int attempt = 1;; ++attempt) {
    if (!files.rename(old, exe)) {
      (void)files.remove(newPath);
      return refused;
    }
    if (!files.rename(newPath, exe)) return {};  // the new one went in after all
    if (attempt == kSwapTries) break;
    files.pause(delay);
    delay *= 2;
  }
  // Neither could be moved: both stay for the player (and CleanupOld leaves them).
  return Error::WithContext("launcher update: no executable in place", refused);
}

Error ApplyUpdate(const Context& ctx, platform::HttpClient& client, const std::string& exe, const RemoteConfig& config,
                  const std::string& updateKey, const DownloadLimits& limits, const SwapFiles& files) {
  const std::string newPath = exe + ".new";
  log::info(log::Area::Update, "version ", log::Text(config.version), " announced; downloading ",
            log::Path(config.exeURL));
  if (Error e = Download(ctx, client, config.exeURL, newPath, limits)) {
    log::error(log::Area::Update, "download failed: ", e);
    return e;
  }
  if (Error e = VerifyDownload(newPath, config, updateKey)) {
    log::error(log::Area::Update, "download refused: ", e);
    (void)files.remove(newPath);
    return e;
  }
  log::info(log::Area::Update, log::Text(updateKey.empty() ? "hash matches" : "hash and signature match"));
  Error swapped = SwapExe(exe, newPath, exe + ".old", files);
  if (swapped) {
    log::error(log::Area::Update, "swap failed: ", swapped);
  } else {
    log::info(log::Area::Update, "swapped: version ", log::Text(config.version), " is in place");
  }
  return swapped;
}

void CleanupOld(const std::string& exe, const SwapFiles& files) {
  if (!files.exists(exe)) return;
  (void)files.remove(exe + ".old");
  (void)files.remove(exe + ".new");
}

}  // namespace klmr
