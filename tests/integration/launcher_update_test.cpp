// The launcher binary updating itself: a test build of this version finds a newer test build
// announced by the simulated service, downloads it over HTTPS, swaps it in and restarts into it.
// After every fault the launcher is started again and must come up, with its executable in place and
// no ".new" left beside it.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "core/json.h"
#include "core/update.h"
#include "download.h"
#include "platform/files.h"
#include "platform/process.h"
#include "scoped_env.h"
#include "sign.h"
#include "simservice.h"
#include "test_dir.h"
#include "test_http.h"
#include "test_tls.h"

namespace klmr {
namespace {

namespace fs = std::filesystem;
using Fault = sim::DownloadServer::Fault;
using namespace std::chrono_literals;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

template <class F>
bool waitUntil(F done, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

bool alive(int pid) {
  if (::kill(pid, 0) != 0) return false;
  // A zombie whose parent is gone counts as ended.
  const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close == std::string::npos || stat.size() < close + 3 || stat[close + 2] != 'Z';
}

struct Page {
  std::string addr;
  std::string key;
};

class LauncherUpdate : public ::testing::Test {
 protected:
  LauncherUpdate()
      : appdata_("APPDATA", path("appdata")),
        runtime_("XDG_RUNTIME_DIR", path("run")),
        keys_("XDG_DATA_HOME", path("keys")),
        browser_("BROWSER", path("browser.sh")),
        pids_("KLMR_TEST_PIDS", path("pids.txt")),
        trust_("KLMR_TEST_TRUST", path("test-ca.pem")),
        // A launcher built with a sanitizer writes its report beside the logs (its stderr goes nowhere).
        sanitizer_("ASAN_OPTIONS", (std::getenv("ASAN_OPTIONS") ? std::string(std::getenv("ASAN_OPTIONS")) + ":" : "") +
                                       "log_path=" + path("sanitizer")) {}

  void SetUp() override {
    fs::create_directories(path("run"));
    fs::permissions(path("run"), fs::perms::owner_all);
    put(path("browser.sh"), "#!/bin/sh\necho \"$1\" >> '" + path("opened.txt") + "'\n");
    fs::permissions(path("browser.sh"), fs::perms::owner_all);
    const test::TestCert cert = test::makeTestCert();
    put(path("test-ca.pem"), cert.certPem);
    auto dl = sim::DownloadServer::start(cert.certPem, cert.keyPem);
    ASSERT_TRUE(dl.ok()) << dl.error().message();
    download = std::move(*dl);
    auto started = sim::SimService::start();
    ASSERT_TRUE(started.ok()) << started.error().message();
    service = std::move(*started);
    std::string origins;
    for (int i = 0; i < sim::SimService::kOrigins; ++i) origins += (i ? "," : "") + service->origin(i);
    origins_.emplace("KLMR_TEST_ORIGINS", origins);
    thisVersion = slurp(KLMR_LAUNCHER_UNDER_TEST);
    nextVersion = slurp(KLMR_LAUNCHER_NEXT);
    ASSERT_FALSE(thisVersion.empty() || nextVersion.empty());
  }

  void TearDown() override {
    for (const auto& p : lines(path("pids.txt"))) {
      const int pid = std::stoi(p);
      if (alive(pid)) ::kill(pid, SIGKILL);
    }
  }

  std::string path(const std::string& name) const { return platform::joinPath(dir.path(), name); }

  // Announces `version` at `url` with the hash of `bytes` (or `sha` when given) and the signature `sig`.
  void announce(const std::string& version, const std::string& url, const std::string& bytes, std::string sha = {},
                std::string sig = {}) {
    if (sha.empty()) {
      put(path("hash-me"), bytes);
      sha = FileSHA256(path("hash-me")).value();
      fs::remove(path("hash-me"));
    }
    service->announceUpdate({version, url, sha, std::move(sig)});
  }

  // The `sig` value of `bytes` by the private key `pem`, as the publisher's tool makes it.
  std::string signature(const std::string& pem, const std::string& bytes) {
    put(path("sign-me"), bytes);
    auto sig = updatesign::signFile(pem, path("sign-me"));
    fs::remove(path("sign-me"));
    EXPECT_TRUE(sig.ok()) << sig.error().message();
    return sig.ok() ? *sig : std::string();
  }

  // Starts the launcher at `exe` and waits until it opens its page.
  Page start(const std::string& exe, std::unique_ptr<platform::Process>& proc) {
    const std::size_t before = lines(path("opened.txt")).size();
    auto started = platform::startProcess(exe, "", dirOf(exe));
    EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error().message());
    if (!started.ok()) return {};
    proc = std::move(*started);
    return nextPage(before);
  }

  // The page address opened after the first `before` ones.
  Page nextPage(std::size_t before, std::chrono::milliseconds limit = 30s) {
    std::vector<std::string> opened;
    if (!waitUntil([&] { return (opened = lines(path("opened.txt"))).size() > before; }, limit)) return {};
    // The browser is handed a private forwarding page; the address is in its refresh.
    std::string address = opened[before];
    if (address.rfind("file://", 0) == 0) {
      auto page = platform::readFile(address.substr(7));
      std::smatch refresh;
      static const std::regex meta(R"re(http-equiv="refresh" content="0;url=([^"]*)")re");
      if (page.ok() && std::regex_search(*page, refresh, meta)) {
        address = std::regex_replace(refresh[1].str(), std::regex("&amp;"), "&");
      }
    }
    std::smatch m;
    static const std::regex shape(R"(^http://(127\.0\.0\.1:[0-9]+)/#k=([0-9a-f]{48})&lang=vi$)");
    if (!std::regex_match(address, m, shape)) {
      ADD_FAILURE() << "page address " << opened[before] << " -> " << address;
      return {};
    }
    return {m[1], m[2]};
  }

  static Json state(const Page& page) {
    const auto r = test::httpRequest(page.addr, "GET", "/api/state", {{"X-Launcher-Key", page.key}});
    return r.status == 200 ? Json::parse(r.body) : Json();
  }

  // Waits until the one configuration pass is over: the announcement is merged and no download runs.
  static Json settled(const Page& page, const std::string& announced, std::chrono::milliseconds limit = 60s) {
    Json s;
    waitUntil(
        [&] {
          s = state(page);
          return s.is_object() && s["config"]["version"] == announced && s["updating"] != "downloading";
        },
        limit);
    return s;
  }

  static std::string dirOf(const std::string& p) { return fs::path(p).parent_path().string(); }

  // Waits a bounded time for our own child to end by itself; its exit code, or -1.
  static int waitExit(std::unique_ptr<platform::Process>& proc, std::chrono::milliseconds limit = 30s) {
    if (!waitUntil([&] { return !alive(proc->pid()); }, limit)) return -1;
    auto code = proc->wait();
    proc.reset();
    return code.ok() ? *code : -1;
  }

  void stop(std::unique_ptr<platform::Process>& proc) {
    if (!proc) return;
    (void)proc->terminate();
    auto code = proc->wait();
    EXPECT_TRUE(code.ok() && *code == 0)
        << "the launcher did not end cleanly ("
        << (code.ok() ? "exit code " + std::to_string(*code) : code.error().message()) << ")" << evidence();
    proc.reset();
  }

  // What the launchers left to tell why one ended badly: the end of each log and any sanitizer report.
  std::string evidence() const {
    std::string out;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || (name != "launcher.log" && name.rfind("sanitizer.", 0) != 0)) continue;
      const auto text = lines(entry.path().string());
      out += "\n--- " + entry.path().string() + " (last lines)\n";
      for (std::size_t i = text.size() > 40 ? text.size() - 40 : 0; i < text.size(); ++i) out += text[i] + "\n";
    }
    return out;
  }

  TestDir dir;
  std::unique_ptr<sim::DownloadServer> download;
  std::unique_ptr<sim::SimService> service;
  std::string thisVersion;
  std::string nextVersion;

 private:
  test::ScopedEnv appdata_, runtime_, keys_, browser_, pids_, trust_, sanitizer_;
  std::optional<test::ScopedEnv> origins_;
};

TEST_F(LauncherUpdate, RestartsIntoTheNewVersion) {
  const std::string exe = path("app/Kalmirova");
  fs::create_directories(path("app"));
  put(exe, thisVersion);
  fs::permissions(exe, fs::perms::owner_all);
  download->setFile("/Kalmirova", std::make_shared<const std::string>(nextVersion));
  announce("1.9.0", download->origin() + "/Kalmirova", nextVersion);

  std::unique_ptr<platform::Process> old;
  const Page first = start(exe, old);
  ASSERT_FALSE(first.addr.empty());
  // The old launcher ends by itself once the new one is started.
  ASSERT_EQ(waitExit(old), 0) << "the old launcher did not end";
  const Page second = nextPage(1);
  ASSERT_FALSE(second.addr.empty()) << "the new launcher did not open its page";
  const Json s = state(second);
  EXPECT_EQ(s["version"], "1.9.0");
  EXPECT_EQ(s["updating"], "");
  EXPECT_EQ(slurp(exe), nextVersion);
  EXPECT_FALSE(fs::exists(exe + ".new"));
  EXPECT_FALSE(fs::exists(exe + ".old")) << "the new launcher removes the old executable at its start";
  const auto pids = lines(path("pids.txt"));
  ASSERT_EQ(pids.size(), 2u);
  ::kill(std::stoi(pids[1]), SIGTERM);
  EXPECT_TRUE(waitUntil([&] { return !alive(std::stoi(pids[1])); }, 10s));
}

// What "launcher.json" carries as `sig`; with anything but Unsigned the launcher is started with the
// publisher's key.
enum class Sig { Unsigned, Missing, OtherFile, OtherKey, Malformed, Valid };

struct FaultCase {
  const char* name;
  const char* version = "1.9.0";
  const char* scheme = "https";  // "http": the announcement names an unencrypted address
  Fault fault = Fault::None;
  int status = 500;
  bool wrongHash = false;
  bool upperHash = false;
  bool missing = false;           // nothing at the announced address
  std::int64_t padTo = 0;         // served file padded with zeros to this size
  const char* downloadMs = nullptr;
  bool leftoverNew = false;       // a ".new" left by a crash before the start
  bool oldInTheWay = false;       // ".old" cannot be removed (a folder with a file in it)
  Sig sig = Sig::Unsigned;
  bool updated = false;
};

TEST_F(LauncherUpdate, EveryFaultLeavesALauncherThatStarts) {
  const FaultCase cases[] = {
      {.name = "cut download", .fault = Fault::Cut},
      {.name = "status 404", .missing = true},
      {.name = "status 500", .fault = Fault::Status, .status = 500},
      {.name = "time-out", .fault = Fault::Hang, .downloadMs = "1500"},
      {.name = "wrong hash", .wrongHash = true},
      {.name = "hash in capitals", .upperHash = true, .updated = true},
      {.name = "exactly 200 MiB", .padTo = 209'715'200, .updated = true},
      {.name = "200 MiB and one byte", .padTo = 209'715'201},
      {.name = "older version", .version = "1.8.0"},
      {.name = "equal version", .version = "1.8.1"},
      {.name = "http address", .scheme = "http"},
      {.name = "first rename refused", .oldInTheWay = true},
      {.name = "a .new left by a crash", .version = "1.8.1", .leftoverNew = true},
      {.name = "signature missing", .sig = Sig::Missing},
      {.name = "signature of another file", .sig = Sig::OtherFile},
      {.name = "signature by another key", .sig = Sig::OtherKey},
      {.name = "signature not base64", .sig = Sig::Malformed},
      {.name = "valid signature, wrong hash", .wrongHash = true, .sig = Sig::Valid},
      {.name = "valid signature", .sig = Sig::Valid, .updated = true},
  };
  const std::string publisher = updatesign::newPrivateKey().value();
  const std::string stranger = updatesign::newPrivateKey().value();
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = path(std::string("case-") + std::to_string(&c - cases));
    const std::string exe = platform::joinPath(folder, "Kalmirova");
    fs::create_directories(folder);
    put(exe, thisVersion);
    fs::permissions(exe, fs::perms::owner_all);
    if (c.leftoverNew) put(exe + ".new", "half a download");
    if (c.oldInTheWay) {
      fs::create_directories(exe + ".old");
      put(platform::joinPath(exe + ".old", "in-use"), "x");
    }
    std::string served = nextVersion;
    if (c.padTo > 0) served.resize(static_cast<std::size_t>(c.padTo), '\0');
    download->setFault(c.fault, c.status);
    download->setFile("/Kalmirova", c.missing ? nullptr : std::make_shared<const std::string>(served));
    std::string sha;
    if (c.wrongHash) sha = std::string(64, '0');
    if (c.upperHash) {
      put(path("hash-me"), served);
      sha = FileSHA256(path("hash-me")).value();
      for (char& ch : sha) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    const std::string url = (std::string(c.scheme) == "https" ? download->origin()
                                                               : "http://" + download->origin().substr(8)) +
                            "/Kalmirova";
    std::string sig;
    if (c.sig == Sig::OtherFile) sig = signature(publisher, thisVersion);
    if (c.sig == Sig::OtherKey) sig = signature(stranger, served);
    if (c.sig == Sig::Malformed) sig = "not base64!";
    if (c.sig == Sig::Valid) sig = signature(publisher, served);
    announce(c.version, url, served, sha, sig);
    std::optional<test::ScopedEnv> deadline;
    if (c.downloadMs != nullptr) deadline.emplace("KLMR_TEST_DOWNLOAD_MS", c.downloadMs);
    std::optional<test::ScopedEnv> key;
    if (c.sig != Sig::Unsigned) key.emplace("KLMR_TEST_UPDATE_KEY", updatesign::publicSetting(publisher).value());
    const std::size_t pidsBefore = lines(path("pids.txt")).size();
    const std::size_t pagesBefore = lines(path("opened.txt")).size();

    std::unique_ptr<platform::Process> proc;
    const Page page = start(exe, proc);
    ASSERT_FALSE(page.addr.empty());
    if (c.updated) {
      ASSERT_EQ(waitExit(proc, 60s), 0) << "the old launcher did not end";
      const Page next = nextPage(pagesBefore + 1, 60s);
      ASSERT_FALSE(next.addr.empty()) << "no restart";
      EXPECT_EQ(state(next)["version"], "1.9.0");
      const auto pids = lines(path("pids.txt"));
      ASSERT_EQ(pids.size(), pidsBefore + 2);
      ::kill(std::stoi(pids.back()), SIGTERM);
      EXPECT_TRUE(waitUntil([&] { return !alive(std::stoi(pids.back())); }, 10s));
    } else {
      const Json s = settled(page, c.version);
      EXPECT_EQ(s["updating"], "") << s.dump();
      EXPECT_EQ(s["version"], "1.8.1");
      EXPECT_EQ(slurp(exe), thisVersion) << "the running launcher's file was touched";
      EXPECT_FALSE(fs::exists(exe + ".new"));
      stop(proc);
    }
    EXPECT_EQ(slurp(exe).size(), c.updated ? served.size() : thisVersion.size());

    // The next start: no announcement any more; the launcher comes up and cleans up.
    service->setLauncherJson("{}");
    download->setFault(Fault::None);
    deadline.reset();
    key.reset();
    const Page again = start(exe, proc);
    ASSERT_FALSE(again.addr.empty()) << "the launcher does not start again";
    const Json s = settled(again, "");
    EXPECT_EQ(s["version"], c.updated ? "1.9.0" : "1.8.1");
    EXPECT_FALSE(fs::exists(exe + ".new"));
    EXPECT_EQ(fs::exists(exe + ".old"), c.oldInTheWay);
    EXPECT_TRUE(fs::status(exe).permissions() != fs::perms::none &&
                (fs::status(exe).permissions() & fs::perms::owner_exec) != fs::perms::none);
    stop(proc);
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace klmr
