// The self-update's download and swap against an HTTPS host with a certificate made for this run,
// through the platform's real HTTP client.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app.h"
#include "app/games/manager.h"
#include "app/shell/self_update.h"
#include "core/update.h"
#include "download.h"
#include "platform/files.h"
#include "signed_update_vectors.h"
#include "test_dir.h"
#include "test_tls.h"

namespace klmr {
namespace {

namespace fs = std::filesystem;
using Fault = sim::DownloadServer::Fault;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class UpdateDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    const test::TestCert cert = test::makeTestCert();
    certFile = platform::joinPath(dir.path(), "test-ca.pem");
    put(certFile, cert.certPem);
    auto started = sim::DownloadServer::start(cert.certPem, cert.keyPem);
    ASSERT_TRUE(started.ok()) << started.error().message();
    server = std::move(*started);
    // Like the launcher's shared client: 30 s for every request; trusts the test certificate.
    client = platform::newHttpClient(std::chrono::seconds(30), {certFile});
  }

  std::string url(const std::string& path = "/K.exe") const { return server->origin() + path; }

  TestDir dir;
  std::string certFile;
  std::unique_ptr<sim::DownloadServer> server;
  std::shared_ptr<platform::HttpClient> client;
};

TEST_F(UpdateDownload, FaultsLeaveNoFileBehind) {
  const std::string body = "new launcher bytes";
  const struct {
    const char* name;
    Fault fault;
    int status;
    std::string served;  // at "/K.exe"; empty: nothing there
    std::uint64_t maxBytes;
    const char* error;  // null: success
  } cases[] = {
      {"complete", Fault::None, 0, body, 1000, nullptr},
      {"empty file", Fault::None, 0, "", 1000, nullptr},
      {"exactly the limit", Fault::None, 0, std::string(1000, 'x'), 1000, nullptr},
      {"one byte over the limit", Fault::None, 0, std::string(1001, 'x'), 1000, "launcher update: file too large"},
      {"far over the limit", Fault::None, 0, std::string(100'000, 'x'), 1000, "launcher update: file too large"},
      {"not found", Fault::None, 0, "", 1000, "launcher update: http 404"},
      {"server error", Fault::Status, 500, body, 1000, "launcher update: http 500"},
      {"cut short", Fault::Cut, 0, std::string(50'000, 'y'), 100'000, ""},
      {"no answer", Fault::Hang, 0, body, 1000, "context deadline exceeded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dest = platform::joinPath(dir.path(), "Kalmirova.new");
    put(dest, "stale download");
    server->setFault(c.fault, c.status);
    const bool notFound = std::string(c.name) == "not found";
    server->setFile("/K.exe", notFound ? nullptr : std::make_shared<const std::string>(c.served));
    const DownloadLimits limits{std::chrono::milliseconds(c.fault == Fault::Hang ? 500 : 20'000), c.maxBytes};
    const Error e = Download(Context::background(), *client, url(), dest, limits);
    if (c.error == nullptr) {
      EXPECT_FALSE(e) << e.message();
      EXPECT_EQ(slurp(dest), c.served);
    } else {
      ASSERT_TRUE(e);
      if (*c.error != '\0') {
        EXPECT_EQ(e.message(), c.error);
      }
      EXPECT_FALSE(fs::exists(dest));
    }
  }
  // Every request carried the cache-busting time.
  for (const auto& t : server->targets()) EXPECT_TRUE(t.starts_with("/K.exe?t=")) << t;
}

TEST_F(UpdateDownload, TheLimitIs200MiB) {
  const std::string dest = platform::joinPath(dir.path(), "Kalmirova.new");
  auto bytes = std::make_shared<std::string>(209'715'200, 'z');
  server->setFile("/K.exe", bytes);
  const Error ok = Download(Context::background(), *client, url(), dest);
  EXPECT_FALSE(ok) << ok.message();
  EXPECT_EQ(fs::file_size(dest), 209'715'200u);

  bytes->push_back('z');  // served strings are read only while a request runs
  const Error big = Download(Context::background(), *client, url(), dest);
  ASSERT_TRUE(big);
  EXPECT_EQ(big.message(), "launcher update: file too large");
  EXPECT_FALSE(fs::exists(dest));
}

TEST_F(UpdateDownload, AnUntrustedCertificateIsRefused) {
  // The product's client trusts only the system's certificates.
  const auto product = platform::newHttpClient(std::chrono::seconds(30));
  server->setFile("/K.exe", std::make_shared<const std::string>("bytes"));
  const std::string dest = platform::joinPath(dir.path(), "Kalmirova.new");
  EXPECT_TRUE(Download(Context::background(), *product, url(), dest));
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_FALSE(Download(Context::background(), *client, url(), dest));
}

// The whole update on a folder holding "Kalmirova": what the folder looks like after each fault.
TEST_F(UpdateDownload, ApplyUpdateKeepsTheLauncherWhateverFails) {
  const std::string fresh = "the new launcher";
  const struct {
    const char* name;
    Fault fault;
    bool upperHash;
    bool wrongHash;
    int refuseRename;  // 1 or 2: that rename of the swap is refused
    bool updated;
  } cases[] = {
      {"success", Fault::None, false, false, 0, true},
      {"hash in capitals", Fault::None, true, false, 0, true},
      {"wrong hash", Fault::None, false, true, 0, false},
      {"server error", Fault::Status, false, false, 0, false},
      {"cut download", Fault::Cut, false, false, 0, false},
      {"first rename refused", Fault::None, false, false, 1, false},
      {"second rename refused", Fault::None, false, false, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir folder;
    const std::string exe = platform::joinPath(folder.path(), "Kalmirova");
    put(exe, "the running launcher");
    put(exe + ".new", "left by a crash");
    const std::string src = platform::joinPath(folder.path(), "src");
    put(src, fresh);
    std::string hash = FileSHA256(src).value();
    fs::remove(src);
    if (c.upperHash) {
      for (char& ch : hash) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    if (c.wrongHash) hash[0] = hash[0] == '0' ? '1' : '0';
    server->setFault(c.fault, 500);
    server->setFile("/K.exe", std::make_shared<const std::string>(fresh));

    RemoteConfig config;
    config.version = "1.9.0";
    config.exeURL = url();
    config.sha256 = hash;
    int renames = 0;
    const SwapFiles real = SwapFiles::system();
    const SwapFiles files{[&](const std::string& from, const std::string& to) {
                            if (++renames == c.refuseRename) return Error::New("rename " + from + ": denied");
                            return real.rename(from, to);
                          },
                          real.remove, real.exists, real.pause};
    const Error e = ApplyUpdate(Context::background(), *client, exe, config, "", DownloadLimits{}, files);
    EXPECT_EQ(!e, c.updated) << (e ? e.message() : "");
    if (c.wrongHash) {
      EXPECT_TRUE(e.message().starts_with("launcher update: sha256 mismatch "));
    }
    EXPECT_EQ(slurp(exe), c.updated ? fresh : "the running launcher");
    EXPECT_FALSE(fs::exists(exe + ".new"));
    EXPECT_EQ(fs::exists(exe + ".old"), c.updated);
    if (c.updated) {
      EXPECT_EQ(slurp(exe + ".old"), "the running launcher");
    }
  }
}

// The launcher's run after an announcement: the state it shows and whether it restarts.
TEST_F(UpdateDownload, TheLauncherRestartsOnlyWhenNoGameRuns) {
  const std::string fresh = "the new launcher";
  const struct {
    const char* name;
    bool goodHash;
    bool gameRunning;
    bool restartSet;
    const char* updating;
    int restarts;
  } cases[] = {
      {"ready, no game", true, false, true, "ready", 1},
      {"ready, a game runs", true, true, true, "ready", 0},
      {"ready before the window exists", true, false, false, "ready", 0},
      {"failed", false, false, true, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir folder;
    const std::string exe = platform::joinPath(folder.path(), "Kalmirova");
    put(exe, "the running launcher");
    put(platform::joinPath(folder.path(), "src"), fresh);
    RemoteConfig config;
    config.version = "1.9.0";
    config.exeURL = url();
    config.sha256 = c.goodHash ? FileSHA256(platform::joinPath(folder.path(), "src")).value() : std::string(64, 'a');
    server->setFault(Fault::None);
    server->setFile("/K.exe", std::make_shared<const std::string>(fresh));

    auto app = app::newApp(exe, platform::joinPath(folder.path(), "data"), app::ServiceSetup{nullptr, client});
    int restarts = 0;
    if (c.restartSet) app->restart = [&restarts] { ++restarts; };
    if (c.gameRunning) {
      ASSERT_FALSE(app->game->registry().Reserve("guest", "", 0));
    }
    app->updating = "downloading";
    app::runUpdate(*app, Context::background(), config);
    EXPECT_EQ(app->updating, c.updating);
    EXPECT_EQ(restarts, c.restarts);
    EXPECT_EQ(slurp(exe), c.goodHash ? fresh : "the running launcher");
    if (c.gameRunning) (void)app->game->registry().Remove("guest");
  }
}

// A launcher built with its publisher's key takes only the downloads its publisher signed; a refused
// one goes the way of a wrong hash: back to "", no ".new", the running executable untouched.
TEST_F(UpdateDownload, ASignedLauncherTakesOnlyWhatItsPublisherSigned) {
  namespace v = test::vectors;
  const std::string fresh = v::data();
  const struct {
    const char* name;
    std::string key;
    std::string sig;
    bool updated;
  } cases[] = {
      {"signed", std::string(v::kKey), std::string(v::kSig), true},
      {"signature missing", std::string(v::kKey), "", false},
      {"signature by another key", std::string(v::kKey), std::string(v::kSigOtherKey), false},
      {"signature of another file", std::string(v::kKey), std::string(v::kSigOtherFile), false},
      {"a build without a key", "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir folder;
    const std::string exe = platform::joinPath(folder.path(), "Kalmirova");
    put(exe, "the running launcher");
    put(platform::joinPath(folder.path(), "src"), fresh);
    RemoteConfig config;
    config.version = "1.9.0";
    config.exeURL = url();
    config.sha256 = FileSHA256(platform::joinPath(folder.path(), "src")).value();
    config.sig = c.sig;
    server->setFault(Fault::None);
    server->setFile("/K.exe", std::make_shared<const std::string>(fresh));

    app::ServiceSetup setup{nullptr, client};
    setup.updateKey = c.key;
    auto app = app::newApp(exe, platform::joinPath(folder.path(), "data"), setup);
    app->updating = "downloading";
    app::runUpdate(*app, Context::background(), config);
    EXPECT_EQ(app->updating, c.updated ? "ready" : "");
    EXPECT_EQ(slurp(exe), c.updated ? fresh : "the running launcher");
    EXPECT_FALSE(fs::exists(exe + ".new"));
  }
}

}  // namespace
}  // namespace klmr
