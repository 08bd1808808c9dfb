#include "app/games/manager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/clock.h"
#include "base/log.h"
#include "platform/files.h"
#include "platform/process.h"

namespace klmr::app {

const Error errNoFlashPlayer =
    Error::New("Không tìm thấy FlashPlayer.exe cạnh Kalmirova.exe, hãy giải nén lại toàn bộ file zip");

Game::Game(const std::string& dir) : flash_(platform::joinPath(dir, "FlashPlayer.exe")) {}

Game::~Game() {
  std::list<Worker> workers;
  {
    std::lock_guard lock(workersMu_);
    workers.swap(workers_);
  }
  // Joining an exit waiter whose game still runs would wait for that game forever. Only tests destroy
  // the game manager (the launcher's lives until the process ends); they stop their games first.
  const bool waiting = std::any_of(workers.begin(), workers.end(), [](const Worker& w) { return !*w.finished; });
  if (waiting && reg_.Count() != 0) {
    std::fputs("Game destroyed while games run\n", stderr);
    std::abort();
  }
  for (auto& w : workers) w.thread.join();
  std::thread last;
  {
    std::lock_guard lock(pmu_);
    stopPresenceLocked();
    last = std::move(pRunner_);
  }
  if (last.joinable()) last.join();  // each runner has joined the one before it
}

bool Game::FlashFound() const { return platform::fileExists(flash_); }

Error Game::Reserve(const std::string& id, const std::string& username) {
  if (!FlashFound()) return errNoFlashPlayer;
  return reg_.Reserve(id, username, unixNow());
}

void Game::Release(const std::string& id) {
  std::lock_guard lock(pmu_);
  reg_.Remove(id);
  syncPresenceLocked(id, false);
  forgetGame(id);
}

Error Game::Start(const std::string& id, const std::string& username, const std::string& address,
                  const std::string& title, bool discord) {
  if (Error e = Reserve(id, username)) return e;
  return Launch(id, address, title, discord);
}

void Game::addWorker(std::function<void()> work) {
  std::lock_guard lock(workersMu_);
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->finished->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  auto finished = std::make_shared<std::atomic<bool>>(false);
  workers_.push_back({std::thread([work = std::move(work), finished] {
                        work();
                        finished->store(true);
                      }),
                      finished});
}

Error Game::Launch(const std::string& id, const std::string& address, const std::string& title, bool discord) {
  auto started = platform::startProcess(flash_, address, platform::dirOf(flash_));
  if (!started.ok()) {
    log::error(log::Area::Game, log::Text(id), ": start failed: ", started.error());
    Release(id);
    return started.error();
  }
  std::shared_ptr<platform::Process> proc = std::move(*started);
  const std::int64_t pid = proc->pid();
  log::info(log::Area::Game, log::Text(id), ": started, pid ", pid);
  {
    std::lock_guard lock(pmu_);
    reg_.Attach(id, pid, [proc] { return proc->terminate(); });
    syncPresenceLocked("", discord);
  }
  // A process that has already ended has no start time left to record; its exit waiter follows.
  if (auto since = proc->startTime(); since.ok()) rememberGame(id, pid, *since, title);
  auto [done, raiseDone] = Context::withCancel(Context::background());
  if (retitle) addWorker([this, pid, title, d = done] { retitle(pid, title, d); });
  addWorker([this, id, proc, raise = raiseDone] {
    auto code = proc->wait();
    log::info(log::Area::Game, log::Text(id), ": ended, pid ", proc->pid(), ", exit ",
              code.ok() ? *code : -1);
    raise();
    reportExit(id, code.ok() ? *code : -1);
    Release(id);
  });
  return {};
}

void Game::reportExit(const std::string& id, int code) {
  if (!onExit) return;
  if (auto login = reg_.Token(id)) onExit(login->username, login->token, code);
}

// Cancels the runner without waiting for it: a runner closing a hung Discord pipe must not hold up a
// game start or stop, which need pmu_. The next runner and Wait() wait for it instead.
void Game::stopPresenceLocked() {
  if (!pActive_) return;
  pCancel_();
  pActive_ = false;
  pOwner_.clear();
  pCancel_ = Canceller();
}

void Game::runnerEnded() {
  {
    std::lock_guard lock(pmu_);
    --pLive_;
  }
  pEnded_.notify_all();
}

void Game::syncPresenceLocked(const std::string& id, bool start) {
  if (pActive_ && (id == pOwner_ || reg_.Count() == 0)) {
    stopPresenceLocked();
    start = true;
  }
  if (!start || pActive_ || !runPresence) return;
  const auto first = reg_.First();
  if (!first) return;
  auto [ctx, cancel] = Context::withCancel(Context::background());
  pActive_ = true;
  pOwner_ = first->id;
  pCancel_ = cancel;
  ++pLive_;
  // Never two runners at a time: this one starts when the one before has left Discord.
  pRunner_ = std::thread([this, before = std::move(pRunner_), run = runPresence, c = ctx, pid = first->pid]() mutable {
    if (before.joinable()) before.join();
    if (!c.done()) run(c, pid);
    runnerEnded();
  });
}

std::string Game::Describe() {
  std::string out;
  for (const Instance& i : reg_.List()) {
    out += "game " + i.id + " pid " + std::to_string(i.pid) + (i.starting ? " (starting)" : "") + "; ";
  }
  std::size_t running = 0;
  {
    std::lock_guard lock(workersMu_);
    for (const auto& w : workers_) running += w.finished->load() ? 0 : 1;
  }
  out += std::to_string(running) + " workers running; ";
  // Tried, not waited for: a hung start or stop may hold the lock.
  std::unique_lock lock(pmu_, std::try_to_lock);
  if (!lock.owns_lock()) return out + "presence: its lock is held";
  return out + "presence: " + (pActive_ ? "running for " + pOwner_ : std::string("off")) + ", " +
         std::to_string(pLive_) + " runners not ended";
}

void Game::Wait() {
  reg_.Wait();
  // A runner stopped by the last Release may still be leaving Discord.
  std::unique_lock lock(pmu_);
  pEnded_.wait(lock, [this] { return pActive_ || pLive_ == 0; });
}

void Game::keepRecords(const std::string& dataDir) {
  std::lock_guard lock(recMu_);
  recDir_ = dataDir;
}

void Game::rememberGame(const std::string& id, std::int64_t pid, std::int64_t processStart, const std::string& title) {
  std::lock_guard lock(recMu_);
  InstanceRecord r;
  r.id = id;
  r.pid = pid;
  r.processStart = processStart;
  r.exe = flash_;
  r.title = title;
  recs_[id] = std::move(r);
  saveRecordsLocked();
}

void Game::forgetGame(const std::string& id) {
  std::lock_guard lock(recMu_);
  if (recs_.erase(id) != 0) saveRecordsLocked();
}

void Game::RecordToken(const std::string& id, const std::string& token) {
  std::lock_guard lock(recMu_);
  if (reg_.SetToken(id, token)) saveRecordsLocked();
}

void Game::NoteCharacter(const std::string& id, std::int64_t charId, const std::string& charName,
                         std::int64_t lineId) {
  std::lock_guard lock(recMu_);
  const auto it = recs_.find(id);
  if (it == recs_.end() || charId <= 0) return;
  InstanceRecord& r = it->second;
  if (r.charId == charId && r.charName == charName && r.lineId == lineId) return;
  r.charId = charId;
  r.charName = charName;
  r.lineId = lineId;
  saveRecordsLocked();
}

// The file follows the registry: attached games in registry order, with their tokens.
void Game::saveRecordsLocked() {
  if (recDir_.empty()) return;
  std::vector<InstanceRecord> out;
  for (const Instance& inst : reg_.List()) {
    const auto it = recs_.find(inst.id);
    if (inst.starting || it == recs_.end() || it->second.pid != inst.pid) continue;
    InstanceRecord r = it->second;
    r.username = inst.username;
    r.startedAt = inst.startedAt;
    const auto login = reg_.Token(inst.id);
    r.token = login ? login->token : std::string();
    out.push_back(std::move(r));
  }
  // Best effort, like every background save: the games run on either way.
  (void)SaveInstanceRecords(recDir_, out);
}

std::vector<InstanceRecord> Game::TakeBack(bool discord) {
  std::string dir;
  {
    std::lock_guard lock(recMu_);
    dir = recDir_;
  }
  std::vector<InstanceRecord> taken;
  if (dir.empty()) return taken;
  for (LiveRecord& live : CheckRecords(LoadInstanceRecords(dir).records, flash_)) {
    const InstanceRecord& r = live.record;
    // Over the limit, or an id that runs already: left alone, neither stopped nor watched.
    if (reg_.Reserve(r.id, r.username, r.startedAt)) continue;
    if (!r.token.empty()) reg_.SetToken(r.id, r.token);
    std::shared_ptr<platform::Process> proc = std::move(live.process);
    {
      std::lock_guard lock(pmu_);
      reg_.Attach(r.id, r.pid, [proc] { return proc->terminate(); });
      syncPresenceLocked("", discord);
    }
    {
      std::lock_guard lock(recMu_);
      recs_[r.id] = r;
    }
    const std::string id = r.id;
    log::info(log::Area::Game, log::Text(id), ": taken back from an earlier launcher, pid ", r.pid);
    addWorker([this, id, proc] {
      auto code = proc->wait();
      log::info(log::Area::Game, log::Text(id), ": ended, pid ", proc->pid(), ", exit ",
                code.ok() ? *code : -1);
      reportExit(id, code.ok() ? *code : -1);
      Release(id);
    });
    taken.push_back(r);
  }
  std::lock_guard lock(recMu_);
  saveRecordsLocked();
  return taken;
}

}  // namespace klmr::app
