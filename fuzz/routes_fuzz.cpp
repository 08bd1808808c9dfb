// The page's API as the launcher registers it: each input is a few requests (split at 0xFF bytes, which
// no UTF-8 body holds); of each, the first byte picks the route and the rest is its body. They run in
// order through the guard and the real handlers on a fresh launcher record over an empty data folder,
// with a service that answers every call well. Whatever the bodies, every reply is a JSON object with
// "ok" and status 200. POST "/api/open" is left out: it starts the system browser.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/ui_server.h"
#include "core/json.h"
#include "fake_client.h"

using namespace klmr;
using namespace klmr::app;

namespace {

struct Route {
  const char* method;
  const char* path;
};

const Route kRoutes[] = {
    {"GET", "/api/state"},
    {"POST", "/api/settings"},
    {"POST", "/api/play"},
    {"POST", "/api/stop"},
    {"POST", "/api/accounts/save"},
    {"POST", "/api/accounts/delete"},
    {"POST", "/api/accounts/import"},
    {"POST", "/api/share/create"},
    {"POST", "/api/share/list"},
    {"POST", "/api/share/revoke"},
    {"POST", "/api/auto/catalog"},
    {"POST", "/api/auto/start"},
    {"POST", "/api/auto/stop"},
    {"POST", "/api/auto/status"},
    {"POST", "/api/auto/history"},
    {"POST", "/api/auto/queue/start"},
    {"POST", "/api/auto/queue/skip"},
    {"POST", "/api/auto/queue/cancel"},
    {"POST", "/api/auto/queue/clear"},
    {"GET", "/api/auto/prefs"},
    {"POST", "/api/auto/prefs"},
    {"POST", "/api/click/start"},
    {"POST", "/api/click/stop"},
    {"POST", "/api/click/add"},
    {"POST", "/api/click/step"},
    {"POST", "/api/click/clear"},
    {"POST", "/api/click/loops"},
    {"POST", "/api/relogin/get"},
    {"POST", "/api/relogin/save"},
};

constexpr std::size_t kMaxRequests = 8;
const std::string kAddr = "127.0.0.1:4567";
const std::string kKey(48, 'a');
// Every field any call looks for, so saves, shares and assistant calls go through.
const char* kServiceReply =
    R"({"ok":true,"token":"tok","code":"Y29kZQ","keys":[{"id":1,"label":"x"}],"closed":1,)"
    R"("online":true,"connected":true,"charId":7,"charName":"A","lineId":1,"chars":[],"lines":[]})";

std::string scratch;

void check(bool holds) {
  if (!holds) std::abort();
}

// Reads a reply without building its tree (the state reply is kilobytes long): whether it is one JSON
// object, and whether that object has a boolean "ok".
class ReplyShape : public nlohmann::json_sax<Json> {
 public:
  bool object = false;
  bool okIsBoolean = false;

  bool null() override { return value(false); }
  bool boolean(bool) override { return value(true); }
  bool number_integer(number_integer_t) override { return value(false); }
  bool number_unsigned(number_unsigned_t) override { return value(false); }
  bool number_float(number_float_t, const string_t&) override { return value(false); }
  bool string(string_t&) override { return value(false); }
  bool binary(binary_t&) override { return value(false); }
  bool start_object(std::size_t) override {
    if (depth_ == 0) object = true;
    return open();
  }
  bool key(string_t& k) override {
    okNext_ = depth_ == 1 && k == "ok";
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool value(bool isBoolean) {
    if (okNext_) okIsBoolean = isBoolean;
    okNext_ = false;
    return true;
  }
  bool open() {
    value(false);
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  bool okNext_ = false;
};

}  // namespace

// The scratch folder lies under $TMPDIR: scripts/fuzz.sh gives each run a folder in memory and removes it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "klmr-fuzz-routes-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  scratch = tmpl;
  // The protection key, the runtime folder and any browser stay inside the scratch folder.
  for (const char* sub : {"keys", "run", "home", "exe"})
    std::filesystem::create_directories(scratch + "/" + sub);
  std::filesystem::permissions(scratch + "/run", std::filesystem::perms::owner_all);
  setenv("XDG_DATA_HOME", (scratch + "/keys").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (scratch + "/run").c_str(), 1);
  setenv("HOME", (scratch + "/home").c_str(), 1);
  setenv("BROWSER", "/bin/false", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string dataDir = scratch + "/data";
  std::filesystem::remove_all(dataDir);
  std::filesystem::create_directories(dataDir);
  auto service = std::make_shared<fuzz::FakeClient>(200, kServiceReply);
  // No projector next to this "executable": a play request fails at the start of the game.
  auto app = newApp(scratch + "/exe/Kalmirova", dataDir,
                    ServiceSetup{NewHosts({"https://a.example"}), service, {Duration(0), Duration(0)}});
  Guard guard{kAddr, kKey, http::StaticFiles(std::span<const http::PageFile>()), Router{}};
  routes(guard.router, *app);

  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (std::size_t n = 0; n < kMaxRequests && !rest.empty(); ++n) {
    const std::size_t end = rest.find('\xff');
    const std::string_view one = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (one.empty()) continue;
    const Route& route = kRoutes[static_cast<unsigned char>(one[0]) % std::size(kRoutes)];
    Request req;
    req.method = route.method;
    req.target = req.path = route.path;
    req.headers = {{"Host", kAddr}, {"X-Launcher-Key", kKey}, {"Content-Type", "application/json"}};
    req.body = std::string(one.substr(1));
    Response res;
    guard.serve(req, res);
    check(res.status == 200);
    ReplyShape shape;
    check(Json::sax_parse(res.body, &shape) && shape.object);
    if (route.method == std::string_view("POST")) check(shape.okIsBoolean);
  }
  return 0;
}
