// The clicker: keeps every game instance's click sequence, edits it, and runs it. One worker thread
// per running sequence clicks its points into the game window in order, waiting each point's own time
// after its click, for the chosen number of passes or until stopped. It also adds points (picked by
// the player, or under the mouse on F7) and starts or stops a sequence on F8.
//
// Thread-safety: any thread. `mu_` guards the sequences, the jobs, the last counts and the pick in
// progress; it is never held while clicking, waiting, picking or looking up windows, and never
// together with the application lock. It is taken before the instance registry's lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/click/window_input.h"
#include "base/context.h"
#include "core/autoclick.h"
#include "core/instances.h"
#include "core/json.h"

namespace klmr::app {

extern const Error errClickGameNotOpen;  // "Game của tài khoản này chưa mở (hoặc chưa mở xong)"
extern const Error errClickNoSteps;      // "Chưa có điểm click: …"
extern const Error errClickNoWindow;     // "Không tìm thấy cửa sổ game"
extern const Error errClickFull;         // "Chuỗi đã đủ 30 điểm, hãy xoá bớt"
extern const Error errClickPickBusy;     // "Đang chờ chọn điểm cho game khác"
extern const Error errClickNoStep;       // "Không có điểm này"
// The saved sequences could not be read (yet): the change was not made, so that a save never replaces
// sequences the launcher has not seen.
extern const Error errClickUnread;
// The change is in use but could not be written to disk.
extern const Error errClickNotSaved;

// One instance's clicker state for the state reply.
struct ClickView {
  bool running = false;
  bool picking = false;
  std::vector<ClickStep> steps;
  std::int64_t loops = 0;
  std::int64_t step = -1;
  std::int64_t loop = 0;
  std::int64_t clicks = 0;
};
Json toJSON(const ClickView& v);

class Clicker {
 public:
  using ListFn = std::function<std::vector<Instance>()>;
  // Waits `d` or until `ctx` ends; false when it ended first.
  using SleepFn = std::function<bool(const Context& ctx, std::chrono::milliseconds d)>;

  static constexpr std::chrono::milliseconds kHotkeyPoll{50};
  static constexpr std::chrono::seconds kPickLimit{15};

  // Loads "autoclick.json" from `dir`. Without `sleep`, the system clock's.
  Clicker(std::string dir, std::shared_ptr<ClickWin> win, ListFn list, SleepFn sleep = {});
  // Stops every run and waits for its worker.
  ~Clicker();
  Clicker(const Clicker&) = delete;
  Clicker& operator=(const Clicker&) = delete;

  Result<ClickSpot> SetWait(const std::string& id, std::int64_t index, std::int64_t waitMs);
  Result<ClickSpot> RemoveStep(const std::string& id, std::int64_t index);
  Result<ClickSpot> MoveStep(const std::string& id, std::int64_t index, std::int64_t delta);
  Result<ClickSpot> SetLoops(const std::string& id, std::int64_t loops);
  // Stops the run, then removes every point; the loop setting stays.
  Error Clear(const std::string& id);

  Error Start(const std::string& id);
  void Stop(const std::string& id);

  // Waits (at most `pickLimit`) for the player to click a point in the game window and appends it.
  Result<ClickSpot> AddPick(const Context& ctx, const std::string& id);
  // F7: appends the point under the mouse to the sequence of the game with this process.
  void AddAtCursor(std::int64_t pid);
  // F8: stops the game's run, or starts it (first taking the point under the mouse when it has none).
  void Toggle(std::int64_t pid);
  // Polls F7 and F8 every 50 ms until `ctx` ends.
  void WatchHotkey(const Context& ctx);

  // Keyed by instance id, one per listed instance (starting and guest ones included).
  std::map<std::string, ClickView> Views();
  // The stored (normalised) sequence, or an empty one.
  ClickSpot spot(const std::string& id);

  bool inputAvailable() const { return win_->available(); }

  std::chrono::milliseconds pickLimit = kPickLimit;  // set before use; tests shorten it

 private:
  struct Job {
    std::int64_t pid = 0;
    Context ctx = Context::background();
    Canceller cancel;
    std::atomic<std::int64_t> clicks{0};
    std::atomic<std::int64_t> step{0};
    std::atomic<std::int64_t> loop{0};
  };
  using Change = std::function<Error(ClickSpot&)>;

  std::string idOf(std::int64_t pid) const;
  std::int64_t pidOf(const std::string& id) const;
  Result<ClickSpot> edit(const std::string& id, const Change& change);
  Result<ClickSpot> editLocked(const std::string& id, const Change& change);
  // Reads the file again while it could not be read so far.
  void rereadLocked();
  Error saveLocked();
  void stopLocked(const std::string& id);
  void finish(const std::string& id, const std::shared_ptr<Job>& job);
  void run(const std::string& id, const std::shared_ptr<Job>& job);

  const std::string dir_;
  const std::shared_ptr<ClickWin> win_;
  const ListFn list_;
  const SleepFn sleep_;

  std::mutex mu_;
  ClickSpots prefs_;                                   // mu_
  ClickFile file_ = ClickFile::Fine;                   // mu_: what the last read found on disk
  Error unread_;                                       // mu_: why the file could not be read
  std::map<std::string, std::shared_ptr<Job>> jobs_;   // mu_
  std::map<std::string, std::int64_t> last_;           // mu_
  std::string picking_;                                // mu_

  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::mutex workersMu_;
  std::list<Worker> workers_;  // workersMu_: finished ones are joined as new ones start
  bool closing_ = false;       // workersMu_
};

}  // namespace klmr::app
