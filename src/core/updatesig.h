// Signed self-updates. A launcher built with its publisher's public key takes an update only when
// "launcher.json" also carries `sig`, the publisher's signature of the announced executable. The
// private key never lives on the service, so whoever can change launcher.json on an origin still
// cannot make the launcher run an executable of their own.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace klmr {

// The only algorithm so far: ECDSA P-256 over SHA-256, which both platforms check with their own
// system library.
inline constexpr std::string_view kUpdateKeyAlgorithm = "ecdsa-p256";

// The public key (65 bytes: 0x04, X, Y) of the build setting "ecdsa-p256:<base64 of the key>". An
// unknown algorithm or a key of another shape is an error.
Result<std::string> ParseUpdateKey(std::string_view setting);

// Checks `sig` (base64 of the 64-byte r||s, blanks around it ignored) as the signature, by the key
// of `setting`, of the file whose SHA-256 is `digest`. The error says why the update is refused.
Error VerifySignature(std::string_view digest, const std::string& sig, std::string_view setting);

}  // namespace klmr
