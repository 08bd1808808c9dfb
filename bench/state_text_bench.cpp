// The cost of one state reply as text, without the network: 50 saved accounts, as the page polls it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "app/api.h"
#include "app/app.h"
#include "core/json.h"
#include "core/settings.h"
#include "platform/files.h"

namespace {

std::unique_ptr<klmr::app::App> appWith50Accounts(const std::filesystem::path& dir) {
  auto app = klmr::app::newApp("bench", dir.string());
  klmr::Json accounts = klmr::Json::array();
  for (int i = 0; i < 50; ++i) {
    accounts.push_back({{"username", "nguoichoi" + std::to_string(i)},
                        {"kind", i % 4 ? "owned" : "shared"},
                        {"title", "Nhân vật số " + std::to_string(i)},
                        {"secret", "c2VjcmV0"},
                        {"addedAt", 1760000000 + i},
                        {"lastUsed", i == 3 ? 1765000000 : 0}});
  }
  if (klmr::writeJSONAtomic(klmr::platform::joinPath(app->dataDir, "accounts.json"), {{"accounts", accounts}})) {
    return nullptr;
  }
  return app;
}

void stateText(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("klmr-bench-" + std::to_string(std::random_device{}()));
  auto app = appWith50Accounts(dir);
  if (!app) {
    state.SkipWithError("cannot write the accounts file");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = klmr::app::stateReplyText(*app);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  app.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(stateText);

}  // namespace

BENCHMARK_MAIN();
