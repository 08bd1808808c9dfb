// The simulated game service as a program of its own, for the demo and the page tests:
//   simservice [--ports P1,P2,P3] [--seed-demo] [--downloads DIR]
// prints the three origins, one a line, and serves until SIGINT or SIGTERM.
// --downloads: also an HTTPS download host for launcher updates on a port the system picks, its origin
// printed as a fourth line. Its certificate and key are DIR/cert.pem and DIR/key.pem, made at the start
// when DIR has none (the certificate is its own authority: a test adds it to the trusted roots). Files
// are put on it with the control request "/_sim/download" {path, file}: the bytes of the local `file`
// served at `path` (without `file`: nothing there any more); the reply has their "url".
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "core/json.h"
#include "download.h"
#include "simservice.h"
#include "test_tls.h"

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

std::optional<std::string> slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  return static_cast<bool>(out << bytes);
}

// The download host with the certificate of `dir`, made there first when it has none.
klmr::Result<std::unique_ptr<klmr::sim::DownloadServer>> startDownloads(const std::filesystem::path& dir) {
  auto cert = slurp(dir / "cert.pem");
  auto key = slurp(dir / "key.pem");
  if (!cert || !key) {
    const klmr::test::TestCert made = klmr::test::makeTestCert();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!writeFile(dir / "key.pem", made.keyPem) || !writeFile(dir / "cert.pem", made.certPem)) {
      return klmr::Error::New("cannot write the certificate to " + dir.string());
    }
    cert = made.certPem;
    key = made.keyPem;
  }
  return klmr::sim::DownloadServer::start(*cert, *key);
}

// "/_sim/download" {path, file?}.
klmr::sim::ControlReply putDownload(klmr::sim::DownloadServer& host, const std::string& body) {
  using klmr::Json;
  const Json in = Json::parse(body, nullptr, false);
  const auto text = [&](const char* name) {
    const auto at = in.is_object() ? in.find(name) : in.end();
    return at != in.end() && at->is_string() ? at->get<std::string>() : std::string();
  };
  const std::string path = text("path");
  const std::string file = text("file");
  if (path.empty() || path[0] != '/') return {400, Json{{"ok", false}, {"error", "path missing"}}.dump()};
  std::shared_ptr<const std::string> bytes;
  if (!file.empty()) {
    auto read = slurp(file);
    if (!read) return {400, Json{{"ok", false}, {"error", "cannot read " + file}}.dump()};
    bytes = std::make_shared<const std::string>(std::move(*read));
  }
  host.setFile(path, std::move(bytes));
  return {200, Json{{"ok", true}, {"url", host.origin() + path}}.dump()};
}

}  // namespace

int main(int argc, char** argv) {
  klmr::sim::SimOptions options;
  options.realTime = true;
  bool demo = false;
  std::string downloads;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--seed-demo") {
      demo = true;
    } else if (arg == "--ports" && i + 1 < argc && parsePorts(argv[i + 1], options.ports)) {
      ++i;
    } else if (arg == "--downloads" && i + 1 < argc && argv[i + 1][0] != '\0') {
      downloads = argv[++i];
    } else {
      std::fprintf(stderr, "usage: simservice [--ports P1,P2,P3] [--seed-demo] [--downloads DIR]\n");
      return 2;
    }
  }

  std::unique_ptr<klmr::sim::DownloadServer> host;
  if (!downloads.empty()) {
    auto made = startDownloads(downloads);
    if (!made.ok()) {
      std::fprintf(stderr, "simservice: %s\n", made.error().message().c_str());
      return 1;
    }
    host = std::move(*made);
    options.control = [h = host.get()](const std::string& path,
                                       const std::string& body) -> std::optional<klmr::sim::ControlReply> {
      if (path != "/_sim/download") return std::nullopt;
      return putDownload(*h, body);
    };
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
  if (host) std::printf("%s\n", host->origin().c_str());
  std::fflush(stdout);
  while (gStop == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  sim.stop();
  if (host) host->stop();
  return 0;
}
