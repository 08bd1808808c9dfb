// The launcher program pointed at a simulated game service, for tests that run the real binary:
//   KLMR_TEST_ORIGINS      the three service origins, separated by commas
//   KLMR_TEST_TRUST        the certificate (PEM file) of the test's HTTPS download host
//   KLMR_TEST_DOWNLOAD_MS  the download's deadline, shortened
//   KLMR_TEST_PIDS         a file to which each start appends its process id
//   KLMR_TEST_UPDATE_KEY   the publisher's key of signed updates, as the build setting names it
// Built twice: as this version of the launcher and as a newer one (KLMR_TEST_VERSION).
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/shell/startup.h"
#include "platform/env.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  using namespace klmr;
  app::ServiceSetup setup;
#ifdef KLMR_TEST_VERSION
  setup.version = KLMR_TEST_VERSION;
#endif
  if (const char* origins = std::getenv("KLMR_TEST_ORIGINS")) {
    std::vector<std::string> list;
    std::string rest = origins;
    for (std::size_t comma; (comma = rest.find(',')) != std::string::npos; rest.erase(0, comma + 1)) {
      list.push_back(rest.substr(0, comma));
    }
    list.push_back(rest);
    setup.hosts = NewHosts(list);
    setup.backoff = {Duration(5), Duration(10)};
  }
  platform::HttpClientOptions options;
  if (const char* trust = std::getenv("KLMR_TEST_TRUST")) options.extraTrustFile = trust;
  setup.client = platform::newHttpClient(std::chrono::seconds(30), options);
  if (const char* ms = std::getenv("KLMR_TEST_DOWNLOAD_MS")) setup.updateLimits.deadline = std::chrono::milliseconds(std::atoll(ms));
  if (const char* key = std::getenv("KLMR_TEST_UPDATE_KEY")) setup.updateKey = key;
  if (const char* pids = std::getenv("KLMR_TEST_PIDS")) std::ofstream(pids, std::ios::app) << ::getpid() << "\n";
  platform::exitNow(app::run(platform::commandLineArgs(argc, argv), std::move(setup)));
}
