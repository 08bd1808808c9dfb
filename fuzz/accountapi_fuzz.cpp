// Replies of the account API: the first byte picks the call, the second the HTTP status, the rest is
// the reply's body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/accountapi.h"
#include "core/json.h"
#include "core/transport.h"
#include "fake_client.h"

using namespace klmr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  fuzz::FakeClient client(fuzz::pickStatus(data[1]), std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
  AccountAPI api;
  api.http = &client;
  api.base = "https://a.example";
  api.hosts = NewHosts({"https://a.example", "https://b.example"});
  api.backoff = {Duration(0), Duration(0)};
  const Context ctx = Context::background();
  switch (data[0] % 6) {
    case 0:
      (void)api.LauncherToken(ctx, "user", "pass", "");
      break;
    case 1:
      (void)api.ShareCreate(ctx, "label", "user", "pass", "");
      break;
    case 2: {
      auto keys = api.ShareList(ctx, "user", "pass", "");
      // Raw values handed back to the page must stay JSON.
      if (keys.ok()) {
        for (const ShareKey& k : *keys) {
          for (const std::string* raw : {&k.id, &k.createdAt, &k.lastUsedAt}) {
            if (!raw->empty() && !decodeDocument(*raw).ok()) std::abort();
          }
        }
      }
      break;
    }
    case 3: {
      auto raw = api.AutoCall(ctx, "status", Json::object(), "user", "token");
      if (raw.ok() && !decodeDocument(*raw).ok()) std::abort();
      break;
    }
    case 4:
      (void)api.ReportGameClosed(ctx, "user", 0, "token");
      break;
    default:
      (void)api.Session(ctx, "user", "token");
      break;
  }
  return 0;
}
