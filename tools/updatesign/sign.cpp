#include "sign.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "core/base64.h"

namespace klmr::updatesign {

namespace {

// DER of a P-256 SubjectPublicKeyInfo up to its last field, the 65-byte point.
constexpr unsigned char kSpkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                         0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                         0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};

struct Free {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  void operator()(ECDSA_SIG* s) const { ECDSA_SIG_free(s); }
  void operator()(BIO* b) const { BIO_free(b); }
  void operator()(unsigned char* p) const { OPENSSL_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

Error sslError(const std::string& what) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  char text[256] = "";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  return Error::New(what + (code != 0 ? std::string(": ") + text : std::string()));
}

Result<Owned<EVP_PKEY>> loadKey(const std::string& pem) {
  Owned<BIO> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!in) return sslError("cannot read the private key");
  Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr));
  if (!key) return sslError("not a private key in PEM");
  char group[64] = "";
  std::size_t len = 0;
  if (!EVP_PKEY_is_a(key.get(), "EC") || EVP_PKEY_get_group_name(key.get(), group, sizeof group, &len) != 1 ||
      std::string(group) != "prime256v1") {
    return Error::New("the private key is not an ECDSA P-256 key");
  }
  return key;
}

}  // namespace

Result<std::string> newPrivateKey() {
  Owned<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) return sslError("cannot make a key");
  Owned<BIO> out(BIO_new(BIO_s_mem()));
  if (!out || PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return sslError("cannot write the key");
  }
  char* data = nullptr;
  const long n = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

Error writePrivateKey(const std::string& path, const std::string& pem) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Error::New(path + ": " + std::strerror(errno));
  int err = 0;
  if (::fchmod(fd, 0600) != 0) err = errno;  // whatever the umask says: the owner alone
  for (std::size_t at = 0; err == 0 && at < pem.size();) {
    const ssize_t n = ::write(fd, pem.data() + at, pem.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
    } else {
      at += static_cast<std::size_t>(n);
    }
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(path.c_str());
    return Error::New(path + ": " + std::strerror(err));
  }
  return {};
}

Result<std::string> readPrivateKey(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error::New(path + ": cannot be read");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Result<std::string> publicSetting(const std::string& privatePem) {
  auto key = loadKey(privatePem);
  if (!key.ok()) return key.error();
  unsigned char* der = nullptr;
  const int len = i2d_PUBKEY(key->get(), &der);
  Owned<unsigned char> owned(der);
  constexpr int kSize = static_cast<int>(sizeof kSpkiPrefix) + 65;
  if (len != kSize || std::memcmp(der, kSpkiPrefix, sizeof kSpkiPrefix) != 0) {
    return Error::New("the public key is not an uncompressed P-256 point");
  }
  return "ecdsa-p256:" +
         base64Encode(std::string_view(reinterpret_cast<const char*>(der) + sizeof kSpkiPrefix, 65));
}

Result<std::string> signFile(const std::string& privatePem, const std::string& path) {
  auto key = loadKey(privatePem);
  if (!key.ok()) return key.error();
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error::New(path + ": cannot be read");
  Owned<EVP_MD_CTX> md(EVP_MD_CTX_new());
  if (!md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key->get()) != 1) {
    return sslError("cannot start signing");
  }
  std::string buf(1 << 16, '\0');
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    if (in.gcount() > 0 &&
        EVP_DigestSignUpdate(md.get(), buf.data(), static_cast<std::size_t>(in.gcount())) != 1) {
      return sslError("cannot sign");
    }
  }
  if (in.bad()) return Error::New(path + ": read error");
  std::size_t derLen = 0;
  if (EVP_DigestSignFinal(md.get(), nullptr, &derLen) != 1) return sslError("cannot sign");
  std::string der(derLen, '\0');
  if (EVP_DigestSignFinal(md.get(), reinterpret_cast<unsigned char*>(der.data()), &derLen) != 1) {
    return sslError("cannot sign");
  }
  // OpenSSL gives DER; the launcher takes r and s as two 32-byte numbers (what BCrypt takes).
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  Owned<ECDSA_SIG> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLen)));
  if (!sig) return sslError("cannot read the signature");
  std::string raw(64, '\0');
  auto* out = reinterpret_cast<unsigned char*>(raw.data());
  if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), out, 32) != 32 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), out + 32, 32) != 32) {
    return Error::New("the signature does not fit 64 bytes");
  }
  return base64Encode(raw);
}

}  // namespace klmr::updatesign
