#include "core/updatesig.h"

#include "core/base64.h"
#include "core/text.h"
#include "platform/ecdsa.h"

namespace klmr {

namespace {
constexpr std::size_t kPointSize = 65;
constexpr std::size_t kSignatureSize = 64;
}  // namespace

Result<std::string> ParseUpdateKey(std::string_view setting) {
  const auto colon = setting.find(':');
  const std::string_view algorithm = setting.substr(0, colon);
  if (colon == std::string_view::npos || algorithm != kUpdateKeyAlgorithm) {
    return Error::New("unknown signature algorithm \"" + std::string(algorithm) + "\"");
  }
  auto point = base64Decode(setting.substr(colon + 1));
  if (!point.ok() || point->size() != kPointSize || (*point)[0] != '\x04') {
    return Error::New("the key is not the base64 of a 65-byte uncompressed P-256 point");
  }
  return std::move(*point);
}

Error VerifySignature(std::string_view digest, const std::string& sig, std::string_view setting) {
  auto key = ParseUpdateKey(setting);
  if (!key.ok()) return Error::WithContext("launcher update: public key unusable", key.error());
  const std::string text = trimSpace(sig);
  if (text.empty()) return Error::New("launcher update: signature missing");
  auto raw = base64Decode(text);
  if (!raw.ok()) return Error::WithContext("launcher update: signature malformed", raw.error());
  if (raw->size() != kSignatureSize) {
    return Error::New("launcher update: signature malformed: " + std::to_string(raw->size()) +
                      " bytes instead of 64");
  }
  auto verdict = platform::verifyP256(digest, *key, *raw);
  if (!verdict.ok()) return Error::WithContext("launcher update: signature not checked", verdict.error());
  if (!*verdict) return Error::New("launcher update: signature mismatch");
  return {};
}

}  // namespace klmr
