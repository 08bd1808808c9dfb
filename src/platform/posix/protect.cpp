#include "platform/protect.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "build_config.h"
#include "platform/files.h"
#include "platform/posix/internal.h"

namespace klmr::platform {

namespace {

constexpr unsigned char kFormat = 1;  // first byte of every sealed secret
constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

// The key lives with the user's other private data, not in the launcher's data folder, so a copied data
// folder carries no key.
std::string keyPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg != nullptr && *xdg != '\0') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : ".") + "/.local/share";
  }
  return base + "/kalmirova/protect.key";
}

// Reads the key, creating it on first use. Two processes creating it at once agree on one key: each
// writes its own candidate and only the first link into place wins.
Result<std::string> loadKey() {
  static std::mutex mu;
  std::lock_guard lock(mu);
  const std::string path = keyPath();
  if (auto existing = readFile(path); existing.ok()) {
    if (existing->size() != kKeyBytes) return Error::New("protect: damaged key file " + path);
    return *existing;
  }
  const std::string dir = path.substr(0, path.rfind('/'));
  if (Error e = createDirectories(dir)) return e;
  std::string key(kKeyBytes, '\0');
  crypto_aead_xchacha20poly1305_ietf_keygen(reinterpret_cast<unsigned char*>(key.data()));
  const std::string tmp = path + "." + std::to_string(::getpid()) + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return posix::pathError("open", tmp, errno);
  const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(tmp.c_str());
    return posix::pathError("write", tmp, EIO);
  }
  const int linked = ::link(tmp.c_str(), path.c_str());
  const int linkErr = errno;
  ::unlink(tmp.c_str());
  if (linked != 0 && linkErr != EEXIST) return posix::pathError("link", path, linkErr);
  auto stored = readFile(path);
  if (!stored.ok()) return stored.error();
  if (stored->size() != kKeyBytes) return Error::New("protect: damaged key file " + path);
  return *stored;
}

Error initSodium() {
  static const int rc = sodium_init();
  return rc < 0 ? Error::New("protect: libsodium unavailable") : Error();
}

const unsigned char* entropy() { return reinterpret_cast<const unsigned char*>(build::kProtectEntropy); }
std::size_t entropySize() { return std::char_traits<char>::length(build::kProtectEntropy); }

}  // namespace

Result<std::string> Protect(std::string_view plain) {
  if (Error e = initSodium()) return e;
  auto key = loadKey();
  if (!key.ok()) return key.error();
  std::string out(1 + kNonceBytes + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  o[0] = kFormat;
  randombytes_buf(o + 1, kNonceBytes);
  unsigned long long sealedLen = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(o + 1 + kNonceBytes, &sealedLen,
                                             reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                             entropy(), entropySize(), nullptr, o + 1,
                                             reinterpret_cast<const unsigned char*>(key->data()));
  out.resize(1 + kNonceBytes + sealedLen);
  return out;
}

Result<std::string> Unprotect(std::string_view sealed) {
  if (Error e = initSodium()) return e;
  const std::size_t overhead = 1 + kNonceBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES;
  if (sealed.size() < overhead || static_cast<unsigned char>(sealed[0]) != kFormat) {
    return Error::New("protect: the data is invalid");
  }
  auto key = loadKey();
  if (!key.ok()) return key.error();
  const auto* s = reinterpret_cast<const unsigned char*>(sealed.data());
  std::string out(sealed.size() - overhead, '\0');
  unsigned long long plainLen = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(out.data()), &plainLen, nullptr,
                                                 s + 1 + kNonceBytes, sealed.size() - 1 - kNonceBytes, entropy(),
                                                 entropySize(), s + 1,
                                                 reinterpret_cast<const unsigned char*>(key->data())) != 0) {
    return Error::New("protect: the data is invalid");
  }
  out.resize(plainLen);
  return out;
}

}  // namespace klmr::platform
