#include "assistant.h"

#include <algorithm>

namespace klmr::sim {

namespace {

Json option(const std::string& value, const std::string& label, const std::string& group = {}) {
  Json o = {{"value", value}, {"label", label}};
  if (!group.empty()) o["group"] = group;
  return o;
}

std::vector<TaskDef> makeCatalogue() {
  std::vector<TaskDef> tasks;
  auto add = [&tasks](TaskDef t) { tasks.push_back(std::move(t)); };
  add({.kind = "quests",
       .name = "Nhiệm vụ chính tuyến",
       .desc = "Nhận và trả nhiệm vụ chính tuyến theo cấp.",
       .ticks = 12,
       .tickSeconds = 10,
       .stat = "quests",
       .step = "Đang làm nhiệm vụ",
       .line = "Đã trả một nhiệm vụ",
       .params = Json::array({{{"key", "skipStory"},
                               {"label", "Bỏ qua hội thoại"},
                               {"type", "bool"},
                               {"default", "1"},
                               {"options", Json::array()}}})});
  add({.kind = "chores",
       .name = "Việc vặt hằng ngày",
       .desc = "Điểm danh, nhận quà online và dọn túi đồ.",
       .ticks = 6,
       .tickSeconds = 15,
       .stat = "done",
       .step = "Đang làm việc vặt",
       .line = "Xong một việc vặt"});
  add({.kind = "boss_line",
       .name = "Săn boss theo line",
       .desc = "Đi vòng các line để hạ boss vừa xuất hiện.",
       .minVip = 1,
       .ticks = 9,
       .tickSeconds = 20,
       .stat = "kills",
       .step = "Đang tìm boss",
       .line = "Đã hạ một boss",
       .params = Json::array({{{"key", "line"},
                               {"label", "Line"},
                               {"type", "select"},
                               {"default", "1"},
                               {"options", Json::array({option("1", "Line 1"), option("2", "Line 2")})}}})});
  add({.kind = "treasure",
       .name = "Đào kho báu",
       .desc = "Dùng bản đồ kho báu trong túi cho tới khi hết.",
       .ticks = 8,
       .tickSeconds = 15,
       .stat = "digs",
       .step = "Đang đào kho báu",
       .line = "Đã đào một lần",
       .failAtTick = 3,
       .failText = "Hết bản đồ kho báu"});
  add({.kind = "sweep",
       .name = "Quét phụ bản",
       .desc = "Quét nhanh các phụ bản đã qua.",
       .ticks = 6,
       .tickSeconds = 10,
       .stat = "sweeps",
       .step = "Đang quét phụ bản",
       .line = "Đã quét một phụ bản",
       .params = Json::array(
           {{{"key", "maps"},
             {"label", "Phụ bản"},
             {"type", "select"},
             {"default", "all"},
             {"multi", true},
             {"options", Json::array({option("cave", "Hang Dơi"), option("tower", "Tháp Cổ")})}}})});
  add({.kind = "nine_boss",
       .name = "Cửu boss",
       .desc = "Khiêu chiến chín boss của phụ bản Cửu Trùng.",
       .minVip = 5,
       .ticks = 9,
       .tickSeconds = 30,
       .stat = "kills",
       .step = "Đang đánh Cửu boss",
       .line = "Đã hạ một boss"});
  add({.kind = "fishing",
       .name = "Câu cá",
       .desc = "Câu cá ở bến sông gần nhất.",
       .ticks = 10,
       .tickSeconds = 15,
       .stat = "caught",
       .step = "Đang câu cá",
       .line = "Câu được một con cá"});
  add({.kind = "catch_pet",
       .name = "Bắt pet",
       .desc = "Đi bắt các pet đã chọn.",
       .minVip = 1,
       .ticks = 6,
       .tickSeconds = 20,
       .stat = "caught",
       .step = "Đang tìm pet",
       .line = "Đã bắt một pet",
       .params = Json::array({{{"key", "pets"},
                               {"label", "Pet"},
                               {"type", "select"},
                               {"default", ""},
                               {"multi", true},
                               {"options", Json::array({option("fox", "Hồ Ly", "Rừng Sương"),
                                                        option("owl", "Cú Mèo", "Rừng Sương"),
                                                        option("crab", "Cua Đá", "Bờ Biển")})}}})});
  return tasks;
}

}  // namespace

const std::vector<TaskDef>& taskCatalogue() {
  static const std::vector<TaskDef> tasks = makeCatalogue();
  return tasks;
}

std::string Assistant::start(const std::string& kind, const Json& params, int vip, std::int64_t now) {
  const auto& tasks = taskCatalogue();
  const auto it = std::find_if(tasks.begin(), tasks.end(), [&](const TaskDef& t) { return t.kind == kind; });
  if (it == tasks.end()) return "Trợ thủ không tồn tại";
  if (vip < it->minVip) return "Cần VIP " + std::to_string(it->minVip) + " trở lên";
  if (running()) return "Nhân vật đang chạy một trợ thủ khác";
  Run run;
  run.id = nextId_++;
  run.task = &*it;
  run.state = "running";
  // The start time names a run, so two runs never share one.
  run.startedAt = std::max(now, lastStartedAt_ + 1);
  lastStartedAt_ = run.startedAt;
  run.step = it->step;
  run.params = params.is_object() ? params : Json::object();
  addLog(run, run.startedAt, "Bắt đầu: " + it->name);
  runs_.push_back(std::move(run));
  return {};
}

bool Assistant::stop(std::int64_t now, const std::string& state, const std::string& error) {
  if (!running()) return false;
  finish(runs_.back(), now, state, error);
  return true;
}

void Assistant::advanceTo(std::int64_t now) {
  if (running()) {
    Run& run = runs_.back();
    for (;;) {
      const std::int64_t due = run.startedAt + std::int64_t{run.ticksDone + 1} * run.task->tickSeconds;
      if (due > now || run.state != "running") break;
      tick(run, due);
    }
  }
  // Ended runs leave the history after three hours; the last one stays for the status.
  while (runs_.size() > 1 && runs_.front().endedAt + kHistorySeconds < now) runs_.pop_front();
}

void Assistant::tick(Run& run, std::int64_t at) {
  const TaskDef& task = *run.task;
  ++run.ticksDone;
  if (task.failAtTick > 0 && run.ticksDone >= task.failAtTick) {
    finish(run, at, "error", task.failText);
    return;
  }
  ++run.stats[task.stat];
  run.step = task.step + " (" + std::to_string(run.ticksDone) + "/" + std::to_string(task.ticks) + ")";
  addLog(run, at, task.line);
  if (run.ticksDone >= task.ticks) finish(run, at, "done", {});
}

void Assistant::finish(Run& run, std::int64_t at, const std::string& state, const std::string& error) {
  run.state = state;
  run.endedAt = at;
  run.error = error;
  std::string text = state == "done" ? "Đã xong" : state == "error" ? "Dừng do lỗi: " + error : "Đã dừng";
  text += " sau " + std::to_string(run.ticksDone) + " bước";
  run.text = text;
  addLog(run, at, text);
}

void Assistant::addLog(Run& run, std::int64_t at, std::string text) {
  run.logs.push_back({at, std::move(text)});
  if (run.logs.size() > kLogLimit) {
    run.logs.pop_front();
    ++run.dropped;
  }
}

Json Assistant::summaryJSON(const Run& run) {
  return {{"id", run.id},       {"kind", run.task->kind},     {"name", run.task->name},
          {"state", run.state}, {"startedAt", run.startedAt}, {"endedAt", run.endedAt},
          {"text", run.text},   {"stats", run.stats},         {"lines", run.logs.size() + run.dropped}};
}

Json Assistant::statusJSON() const {
  if (runs_.empty()) return nullptr;
  const Run& run = runs_.back();
  Json logs = Json::array();
  // The newest lines are enough for the panel; whole logs come from history.
  const std::size_t from = run.logs.size() > 30 ? run.logs.size() - 30 : 0;
  for (std::size_t i = from; i < run.logs.size(); ++i)
    logs.push_back({{"t", run.logs[i].t}, {"text", run.logs[i].text}});
  return {{"kind", run.task->kind},
          {"name", run.task->name},
          {"state", run.state},
          {"step", run.step},
          {"startedAt", run.startedAt},
          {"progress", {{"done", run.ticksDone}, {"total", run.task->ticks}}},
          {"params", run.params},
          {"stats", run.stats},
          {"logs", std::move(logs)},
          {"error", run.error},
          {"history", historyJSON(5)},
          {"historyTotal",
           std::count_if(runs_.begin(), runs_.end(), [](const Run& r) { return r.state != "running"; })}};
}

Json Assistant::catalogueJSON(int vip) const {
  Json entries = Json::array();
  for (const TaskDef& t : taskCatalogue()) {
    entries.push_back({{"id", t.kind},
                       {"name", t.name},
                       {"desc", t.desc},
                       {"minVip", t.minVip},
                       {"allowed", vip >= t.minVip},
                       {"params", t.params}});
  }
  return entries;
}

Json Assistant::historyJSON(std::size_t limit) const {
  Json out = Json::array();
  for (auto it = runs_.rbegin(); it != runs_.rend() && out.size() < limit; ++it) {
    if (it->state != "running") out.push_back(summaryJSON(*it));
  }
  return out;
}

std::optional<Json> Assistant::runLogJSON(std::int64_t id) const {
  for (const Run& run : runs_) {
    if (run.id != id) continue;
    Json logs = Json::array();
    for (const LogLine& l : run.logs) logs.push_back({{"t", l.t}, {"text", l.text}});
    return Json{{"id", id}, {"logs", std::move(logs)}, {"dropped", run.dropped}};
  }
  return std::nullopt;
}

}  // namespace klmr::sim
