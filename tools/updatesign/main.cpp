// updatesign: the publisher's tool for signed self-updates (see the README's "Signing a release").
//   updatesign keygen KEY-FILE            a new key pair; the private key goes to KEY-FILE (0600, never
//                                         over an existing file), the launcher's build setting is printed
//   updatesign public KEY-FILE            prints the build setting of an existing key again
//   updatesign sign KEY-FILE EXE          prints the `sig` value of EXE for launcher.json
//   updatesign verify SETTING EXE SIG     checks SIG as the launcher will, before it is published
#include <cstdio>
#include <string>
#include <vector>

#include "core/updatesig.h"
#include "platform/sha256.h"
#include "sign.h"

namespace {

using namespace klmr;

int usage() {
  std::fputs(
      "usage: updatesign keygen KEY-FILE\n"
      "       updatesign public KEY-FILE\n"
      "       updatesign sign KEY-FILE EXE\n"
      "       updatesign verify SETTING EXE SIG\n",
      stderr);
  return 2;
}

int fail(const Error& e) {
  std::fprintf(stderr, "updatesign: %s\n", e.message().c_str());
  return 1;
}

int print(const Result<std::string>& r) {
  if (!r.ok()) return fail(r.error());
  std::printf("%s\n", r->c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "keygen") {
    auto pem = updatesign::newPrivateKey();
    if (!pem.ok()) return fail(pem.error());
    if (Error e = updatesign::writePrivateKey(args[1], *pem)) return fail(e);
    return print(updatesign::publicSetting(*pem));
  }
  if ((args.size() == 2 && args[0] == "public") || (args.size() == 3 && args[0] == "sign")) {
    auto pem = updatesign::readPrivateKey(args[1]);
    if (!pem.ok()) return fail(pem.error());
    return print(args[0] == "public" ? updatesign::publicSetting(*pem) : updatesign::signFile(*pem, args[2]));
  }
  if (args.size() == 4 && args[0] == "verify") {
    auto digest = platform::fileSHA256(args[2]);
    if (!digest.ok()) return fail(digest.error());
    if (Error e = VerifySignature(*digest, args[3], args[1])) return fail(e);
    std::puts("signature verified");
    return 0;
  }
  return usage();
}
