// The signed self-update's check on Windows: BCrypt's ECDSA P-256 against vectors made once with the
// publisher's tool on Linux, and a download beside this program checked as it was written.
#include <gtest/gtest.h>

#include <string>

#include "core/base64.h"
#include "core/update.h"
#include "core/updatesig.h"
#include "platform/ecdsa.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "signed_update_vectors.h"

namespace klmr {
namespace {

namespace v = test::vectors;

std::string decoded(std::string_view text) {
  return base64Decode(text).value();
}
std::string point(std::string_view setting) {
  return decoded(setting.substr(setting.find(':') + 1));
}

TEST(UpdateSignature, BCryptTellsThePublishersSignatureFromOthers) {
  const std::string file = "signed-vector.bin";
  ASSERT_FALSE(platform::writeFileAtomic(file, v::data()));
  const std::string digest = platform::fileSHA256(file).value();
  ASSERT_FALSE(platform::removeFile(file));
  const std::string key = point(v::kKey);
  std::string flipped = decoded(v::kSig);
  flipped[63] = static_cast<char>(flipped[63] ^ 1);
  std::string swapped = decoded(v::kSig);
  swapped = swapped.substr(32) + swapped.substr(0, 32);
  const struct {
    const char* name;
    std::string key;
    std::string signature;
    bool valid;
  } cases[] = {
      {"the publisher's signature", key, decoded(v::kSig), true},
      {"the other key's signature with its own key", point(v::kOtherKey), decoded(v::kSigOtherKey), true},
      {"signature by another key", key, decoded(v::kSigOtherKey), false},
      {"signature of another file", key, decoded(v::kSigOtherFile), false},
      {"one bit changed", key, flipped, false},
      {"r and s swapped", key, swapped, false},
      {"all zeros", key, std::string(64, '\0'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto verdict = platform::verifyP256(digest, c.key, c.signature);
    ASSERT_TRUE(verdict.ok()) << verdict.error().message();
    EXPECT_EQ(*verdict, c.valid);
  }
  // Wrong sizes never reach BCrypt.
  EXPECT_FALSE(platform::verifyP256(digest, key.substr(1), decoded(v::kSig)).ok());
  EXPECT_FALSE(platform::verifyP256(digest, key, decoded(v::kSig).substr(1)).ok());
  EXPECT_FALSE(platform::verifyP256(digest.substr(1), key, decoded(v::kSig)).ok());
}

TEST(UpdateSignature, TheDownloadBesideTheLauncherIsCheckedAsWritten) {
  const std::string download = "Kalmirova.exe.new";
  ASSERT_FALSE(platform::writeFileAtomic(download, v::data()));
  RemoteConfig config;
  config.sha256 = FileSHA256(download).value();
  config.sig = std::string(v::kSig);
  const std::string key(v::kKey);
  EXPECT_FALSE(VerifyDownload(download, config, key));

  config.sig = std::string(v::kSigOtherKey);
  Error e = VerifyDownload(download, config, key);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.message(), "launcher update: signature mismatch");

  config.sig.clear();
  e = VerifyDownload(download, config, key);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.message(), "launcher update: signature missing");
  EXPECT_FALSE(VerifyDownload(download, config, "")) << "a build without a key checks the hash alone";
  ASSERT_FALSE(platform::removeFile(download));
}

}  // namespace
}  // namespace klmr
