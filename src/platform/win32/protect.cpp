#include "platform/protect.h"

#include <windows.h>

#include <wincrypt.h>  // after windows.h, whose base types it needs

#include "build_config.h"
#include "platform/win32/internal.h"

namespace klmr::platform {

namespace {

DATA_BLOB blobOf(std::string_view bytes) {
  DATA_BLOB b{};
  b.cbData = static_cast<DWORD>(bytes.size());
  b.pbData = bytes.empty() ? nullptr : reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
  return b;
}

// Copies the system's output and hands its buffer back.
std::string take(DATA_BLOB& out) {
  std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return bytes;
}

DATA_BLOB entropyBlob() {
  return blobOf(build::kProtectEntropy);
}

}  // namespace

Result<std::string> Protect(std::string_view plain) {
  DATA_BLOB in = blobOf(plain);
  DATA_BLOB entropy = entropyBlob();
  DATA_BLOB out{};
  if (!CryptProtectData(&in, L"Kalmirova", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return win32::systemError("CryptProtectData", GetLastError());
  }
  return take(out);
}

Result<std::string> Unprotect(std::string_view sealed) {
  DATA_BLOB in = blobOf(sealed);
  DATA_BLOB entropy = entropyBlob();
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return win32::systemError("CryptUnprotectData", GetLastError());
  }
  return take(out);
}

}  // namespace klmr::platform
