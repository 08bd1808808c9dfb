#include "platform/ecdsa.h"

#include <windows.h>
// after windows.h, which it needs
#include <bcrypt.h>

#include <cstring>
#include <string>

#include "platform/win32/internal.h"

namespace klmr::platform {

namespace {

// ntstatus.h clashes with windows.h; this is the one status told apart.
constexpr NTSTATUS kInvalidSignature = static_cast<NTSTATUS>(0xC000A000L);

struct Handles {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_KEY_HANDLE key = nullptr;
  ~Handles() {
    if (key != nullptr) ::BCryptDestroyKey(key);
    if (alg != nullptr) ::BCryptCloseAlgorithmProvider(alg, 0);
  }
};

PUCHAR bytes(std::string_view s) {
  return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data()));
}

}  // namespace

Result<bool> verifyP256(std::string_view digest, std::string_view point, std::string_view signature) {
  if (digest.size() != 32 || point.size() != 65 || signature.size() != 64) {
    return Error::New("ecdsa p-256: a digest of 32 bytes, a key of 65 and a signature of 64 are needed");
  }
  if (point[0] != '\x04') return Error::New("ecdsa p-256: the public key is not an uncompressed point");
  Handles h;
  NTSTATUS st = ::BCryptOpenAlgorithmProvider(&h.alg, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0);
  if (st < 0) return win32::statusError("ecdsa p-256: BCryptOpenAlgorithmProvider", st);
  // The public blob: its header, then X and Y without the leading 0x04.
  const BCRYPT_ECCKEY_BLOB head{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::string blob(sizeof head, '\0');
  std::memcpy(blob.data(), &head, sizeof head);
  blob.append(point.substr(1));
  st = ::BCryptImportKeyPair(h.alg, nullptr, BCRYPT_ECCPUBLIC_BLOB, &h.key, bytes(blob),
                             static_cast<ULONG>(blob.size()), 0);
  if (st < 0) return win32::statusError("ecdsa p-256: the public key is refused: BCryptImportKeyPair", st);
  st = ::BCryptVerifySignature(h.key, nullptr, bytes(digest), static_cast<ULONG>(digest.size()),
                               bytes(signature), static_cast<ULONG>(signature.size()), 0);
  if (st == kInvalidSignature) return false;
  if (st < 0) return win32::statusError("ecdsa p-256: BCryptVerifySignature", st);
  return true;
}

}  // namespace klmr::platform
