// The launcher program under load from other local processes: 200 keep-alive connections polling the
// state and 1,000 malformed or oversized requests within the same quarter minute. Meanwhile and
// afterwards the page must still be served, the launcher's memory must stay bounded, and neither the
// access key nor an account's password, share code or launcher token may show up in its output or in
// any file it wrote, except the key in the private forwarding page the browser is given.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "core/base64.h"
#include "core/json.h"
#include "raw_client.h"
#include "simservice.h"
#include "test_dir.h"

extern char** environ;

namespace klmr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

constexpr int kPollers = 200;
constexpr int kPollerThreads = 8;
constexpr int kMalformed = 1000;
constexpr int kMalformedThreads = 4;
constexpr auto kLoad = 15s;
// Generous: the launcher needs a few MiB; the sanitizer's own bookkeeping adds some.
constexpr long kMaxGrowthKiB = 96 * 1024;

const std::string kPassword = "Mk-load-7Qz!pw";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

long rssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

template <class F>
bool waitUntil(F done, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The malformed and oversized requests, in turn.
std::string malformed(int i, const std::string& host, const std::string& key) {
  switch (i % 16) {
    case 0:
      return "NOT HTTP AT ALL\r\n\r\n";
    case 1:
      return "GET /api/state HTTP/1.1\r\nHost: " + host + "\r\nHost: " + host + "\r\n\r\n";
    case 2:
      return "GET / HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: -5\r\n\r\n";
    case 3:
      return "POST /api/settings HTTP/1.1\r\nHost: " + host + "\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n";
    case 4:
      return test::getRequest("localhost" + host.substr(host.find(':')), "/api/state", key);
    case 5:
      return test::getRequest(host, "/api/state");
    case 6:
      return test::getRequest(host, "/api/state", std::string(key.size(), '0'));
    case 7:
      return test::postRequest(host, "/api/settings", key, std::string((1 << 20) + 4096, ' '));
    case 8:
      return test::postRequest(host, "/api/settings", key, "{\"lang\":\"" + std::string(70000, 'x') + "\"}");
    case 9:
      return "GET / HTTP/1.1\r\nHost: " + host + "\r\nX-Pad: " + std::string(100000, 'a') + "\r\n\r\n";
    case 10:
      return test::getRequest(host, "/" + std::string(20000, 'b'));
    case 11:
      return "GET / HTTP/1.1\r\nHost: " + host;  // the header never ends
    case 12:
      return "POST /api/settings HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 1000\r\n\r\n{\"fps\":";
    case 13:
      return std::string("\0\x01\xff\xfe GET \r\n\0\r\n\r\n", 14);
    case 14:
      return test::getRequest(host, "/../../etc/passwd", key);
    default:
      return test::postRequest(host, "/api/settings", key, "{\"fps\":");
  }
}

class LauncherUnderLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kThreadSanitizer) GTEST_SKIP() << "hundreds of connections are too slow under ThreadSanitizer";
    for (const char* d : {"appdata", "run", "keys", "config", "home"}) fs::create_directories(path(d));
    fs::permissions(path("run"), fs::perms::owner_all);
    std::ofstream(path("browser.sh")) << "#!/bin/sh\necho \"$1\" >> '" << path("opened.txt") << "'\n";
    fs::permissions(path("browser.sh"), fs::perms::owner_all);
    auto started = sim::SimService::start();
    ASSERT_TRUE(started.ok()) << started.error().message();
    service = std::move(*started);
    service->addAccount("loadtester", kPassword);
    startLauncher();
  }

  void TearDown() override {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  std::string path(const std::string& name) const { return (fs::path(dir.path()) / name).string(); }

  void startLauncher() {
    std::string origins;
    for (int i = 0; i < sim::SimService::kOrigins; ++i) origins += (i ? "," : "") + service->origin(i);
    std::vector<std::string> env = {
        "APPDATA=" + path("appdata"), "XDG_RUNTIME_DIR=" + path("run"), "XDG_DATA_HOME=" + path("keys"),
        "XDG_CONFIG_HOME=" + path("config"), "HOME=" + path("home"), "BROWSER=" + path("browser.sh"),
        "KLMR_TEST_ORIGINS=" + origins,
        // Freed memory is held back only briefly, so the resident size means something.
        "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16"};
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      const std::string name = v.substr(0, v.find('='));
      if (std::none_of(env.begin(), env.end(),
                       [&](const std::string& s) { return s.rfind(name + "=", 0) == 0; })) {
        env.push_back(v);
      }
    }
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string out = path("launcher.out"), err = path("launcher.err");
    const std::string exe = KLMR_LAUNCHER_UNDER_TEST;
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::freopen(out.c_str(), "w", stdout);
      std::freopen(err.c_str(), "w", stderr);
      ::chdir(dir.path().c_str());
      char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
      ::execve(exe.c_str(), argv, envp.data());
      ::_exit(127);
    }
    // The browser is handed a private forwarding page; the address is in its refresh.
    std::string opened;
    ASSERT_TRUE(waitUntil([&] { return !(opened = slurp(path("opened.txt"))).empty(); }, 60s))
        << "the launcher did not open its page: " << slurp(err);
    opened = opened.substr(0, opened.find('\n'));
    ASSERT_EQ(opened.rfind("file://", 0), 0u) << opened;
    forwardPage = opened.substr(7);
    std::smatch m;
    const std::string page = slurp(forwardPage);
    ASSERT_TRUE(
        std::regex_search(page, m, std::regex(R"re(url=http://(127\.0\.0\.1:([0-9]+))/#k=([0-9a-f]{48}))re")))
        << page;
    host = m[1];
    port = std::stoi(m[2]);
    key = m[3];
  }

  Json api(const std::string& p, const Json& body) {
    test::RawConnection c;
    if (!c.open(port, 60000) || !c.send(test::postRequest(host, p, key, body.dump()))) return Json();
    const test::RawReply r = c.read();
    return r.status == 200 ? Json::parse(r.body) : Json();
  }

  // A fresh connection, as the page's own would be: the page and the state both answer 200.
  bool pageAnswers(std::string& why) {
    for (const bool state : {false, true}) {
      test::RawConnection c;
      if (!c.open(port)) {
        why = "no connection";
        return false;
      }
      c.send(test::getRequest(host, state ? "/api/state" : "/", state ? key : ""));
      const test::RawReply r = c.read();
      if (r.status != 200) {
        why =
            (state ? "GET /api/state: " : "GET /: ") + std::to_string(r.status) + " " + r.body.substr(0, 40);
        return false;
      }
    }
    return true;
  }

  TestDir dir;
  std::unique_ptr<sim::SimService> service;
  pid_t pid = -1;
  std::string forwardPage, host, key;
  int port = 0;
};

TEST_F(LauncherUnderLoad, KeepsServingThePageWithinBoundedMemoryAndLeaksNoSecret) {
  // Secrets in play: a saved password, a share code and the launcher token from the password check.
  Json saved = api("/api/accounts/save", {{"username", "loadtester"}, {"password", kPassword}});
  ASSERT_EQ(saved["ok"], true) << saved.dump();
  Json share = api("/api/share/create", {{"id", "owned:loadtester"}, {"label", "friend"}});
  ASSERT_EQ(share["ok"], true) << share.dump();
  const std::string shareCode = share["code"];
  ASSERT_EQ(api("/api/accounts/import", {{"link", share["link"]}})["ok"], true);
  const std::vector<std::string> tokens = service->tokens("loadtester");
  ASSERT_FALSE(tokens.empty());

  std::string why;
  ASSERT_TRUE(pageAnswers(why)) << why;
  const long before = rssKiB(pid);

  std::atomic<bool> stop{false};
  std::atomic<long> polled{0}, refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kPollerThreads; ++t) {
    threads.emplace_back([&] {
      std::vector<test::RawConnection> conns(kPollers / kPollerThreads);
      while (!stop) {
        const auto round = Clock::now();
        for (auto& c : conns) {
          if (!c.isOpen() && !c.open(port)) continue;
          const test::RawReply r =
              c.send(test::getRequest(host, "/api/state", key)) ? c.read() : test::RawReply{};
          if (r.status == 200) {
            ++polled;
          } else {
            ++refused;
          }
          if (r.status != 200 || r.closes) c.close();
        }
        std::this_thread::sleep_until(round + 200ms);
      }
    });
  }
  // Spread over most of the load; a reply is waited for only briefly (some never come: the header
  // that never ends, the body that falls short), then the client goes away.
  std::atomic<int> openedBad{0}, sentBad{0};
  const auto badStart = Clock::now();
  const auto badSpacing = (kLoad - 3s) * kMalformedThreads / kMalformed;
  for (int t = 0; t < kMalformedThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t, k = 0; i < kMalformed; i += kMalformedThreads, ++k) {
        std::this_thread::sleep_until(badStart + k * badSpacing);
        test::RawConnection c;
        if (!c.open(port, 250)) continue;
        ++openedBad;
        // A large body may be cut short by the server's early reply; it was offered all the same.
        if (c.send(malformed(i, host, key))) ++sentBad;
        (void)c.read();
      }
    });
  }
  std::vector<std::string> failures;
  int probes = 0;
  for (const auto end = Clock::now() + kLoad; Clock::now() < end; std::this_thread::sleep_for(250ms)) {
    ++probes;
    if (!pageAnswers(why)) failures.push_back(why);
  }
  stop = true;
  for (auto& t : threads) t.join();
  std::this_thread::sleep_for(1s);
  const long after = rssKiB(pid);
  std::printf(
      "load: %ld state replies, %ld refused or failed; %d malformed (%d sent whole); page probes %d, failed "
      "%zu\n",
      polled.load(), refused.load(), openedBad.load(), sentBad.load(), probes, failures.size());
  std::printf("rss before %ld KiB, after %ld KiB\n", before, after);

  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << probes << " page probes failed, first: "
                                << (failures.empty() ? "" : failures.front());
  EXPECT_EQ(openedBad, kMalformed);
  EXPECT_GT(polled, kPollers) << "the pollers were hardly answered";
  EXPECT_TRUE(pageAnswers(why)) << "after the load: " << why;
  ASSERT_GT(before, 0);
  EXPECT_LT(after - before, kMaxGrowthKiB) << "memory grew from " << before << " KiB to " << after << " KiB";

  // The launcher ends cleanly; then its output and every file under the scratch folder are searched.
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_TRUE(waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30s));
  pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  struct Secret {
    std::string name, value;
  };
  std::vector<Secret> secrets = {{"password", kPassword},
                                 {"password in base64", base64Encode(kPassword)},
                                 {"share code", shareCode},
                                 {"access key", key}};
  for (const auto& t : tokens) secrets.push_back({"launcher token", t});
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    if (!e.is_regular_file()) continue;
    ++files;
    const std::string text = slurp(e.path());
    for (const Secret& s : secrets) {
      if (text.find(s.value) == std::string::npos) continue;
      if (s.name == "access key" && e.path() == fs::path(forwardPage)) continue;
      ADD_FAILURE() << "the " << s.name << " is in " << e.path();
    }
  }
  EXPECT_GT(files, 4);
  // The key's one place is the browser's forwarding page, readable by this user only.
  if (fs::exists(forwardPage)) {
    EXPECT_EQ(fs::status(forwardPage).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
  }
  // The saved secrets are there, protected.
  const std::string accounts = slurp(path("appdata/Kalmirova/accounts.json"));
  EXPECT_NE(accounts.find("\"secret\""), std::string::npos) << accounts;
  EXPECT_EQ(slurp(path("launcher.out")), "");
  EXPECT_EQ(slurp(path("launcher.err")), "");
}

}  // namespace
}  // namespace klmr
