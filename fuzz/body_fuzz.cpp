// Request bodies of the page's API: the first byte says which body type the rest is read into.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/accounts.h"
#include "core/remote.h"
#include "core/settings.h"
#include "http/reply.h"

using namespace klmr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  http::Request req;
  req.method = "POST";
  req.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      Settings s = DefaultSettings();
      if (!http::readBody(req, s)) (void)toJSON(Normalize(s)).dump();
      break;
    }
    case 1: {
      Account a;
      if (!http::readBody(req, a)) (void)toJSON(a).dump();
      break;
    }
    default: {
      RemoteConfig c;
      if (!http::readBody(req, c)) (void)toJSON(Merge(DefaultConfig(), c)).dump();
      break;
    }
  }
  return 0;
}
