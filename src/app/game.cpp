#include "app/game.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "base/clock.h"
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
  auto started = platform::startProcess(flash_, address, dirOf(flash_));
  if (!started.ok()) {
    Release(id);
    return started.error();
  }
  std::shared_ptr<platform::Process> proc = std::move(*started);
  const std::int64_t pid = proc->pid();
  {
    std::lock_guard lock(pmu_);
    reg_.Attach(id, pid, [proc] { return proc->terminate(); });
    syncPresenceLocked("", discord);
  }
  auto [done, raiseDone] = Context::withCancel(Context::background());
  if (retitle) addWorker([this, pid, title, d = done] { retitle(pid, title, d); });
  addWorker([this, id, proc, raise = raiseDone] {
    auto code = proc->wait();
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

void Game::Wait() {
  reg_.Wait();
  // A runner stopped by the last Release may still be leaving Discord.
  std::unique_lock lock(pmu_);
  pEnded_.wait(lock, [this] { return pActive_ || pLive_ == 0; });
}

}  // namespace klmr::app
