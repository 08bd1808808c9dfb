// Load on GET /api/state over keep-alive loopback connections: prints requests per second and the
// p50/p99 latency. The state carries 50 accounts' worth of per-account data.
//
//   state_bench [connections=4] [seconds=3] [log]
// With "log", the log file is on and another thread writes 20,000 lines a second to it meanwhile.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/ui_server.h"
#include "base/log.h"
#include "platform/log_file.h"
#include "test_http.h"

using Clock = std::chrono::steady_clock;

int benchStateWhileStatusHangs();  // state_hang.cpp

namespace {

void fillState(klmr::app::App& app) {
  std::lock_guard lock(app.mu);
  for (int i = 0; i < 50; ++i) {
    const std::string id = "owned:player" + std::to_string(i);
    app.autoRun[id] = "Săn boss thế giới";
    app.autoChar[id] = "Nhân vật " + std::to_string(i);
    app.autoStep[id] = "Đang di chuyển tới bản đồ " + std::to_string(i);
  }
  app.online = 1234;
  app.onlineOK = true;
}

}  // namespace

int main(int argc, char** argv) {
  const int connections = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
  const int seconds = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 60) : 3;
  const bool busyLog = argc > 3 && std::string(argv[3]) == "log";

  const auto dir = std::filesystem::temp_directory_path() / ("klmr-bench-" + std::to_string(std::random_device{}()));
  auto app = klmr::app::newApp("bench", dir.string());
  fillState(*app);
  std::atomic<bool> logging{busyLog};
  std::thread logger;
  if (busyLog) {
    klmr::log::install(std::make_shared<klmr::platform::LogFile>(dir.string()));
    logger = std::thread([&logging] {
      for (std::int64_t n = 0; logging; ++n) {
        klmr::log::warn(klmr::log::Area::Service, "https://a.example/account/api/auto failed: status ", 503,
                        " #", n);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }
  auto server = klmr::app::startServer(*app);
  if (!server.ok()) {
    std::fprintf(stderr, "server: %s\n", server.error().message().c_str());
    return 1;
  }
  const std::string addr = (*server)->addr();
  const klmr::test::HeaderList headers = {{"X-Launcher-Key", (*server)->key()}};

  std::atomic<bool> failed{false};
  std::vector<std::vector<double>> latencies(connections);
  std::vector<std::thread> clients;
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  std::size_t replyBytes = 0;
  for (int c = 0; c < connections; ++c) {
    clients.emplace_back([&, c] {
      klmr::test::HttpConnection conn(addr);
      while (Clock::now() < until && !failed) {
        const auto start = Clock::now();
        const auto reply = conn.request("GET", "/api/state", headers);
        if (reply.status != 200) {
          failed = true;
          return;
        }
        latencies[c].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (c == 0) replyBytes = reply.body.size();
      }
    });
  }
  for (auto& t : clients) t.join();
  logging = false;
  if (logger.joinable()) logger.join();
  klmr::log::install(nullptr);
  (*server)->stop();
  std::filesystem::remove_all(dir);
  if (failed) {
    std::fprintf(stderr, "a request failed\n");
    return 1;
  }

  std::vector<double> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  const auto pct = [&](double p) { return all[std::min(all.size() - 1, static_cast<std::size_t>(p * all.size()))]; };
  std::printf("GET /api/state, %d keep-alive connections, %d s, reply %zu bytes%s\n", connections, seconds,
              replyBytes, busyLog ? ", log busy" : "");
  std::printf("requests: %zu  rps: %.0f  p50: %.1f us  p99: %.1f us\n", all.size(),
              static_cast<double>(all.size()) / seconds, pct(0.50), pct(0.99));
  return benchStateWhileStatusHangs();
}
