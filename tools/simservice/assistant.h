// The simulated assistant of one character: a fixed catalogue of tasks, one run at a time, each run
// logging lines and counting statistics on a tick of the simulated clock until it ends.
//
// Thread-safety: none of its own; the service state's mutex guards every instance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace klmr::sim {

using Json = nlohmann::ordered_json;

struct TaskDef {
  std::string kind{};
  std::string name{};
  std::string desc{};
  int minVip = 0;
  int ticks = 1;  // steps of a whole run
  int tickSeconds = 10;
  std::string stat{};  // the statistic each step counts
  std::string step{};  // step text while running
  std::string line{};  // log text of each step
  int failAtTick = 0;  // the run ends in "error" at this step; 0: never
  std::string failText{};
  Json params = Json::array();
};

const std::vector<TaskDef>& taskCatalogue();

class Assistant {
 public:
  struct LogLine {
    std::int64_t t = 0;
    std::string text;
  };
  struct Run {
    std::int64_t id = 0;
    const TaskDef* task = nullptr;
    std::string state;  // "running", "done", "stopped", "error"
    std::int64_t startedAt = 0;
    std::int64_t endedAt = 0;
    int ticksDone = 0;
    std::string step;
    std::string error;
    std::string text;  // summary once ended
    Json params;
    std::map<std::string, std::int64_t> stats;
    std::deque<LogLine> logs;  // the newest kLogLimit lines
    std::int64_t dropped = 0;  // older lines no longer kept
  };

  static constexpr std::size_t kLogLimit = 200;
  static constexpr std::int64_t kHistorySeconds = 3 * 3600;

  // An empty text when started, else the refusal sentence.
  std::string start(const std::string& kind, const Json& params, int vip, std::int64_t now);
  // Ends a running run with `state` and `error`; false when none runs.
  bool stop(std::int64_t now, const std::string& state = "stopped", const std::string& error = {});
  // Steps every due tick up to `now` and forgets runs older than the history window.
  void advanceTo(std::int64_t now);
  // As after a service restart: no run, current or past, is known any more.
  void forget() { runs_.clear(); }
  // The id of the next run (history ids may be far beyond what a double holds exactly).
  void setNextId(std::int64_t id) { nextId_ = id; }

  bool running() const { return !runs_.empty() && runs_.back().state == "running"; }
  // The current or last run as the status object, or null when there was none.
  Json statusJSON() const;
  Json catalogueJSON(int vip) const;
  Json historyJSON(std::size_t limit = SIZE_MAX) const;   // ended runs, newest first
  std::optional<Json> runLogJSON(std::int64_t id) const;  // {"logs","dropped"} of one run

 private:
  void tick(Run& run, std::int64_t at);
  void finish(Run& run, std::int64_t at, const std::string& state, const std::string& error);
  static void addLog(Run& run, std::int64_t at, std::string text);
  static Json summaryJSON(const Run& run);

  std::deque<Run> runs_;  // oldest first; the last one is what the status shows
  std::int64_t nextId_ = 1;
  std::int64_t lastStartedAt_ = 0;
};

}  // namespace klmr::sim
