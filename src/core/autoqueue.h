// The per-account assistant queue: tasks run one after another on the service, advanced by the status
// the watch observes and by the results of start calls. Plain data and rules, no I/O and no clock.
//
// Thread-safety: none of its own; the application lock guards every queue.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "core/json.h"

namespace klmr {

struct QueueItem {
  std::string Kind{};
  std::string Name{};
  std::map<std::string, std::string> Params{};  // sent with the start call, never shown
  std::string State{};  // "pending", "running", "done", "skipped", "error", "cancelled", "stopped"
  std::string Note{};
  std::int64_t StartedAt = 0;  // the service's start time of the run carrying out this item
};

// The assistant status of one account as one read saw it.
struct AutoStatus {
  bool Failed = false;     // the read gave no usable answer
  bool NotInGame = false;  // the service said the character is not in the game
  bool HasStatus = false;  // the fields below (except Char) are valid only then
  std::string Kind{};
  std::string Name{};
  std::string State{};
  std::int64_t StartedAt = 0;
  std::string Error{};
  std::string Char{};
  std::string Step{};
};

inline constexpr std::size_t kMaxQueueItems = 30;

// Queue-level notes the model writes itself.
extern const char* const kQueueFinished;      // "Đã chạy xong hàng đợi"
extern const char* const kWaitOtherAssistant;  // "Chờ trợ thủ đang chạy dừng"
extern const char* const kRetryStart;          // "Không bật được, sẽ thử lại"
extern const char* const kOtherAssistantRuns;  // "Nhân vật đang chạy một trợ thủ khác" (service text)
extern const char* const kCharNotInGame;       // "Nhân vật chưa vào game" (service text)

class AutoQueue {
 public:
  std::vector<QueueItem> Items;
  int Current = 0;
  bool Active = false;
  bool Waiting = false;
  std::string Note;

  // The item at Current, or null when Current is outside the list.
  QueueItem* current();
  const QueueItem* current() const;
  void advance();
  void Cancel(const std::string& note);
  bool CurrentRunning() const;
  // A copy of the current item when the queue is active and that item waits to be started.
  std::optional<QueueItem> NeedStart() const;
  void Started(const std::string& kind, std::int64_t startedAt);
  void Observe(const AutoStatus& status);
  // True when the queue moved on to an item that should be started at once.
  bool StartFailed(const Error& err);
  // True when the current item runs and the caller must stop it on the service.
  bool RequestSkip();
  // The unfinished items from Current on, as fresh items (kind, name and parameters only).
  std::vector<QueueItem> Remaining() const;
  // A copy without the hidden skip request and failure count.
  AutoQueue Snapshot() const;

  bool skipRequested() const { return skip_; }
  int failures() const { return failures_; }

 private:
  bool skip_ = false;
  int failures_ = 0;
};

// Validates and builds an active queue; the error texts are the player's.
Result<AutoQueue> NewAutoQueue(const std::vector<QueueItem>& items);

Json toJSON(const QueueItem& item);
Json toJSON(const AutoQueue& queue);

}  // namespace klmr
