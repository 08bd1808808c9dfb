// The decisions and file work of the self-update that need no network.
#include "core/update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>

#include "core/base64.h"
#include "core/updatesig.h"
#include "platform/files.h"
#include "signed_update_vectors.h"
#include "test_dir.h"

namespace klmr {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Update, VersionParts) {
  const struct {
    const char* text;
    std::vector<std::int64_t> parts;
  } cases[] = {
      {"1.8.1", {1, 8, 1}},
      {"  v1.9\t", {1, 9}},
      {"V1.9", {0, 9}},  // only a lowercase "v" is dropped
      {"1.8.1-beta.2", {1, 8, 1}},
      {"1.8.1+build.7", {1, 8, 1}},
      {"1.8.1 rc", {1, 8, 1}},
      {"1..2", {1, 0, 2}},
      {"1.x.3", {1, 0, 3}},
      {"1.99999999999999999999", {1, 0}},  // out of range
      {"", {0}},
      {"1.08", {1, 8}},
  };
  for (const auto& c : cases) EXPECT_EQ(versionParts(c.text), c.parts) << '"' << c.text << '"';
}

TEST(Update, WhichAnnouncementsAreAnUpdateFor181) {
  const std::string hash(64, 'a');
  const struct {
    const char* version;
    const char* url;
    std::string sha;
    bool update;
  } cases[] = {
      {"1.9.0", "https://h/K.exe", hash, true},
      {"1.8.1-hotfix", "https://h/K.exe", hash, false},  // the suffix does not count
      {"v1.9", "https://h/K.exe", hash, true},
      {"1.8.1.1", "https://h/K.exe", hash, true},
      {"1.08.1", "https://h/K.exe", hash, false},  // leading zero: equal
      {"1.8.x", "https://h/K.exe", hash, false},   // not a number: 0, older
      {"1.8.0", "https://h/K.exe", hash, false},
      {"1.8.1", "https://h/K.exe", hash, false},
      {"", "https://h/K.exe", hash, false},
      {"1.9.0", "HTTPS://h/K.exe", hash, false},
      {"1.9.0", "http://h/K.exe", hash, false},
      {"1.9.0", "", hash, false},
      {"1.9.0", "https://h/K.exe", std::string(63, 'a'), false},
      {"1.9.0", "https://h/K.exe", std::string(65, 'a'), false},
      {"1.9.0", "https://h/K.exe", " " + std::string(64, 'a'), false},
      {"1.9.0", "https://h/K.exe", std::string(64, 'F'), true},
  };
  for (const auto& c : cases) {
    RemoteConfig config;
    config.version = c.version;
    config.exeURL = c.url;
    config.sha256 = c.sha;
    EXPECT_EQ(NeedsUpdate("1.8.1", config), c.update) << c.version << " " << c.url << " '" << c.sha << "'";
  }
}

TEST(Update, CompareVersions) {
  const struct {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"1.9", "1.8.1", 1}, {"1.8.1", "1.9", -1}, {"1.8.1.0", "1.8.1", 0}, {"2", "1.99.99", 1},
      {"1.10", "1.9", 1},  {"", "0.0", 0},       {"-1", "0", 0},          {"1.-2", "1.0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(Update, ValidSHA) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {std::string(64, '0'), true},
      {"0123456789abcdefABCDEF0123456789abcdefABCDEF0123456789abcdef0123", true},
      {std::string(62, 'a'), false},
      {std::string(63, 'a'), false},
      {std::string(65, 'a'), false},
      {std::string(66, 'a'), false},
      {std::string(63, 'a') + "g", false},
      {std::string(63, 'a') + " ", false},
      {std::string(32, 'a') + " " + std::string(31, 'a'), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validSHA(c.text), c.valid) << '"' << c.text << '"';
}

TEST(Update, FileHashAndItsVerification) {
  TestDir dir;
  const std::string empty = platform::joinPath(dir.path(), "empty");
  const std::string abc = platform::joinPath(dir.path(), "abc");
  const std::string big = platform::joinPath(dir.path(), "big");
  put(empty, "");
  put(abc, "abc");
  put(big, std::string(1'000'000, 'a'));  // read in many pieces
  const std::string abcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(FileSHA256(empty).value(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(FileSHA256(abc).value(), abcHash);
  EXPECT_EQ(FileSHA256(big).value(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_FALSE(FileSHA256(platform::joinPath(dir.path(), "missing")).ok());

  std::string upper = abcHash;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const struct {
    std::string expected;
    bool ok;
  } cases[] = {
      {abcHash, true},
      {upper, true},
      {" " + abcHash + "\n", true},
      {abcHash.substr(1) + "0", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const Error e = VerifySHA256(abc, c.expected);
    EXPECT_EQ(!e, c.ok) << c.expected;
    if (e) {
      EXPECT_EQ(e.message(), "launcher update: sha256 mismatch " + abcHash);
    }
  }
}

TEST(Update, TheKeySettingNamesItsAlgorithm) {
  namespace v = test::vectors;
  const std::string point = std::string(v::kKey.substr(v::kKey.find(':') + 1));
  const struct {
    std::string setting;
    std::string error;  // "": accepted
  } cases[] = {
      {std::string(v::kKey), ""},
      {"ed25519:" + point, "unknown signature algorithm \"ed25519\""},
      {"ECDSA-P256:" + point, "unknown signature algorithm \"ECDSA-P256\""},
      {point, "unknown signature algorithm \"" + point + "\""},
      {"ecdsa-p256:", "the key is not the base64 of a 65-byte uncompressed P-256 point"},
      {"ecdsa-p256:" + point.substr(0, 84) + "====", "the key is not the base64 of a 65-byte uncompressed P-256 point"},
      {"ecdsa-p256:" + point + " ", "the key is not the base64 of a 65-byte uncompressed P-256 point"},
      // The same 65 bytes with another first byte: not an uncompressed point.
      {"ecdsa-p256:A" + point.substr(1), "the key is not the base64 of a 65-byte uncompressed P-256 point"},
  };
  for (const auto& c : cases) {
    auto key = ParseUpdateKey(c.setting);
    if (c.error.empty()) {
      ASSERT_TRUE(key.ok()) << key.error().message();
      EXPECT_EQ(key->size(), 65u);
      EXPECT_EQ((*key)[0], '\x04');
    } else {
      ASSERT_FALSE(key.ok()) << c.setting;
      EXPECT_EQ(key.error().message(), c.error);
    }
  }
}

// The checks a download passes before the swap, over the file as written, against vectors made once
// with the publisher's tool (on Windows the same vectors go through BCrypt).
TEST(Update, ADownloadIsTakenOnlyWithItsPublishersSignature) {
  namespace v = test::vectors;
  TestDir dir;
  const std::string file = platform::joinPath(dir.path(), "Kalmirova.new");
  const std::string data = v::data();
  put(file, data);
  const std::string hash = FileSHA256(file).value();
  std::string altered = std::string(v::kSig);
  altered[10] = altered[10] == 'A' ? 'B' : 'A';
  const std::string offCurve = "ecdsa-p256:" + base64Encode("\x04" + std::string(64, '\x01'));
  const std::string key(v::kKey);
  const struct {
    const char* name;
    std::string key;
    std::string sig;
    bool wrongHash;
    const char* error;  // null: accepted; "": refused, whatever the words
  } cases[] = {
      {"no key: the hash alone decides", "", "", false, nullptr},
      {"no key: a signature is not looked at", "", "not even base64", false, nullptr},
      {"no key: a wrong hash is still refused", "", std::string(v::kSig), true, "launcher update: sha256 mismatch "},
      {"signed", key, std::string(v::kSig), false, nullptr},
      {"signed, blanks around the signature", key, " " + std::string(v::kSig) + "\n", false, nullptr},
      {"signature missing", key, "", false, "launcher update: signature missing"},
      {"signature blank", key, " \t", false, "launcher update: signature missing"},
      {"signature of another file", key, std::string(v::kSigOtherFile), false, "launcher update: signature mismatch"},
      {"signature by another key", key, std::string(v::kSigOtherKey), false, "launcher update: signature mismatch"},
      {"the other key's signature checked with it", std::string(v::kOtherKey), std::string(v::kSigOtherKey), false,
       nullptr},
      {"signature altered", key, altered, false, "launcher update: signature mismatch"},
      {"malformed base64", key, "!" + std::string(v::kSig).substr(1), false,
       "launcher update: signature malformed: illegal base64 data at input byte 0"},
      {"signature of 63 bytes", key, base64Encode(std::string(63, 'x')), false,
       "launcher update: signature malformed: 63 bytes instead of 64"},
      {"signature of 65 bytes", key, base64Encode(std::string(65, 'x')), false,
       "launcher update: signature malformed: 65 bytes instead of 64"},
      {"valid signature, wrong hash", key, std::string(v::kSig), true, "launcher update: sha256 mismatch "},
      {"unknown algorithm", "ed25519:" + key.substr(11), std::string(v::kSig), false,
       "launcher update: public key unusable: unknown signature algorithm \"ed25519\""},
      {"key not on the curve", offCurve, std::string(v::kSig), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteConfig config;
    config.sha256 = c.wrongHash ? std::string(64, '0') : hash;
    config.sig = c.sig;
    const Error e = VerifyDownload(file, config, c.key);
    if (c.error == nullptr) {
      EXPECT_FALSE(e) << e.message();
    } else {
      ASSERT_TRUE(e);
      EXPECT_TRUE(e.message().starts_with(c.error)) << e.message();
      if (c.wrongHash) {
        EXPECT_EQ(e.message(), "launcher update: sha256 mismatch " + hash);
      }
    }
  }
  EXPECT_TRUE(VerifyDownload(platform::joinPath(dir.path(), "missing"), RemoteConfig{}, key));
}

// File operations that fail where a case says, on top of the real ones.
constexpr int kAlways = 1000;
struct Faults {
  // How many times each move is refused before it is let through.
  int exeToOld = 0;
  int newToExe = 0;
  int oldToExe = 0;
  bool keepOld = false;  // the ".old" file cannot be removed (still in use)
};

SwapFiles faulty(Faults f, int& pauses) {
  const SwapFiles real = SwapFiles::system();
  auto left = std::make_shared<Faults>(f);
  return SwapFiles{[=](const std::string& from, const std::string& to) {
                     int* refuse = from.ends_with(".new") ? &left->newToExe
                                   : from.ends_with(".old") ? &left->oldToExe
                                                            : &left->exeToOld;
                     if (*refuse > 0) {
                       --*refuse;
                       return Error::New("rename " + from + ": access denied");
                     }
                     return real.rename(from, to);
                   },
                   [=](const std::string& path) {
                     if (f.keepOld && path.ends_with(".old")) return Error::New("remove " + path + ": in use");
                     return real.remove(path);
                   },
                   real.exists, [&pauses](std::chrono::milliseconds) { ++pauses; }};
}

// After the swap and after the next start's clean-up, whatever failed, one of the names holds an
// executable, and the ".new" download is never removed while the launcher's own name is empty.
TEST(Update, SwapKeepsAnExecutableInPlaceWhateverFails) {
  const struct {
    const char* name;
    Faults faults;
    bool swapped;
    // Contents afterwards; null: no such file.
    const char* exeAfter;
    const char* oldAfter;
    const char* newAfter;
  } cases[] = {
      {"no fault", {}, true, "new exe", "old exe", nullptr},
      {"first rename refused", {1, 0, 0}, false, "old exe", nullptr, nullptr},
      {"second rename refused", {0, 1, 0}, false, "old exe", nullptr, nullptr},
      {"second rename refused, the move back twice", {0, kAlways, 2}, false, "old exe", nullptr, nullptr},
      {"second rename refused once, the move back always", {0, 1, kAlways}, true, "new exe", "old exe", nullptr},
      {"nothing can be moved into place", {0, kAlways, kAlways}, false, nullptr, "old exe", "new exe"},
      {"old file in use", {0, 0, 0, true}, false, "old exe", "stale", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    const std::string exe = platform::joinPath(dir.path(), "Kalmirova");
    put(exe, "old exe");
    put(exe + ".new", "new exe");
    put(exe + ".old", "stale");
    int pauses = 0;
    const Error e = SwapExe(exe, exe + ".new", exe + ".old", faulty(c.faults, pauses));
    EXPECT_EQ(!e, c.swapped) << (e ? e.message() : "");
    EXPECT_LE(pauses, 4);
    const auto holds = [](const std::string& path, const char* want) {
      EXPECT_EQ(fs::exists(path), want != nullptr) << path;
      if (want != nullptr && fs::exists(path)) {
        EXPECT_EQ(slurp(path), want) << path;
      }
    };
    holds(exe, c.exeAfter);
    holds(exe + ".old", c.oldAfter);
    holds(exe + ".new", c.newAfter);

    CleanupOld(exe);  // the next start
    const bool inPlace = c.exeAfter != nullptr;
    holds(exe, c.exeAfter);
    holds(exe + ".old", inPlace ? nullptr : c.oldAfter);
    holds(exe + ".new", inPlace ? nullptr : c.newAfter);
  }
}

TEST(Update, CleanupRemovesLeftoversAndToleratesWhatStays) {
  TestDir dir;
  const std::string exe = platform::joinPath(dir.path(), "Kalmirova");
  put(exe, "exe");
  put(exe + ".new", "half a download");
  put(exe + ".old", "previous");
  int pauses = 0;
  CleanupOld(exe, faulty({0, 0, 0, true}, pauses));  // ".old" still in use: stays for the next start
  EXPECT_EQ(dir.entries(""), (std::vector<std::string>{"Kalmirova", "Kalmirova.old"}));
  CleanupOld(exe);
  EXPECT_EQ(dir.entries(""), (std::vector<std::string>{"Kalmirova"}));
  CleanupOld(exe);  // nothing left to remove
  EXPECT_EQ(slurp(exe), "exe");
}

}  // namespace
}  // namespace klmr
