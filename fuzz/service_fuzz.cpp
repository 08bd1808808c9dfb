// The service's public documents as fetched: the first byte picks launcher.json, /status or version.txt,
// the second the HTTP status, the rest is the answer's body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/remote.h"
#include "core/transport.h"
#include "fake_client.h"

using namespace klmr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  fuzz::FakeClient client(fuzz::pickStatus(data[1]), std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
  auto hosts = NewHosts({"https://a.example", "https://b.example"});
  const std::array<Duration, 2> noWait = {Duration(0), Duration(0)};
  const Context ctx = Context::background();
  switch (data[0] % 3) {
    case 0: {
      auto c = FetchConfig(ctx, client, hosts.get(), "https://a.example/launcher.json", noWait);
      if (c.ok()) (void)toJSON(Merge(DefaultConfig(), *c)).dump();
      break;
    }
    case 1: {
      (void)FetchOnline(ctx, client, hosts.get(), "https://a.example/status", noWait);
      break;
    }
    default: {
      // Never fails, and what it gives is always usable as a version.
      if (!ValidVersion(FetchVersion(ctx, client, hosts.get(), "https://a.example/version.txt", noWait))) std::abort();
      break;
    }
  }
  return 0;
}
