// Fixed vectors of signed self-updates, made once with the publisher's tool (tools/updatesign) and
// checked by the openssl command as well, so that the Linux and the Windows checks meet the same bytes:
//   updatesign keygen publisher.pem; updatesign keygen other.pem     (kKey, kOtherKey)
//   updatesign sign publisher.pem data                               (kSig)
//   updatesign sign other.pem data                                   (kSigOtherKey)
//   updatesign sign publisher.pem otherdata                          (kSigOtherFile)
// where "data" holds data() and "otherdata" the text "another executable\n". The private keys were
// thrown away.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace klmr::test::vectors {

inline constexpr std::string_view kKey =
    "ecdsa-p256:BH4FIdZTxRZ2XWxAb9aawEQGtjJtTatNPYj2ocQ2Iu36llTkAySk//1+IzEl4dizBpIDrgquGBRZFQoLuXQVk3I=";
inline constexpr std::string_view kOtherKey =
    "ecdsa-p256:BPK1lU8U4lx5puQlfKYFF2SM8s2ogTBLe+rCxsegwafVTyFhkJvuBF4S/4abRkKN9hRhCaeD8fnd4gdvD4n2nzc=";

inline constexpr std::string_view kSig =
    "+kTuM6KK5QqefD/o4B4xclPE1ypERFWUkmC0tTMDh9Ji30nGe8Q+iN+aocgqCL6ilEOjHX36egsMsshaUT6Pww==";
inline constexpr std::string_view kSigOtherKey =
    "1rBHRymhPGeCdjtpzw63WPC3ODjTtNxxSaPgHYLyxEsF97wCG5hvohqmvUNDOC5MLcdEyksno1eq25eo0d4TSQ==";
inline constexpr std::string_view kSigOtherFile =
    "yI2rzMRQ85XiMpkwOgYbBCxQ4datjbn16jcftqddMRFUXsz14dOnN6ECaYij7T5D0VvGAIF5WeAjHWKqQF1YUA==";

// The signed "executable": 150,000 bytes, more than one read of the hash; byte i is (7i + i/251) mod 256.
inline std::string data() {
  std::string d(150'000, '\0');
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return d;
}

}  // namespace klmr::test::vectors
