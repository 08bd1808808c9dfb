// Test-only: adds a certificate to the current user's trusted roots, or takes it out again, so that a
// test's HTTPS host is trusted by the system's own checks for one run (never part of the product).
//   root_store add CERT.pem | root_store remove CERT.pem
// Under Wine the store lives in the prefix's registry; Windows would ask the user first.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

// The few crypt32 pieces this needs (crypt32.dll, kernel32.dll). The registry store itself, not the
// system store over it: Wine writes a removal from that one back to the registry only through it.
extern "C" {
using Store = void*;
struct CertContext;
using Cert = const CertContext*;
__declspec(dllimport) Store __stdcall CertOpenStore(const char* provider, unsigned long encoding,
                                                    void* cryptProv, unsigned long flags, const void* para);
__declspec(dllimport) int __stdcall CertCloseStore(Store store, unsigned long flags);
__declspec(dllimport) int __stdcall CertAddEncodedCertificateToStore(Store store, unsigned long encoding,
                                                                     const unsigned char* der,
                                                                     unsigned long size,
                                                                     unsigned long disposition, Cert* added);
__declspec(dllimport) Cert
    __stdcall CertCreateCertificateContext(unsigned long encoding, const unsigned char* der,
                                           unsigned long size);
__declspec(dllimport) Cert
    __stdcall CertFindCertificateInStore(Store store, unsigned long encoding, unsigned long findFlags,
                                         unsigned long findType, const void* para, Cert previous);
__declspec(dllimport) int __stdcall CertDeleteCertificateFromStore(Cert cert);
__declspec(dllimport) int __stdcall CertFreeCertificateContext(Cert cert);
__declspec(dllimport) int __stdcall CryptStringToBinaryA(const char* text, unsigned long length,
                                                         unsigned long flags, unsigned char* out,
                                                         unsigned long* size, unsigned long* skip,
                                                         unsigned long* format);
__declspec(dllimport) unsigned long __stdcall GetLastError();
}

namespace {

const char* const kRegistryStore = reinterpret_cast<const char*>(13);  // CERT_STORE_PROV_SYSTEM_REGISTRY_W
constexpr unsigned long kEncoding = 0x00000001 | 0x00010000;           // X509_ASN | PKCS_7_ASN
constexpr unsigned long kCurrentUser = 1UL << 16;                      // CERT_SYSTEM_STORE_CURRENT_USER
constexpr unsigned long kReplaceExisting = 3;                          // CERT_STORE_ADD_REPLACE_EXISTING
constexpr unsigned long kFindExisting = 13UL << 16;                    // CERT_FIND_EXISTING
constexpr unsigned long kBase64Header = 0;                             // CRYPT_STRING_BASE64HEADER

int fail(const char* what) {
  std::fprintf(stderr, "root_store: %s failed (error %lu)\n", what, GetLastError());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool add = argc == 3 && std::strcmp(argv[1], "add") == 0;
  if (argc != 3 || (!add && std::strcmp(argv[1], "remove") != 0)) {
    std::fputs("usage: root_store add|remove CERT.pem\n", stderr);
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string pem = text.str();
  unsigned long size = 0;
  if (pem.empty() || !CryptStringToBinaryA(pem.data(), static_cast<unsigned long>(pem.size()), kBase64Header,
                                           nullptr, &size, nullptr, nullptr)) {
    return fail("reading the certificate");
  }
  std::string der(size, '\0');
  if (!CryptStringToBinaryA(pem.data(), static_cast<unsigned long>(pem.size()), kBase64Header,
                            reinterpret_cast<unsigned char*>(der.data()), &size, nullptr, nullptr)) {
    return fail("reading the certificate");
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  Store root = CertOpenStore(kRegistryStore, 0, nullptr, kCurrentUser, L"Root");
  if (root == nullptr) return fail("opening the Root store");
  int rc = 0;
  if (add) {
    if (!CertAddEncodedCertificateToStore(root, kEncoding, bytes, size, kReplaceExisting, nullptr))
      rc = fail("adding");
  } else if (Cert wanted = CertCreateCertificateContext(kEncoding, bytes, size)) {
    // Every copy goes; deleting frees the context found.
    int removed = 0;
    while (Cert found = CertFindCertificateInStore(root, kEncoding, 0, kFindExisting, wanted, nullptr)) {
      if (!CertDeleteCertificateFromStore(found)) {
        rc = fail("removing");
        break;
      }
      ++removed;
    }
    std::printf("removed %d\n", removed);
    CertFreeCertificateContext(wanted);
  } else {
    rc = fail("reading the certificate");
  }
  CertCloseStore(root, 0);
  return rc;
}
