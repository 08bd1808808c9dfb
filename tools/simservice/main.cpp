// The simulated game service as a program of its own, for the demo:
//   simservice [--ports P1,P2,P3] [--seed-demo]
// prints the three origins, one a line, and serves until SIGINT or SIGTERM.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "simservice.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void onSignal(int) {
  gStop = 1;
}

bool parsePorts(const std::string& text, std::array<std::uint16_t, 3>& ports) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const std::size_t end = text.find(',', at);
    if ((end == std::string::npos) != (i + 1 == ports.size())) return false;
    const std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    const long port = std::strtol(part.c_str(), nullptr, 10);
    if (port > 65535) return false;
    ports[i] = static_cast<std::uint16_t>(port);
    at = end + 1;
  }
  return true;
}

void seedDemo(klmr::sim::SimService& sim) {
  sim.addAccount("demo", "demo123", {{1001, "Kalmi", 52}, {1002, "Miro", 17}}, 1);
  sim.setOnline(128);
  sim.setVersion("5f3e2a\n");
  sim.setLauncherJson(R"({"notice":"Máy chủ thử nghiệm của launcher","news":[)"
                      R"({"date":"2026-10-25","title":"Chào mừng đến máy chủ thử nghiệm",)"
                      R"("titleEn":"Welcome to the test server","url":"https://example.com/news"}]})");
  sim.setPresenceJson(R"({"state":"Máy chủ thử nghiệm"})");
}

}  // namespace

int main(int argc, char** argv) {
  klmr::sim::SimOptions options;
  options.realTime = true;
  bool demo = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--seed-demo") {
      demo = true;
    } else if (arg == "--ports" && i + 1 < argc && parsePorts(argv[i + 1], options.ports)) {
      ++i;
    } else {
      std::fprintf(stderr, "usage: simservice [--ports P1,P2,P3] [--seed-demo]\n");
      return 2;
    }
  }

  auto started = klmr::sim::SimService::start(options);
  if (!started.ok()) {
    std::fprintf(stderr, "simservice: %s\n", started.error().message().c_str());
    return 1;
  }
  auto& sim = **started;
  if (demo) seedDemo(sim);

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  for (int i = 0; i < klmr::sim::SimService::kOrigins; ++i) std::printf("%s\n", sim.origin(i).c_str());
  std::fflush(stdout);
  while (gStop == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  sim.stop();
  return 0;
}
