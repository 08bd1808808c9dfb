// The publisher's side of signed self-updates: an ECDSA P-256 key pair, the build setting that names
// its public key, and the signature of an executable in the form "launcher.json" carries as `sig`.
#pragma once

#include <string>

#include "base/error.h"
#include "base/result.h"

namespace klmr::updatesign {

// A new private key, PEM (PKCS#8, unencrypted).
Result<std::string> newPrivateKey();

// Writes a private key to a new file that only its owner may read and write (0600); an existing file
// is never replaced, so a key in use cannot be lost by mistake.
Error writePrivateKey(const std::string& path, const std::string& pem);
Result<std::string> readPrivateKey(const std::string& path);

// The launcher's build setting for the key's public half: "ecdsa-p256:<base64 of 0x04, X, Y>".
Result<std::string> publicSetting(const std::string& privatePem);

// The signature of the file's bytes (read as a stream) as `sig`: base64 of r and s, 32 bytes each.
Result<std::string> signFile(const std::string& privatePem, const std::string& path);

}  // namespace klmr::updatesign
