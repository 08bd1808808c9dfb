#include "platform/sha256.h"

#include <windows.h>
// after windows.h, which it needs
#include <bcrypt.h>

#include <string>

#include "platform/win32/internal.h"

namespace klmr::platform {

namespace {

struct Handles {
  HANDLE file = INVALID_HANDLE_VALUE;
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~Handles() {
    if (hash != nullptr) ::BCryptDestroyHash(hash);
    if (alg != nullptr) ::BCryptCloseAlgorithmProvider(alg, 0);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  }
};

}  // namespace

Result<std::string> fileSHA256(const std::string& path) {
  const auto wide = win32::widePath(path);
  if (!wide) return win32::pathError("open", path, ERROR_INVALID_NAME);
  Handles h;
  h.file = ::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h.file == INVALID_HANDLE_VALUE) return win32::pathError("open", path, ::GetLastError());
  NTSTATUS st = ::BCryptOpenAlgorithmProvider(&h.alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (st < 0) return win32::statusError("BCryptOpenAlgorithmProvider", st);
  st = ::BCryptCreateHash(h.alg, &h.hash, nullptr, 0, nullptr, 0, 0);
  if (st < 0) return win32::statusError("BCryptCreateHash", st);
  std::string buf(1 << 16, '\0');
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h.file, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) {
      return win32::pathError("read", path, ::GetLastError());
    }
    if (n == 0) break;
    st = ::BCryptHashData(h.hash, reinterpret_cast<PUCHAR>(buf.data()), n, 0);
    if (st < 0) return win32::statusError("BCryptHashData", st);
  }
  std::string digest(32, '\0');
  st = ::BCryptFinishHash(h.hash, reinterpret_cast<PUCHAR>(digest.data()), 32, 0);
  if (st < 0) return win32::statusError("BCryptFinishHash", st);
  return digest;
}

}  // namespace klmr::platform
