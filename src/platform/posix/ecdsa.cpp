#include "platform/ecdsa.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace klmr::platform {

namespace {

// DER of a P-256 SubjectPublicKeyInfo up to its last field, the 65-byte point.
constexpr unsigned char kSpkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                         0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                         0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};

struct Free {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
  void operator()(ECDSA_SIG* s) const { ECDSA_SIG_free(s); }
  void operator()(BIGNUM* b) const { BN_free(b); }
  void operator()(unsigned char* p) const { OPENSSL_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// The error queue is per thread; leave nothing in it for the next OpenSSL user of this thread.
struct ClearErrors {
  ~ClearErrors() { ERR_clear_error(); }
};

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

Result<bool> verifyP256(std::string_view digest, std::string_view point, std::string_view signature) {
  if (digest.size() != 32 || point.size() != 65 || signature.size() != 64) {
    return Error::New("ecdsa p-256: a digest of 32 bytes, a key of 65 and a signature of 64 are needed");
  }
  if (point[0] != '\x04') return Error::New("ecdsa p-256: the public key is not an uncompressed point");
  const ClearErrors clear;
  std::string spki(reinterpret_cast<const char*>(kSpkiPrefix), sizeof kSpkiPrefix);
  spki.append(point);
  const unsigned char* in = bytes(spki);
  // Decoding checks that the point lies on the curve.
  Owned<EVP_PKEY> key(d2i_PUBKEY(nullptr, &in, static_cast<long>(spki.size())));
  if (!key || in != bytes(spki) + spki.size())
    return Error::New("ecdsa p-256: the public key is not a point of the curve");

  // OpenSSL takes the signature in DER.
  Owned<ECDSA_SIG> sig(ECDSA_SIG_new());
  Owned<BIGNUM> r(BN_bin2bn(bytes(signature), 32, nullptr));
  Owned<BIGNUM> s(BN_bin2bn(bytes(signature) + 32, 32, nullptr));
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r.get(), s.get()) != 1)
    return Error::New("ecdsa p-256: out of memory");
  (void)r.release();  // owned by `sig` now
  (void)s.release();
  unsigned char* der = nullptr;
  const int derLen = i2d_ECDSA_SIG(sig.get(), &der);
  Owned<unsigned char> derOwned(der);
  if (derLen <= 0) return Error::New("ecdsa p-256: cannot encode the signature");

  Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1) {
    return Error::New("ecdsa p-256: cannot start the verification");
  }
  const int verdict =
      EVP_PKEY_verify(ctx.get(), der, static_cast<std::size_t>(derLen), bytes(digest), digest.size());
  if (verdict < 0) return Error::New("ecdsa p-256: the verification failed to run");
  return verdict == 1;
}

}  // namespace klmr::platform
