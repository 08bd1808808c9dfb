// Re-login tracking: one record per watched account and the rules that decide, from what the watch
// observes, when a dropped character's game is reopened, when the attempts back off or give up, and
// which assistant tasks restart afterwards. Plain data and rules: the time comes in as an argument,
// nothing here reads a clock or does input or output.
//
// Thread-safety: none of its own; the application lock guards every track.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/accountapi.h"
#include "core/autoqueue.h"
#include "core/reloginprefs.h"

namespace klmr {

using ReloginClock = std::chrono::steady_clock;
using ReloginTime = ReloginClock::time_point;
// An unset time point is earlier than every real one.
using ReloginWhen = std::optional<ReloginTime>;

inline constexpr auto kReloginLoginWait = std::chrono::seconds(150);  // a reopened game brings its character in
inline constexpr auto kReloginGrace = std::chrono::seconds(40);       // first notice -> first reopen
inline constexpr auto kReloginHour = std::chrono::seconds(3600);
inline constexpr auto kReloginResumeDelay = std::chrono::seconds(20);
inline constexpr std::int64_t kReloginMaxTries = 8;     // per disconnect
inline constexpr std::size_t kReloginMaxPerHour = 10;  // reopen attempts within any hour

// Notes shown to the player.
extern const char* const kReloginNoteLost;        // "Mất kết nối, sắp tự đăng nhập lại"
extern const char* const kReloginNoteRetry;       // "Chưa vào lại được, sẽ thử lại"
extern const char* const kReloginNoteOpening;     // "Đang mở lại game và tự đăng nhập"
extern const char* const kReloginNoteDone;        // "Đã tự đăng nhập lại"
extern const char* const kReloginNoteNoChar;      // connected, but no character chosen after a reopen
extern const char* const kReloginNoteTooMany;     // 8 attempts for one disconnect
extern const char* const kReloginNoteUnknown;     // no character known to re-enter
extern const char* const kReloginNoteHourly;      // 10 attempts within an hour

// The pause after a failed attempt, by the number of attempts made so far.
std::chrono::seconds reloginPause(std::int64_t tries);

// What the page sees of a track.
struct ReloginView {
  bool On = false;
  std::string Phase;
  std::string Note;
  std::int64_t Tries = 0;
  std::int64_t CharID = 0;
  std::string CharName;
  std::int64_t LineID = 0;

  bool operator==(const ReloginView&) const = default;
};

Json toJSON(const ReloginView& v);

// The character and line to reopen; `reopen` false: nothing to do now.
struct ReloginReopen {
  std::int64_t CharID = 0;
  std::int64_t LineID = 0;
  bool Reopen = false;

  bool operator==(const ReloginReopen&) const = default;
};

struct ReloginTrack {
  bool Seen = false;  // a character of the account was in game since the track was made
  std::int64_t CharID = 0;
  std::string CharName;
  std::int64_t LineID = 0;
  ReloginWhen LostAt;    // first notice of the current disconnect
  ReloginWhen OpenedAt;  // last reopen for this disconnect
  ReloginWhen NextTry;   // earliest next reopen
  std::int64_t Tries = 0;  // reopen attempts since the character was last in game
  std::string Phase;       // "", "lost", "opening" or "failed"
  std::string Note;
  std::vector<QueueItem> Running;  // tasks pending or running while in game (kind, name, parameters)
  std::vector<QueueItem> Resume;   // tasks to restart after a successful re-login
  ReloginWhen ResumeAt;
  std::vector<ReloginTime> Opens;  // every reopen attempt, oldest first; spans disconnects

  // The character is in game; `session` is its last online session, or an empty one.
  void InGame(ReloginTime now, const ReloginSetting& setting, const GameSession& session);
  // The character is not in game; `session` is a fresh session that is not online, or an empty one.
  // When the result asks for a reopen, the caller reopens and then calls Opened or OpenFailed.
  ReloginReopen Lost(ReloginTime now, const ReloginSetting& setting, const GameSession& session);
  void Opened(ReloginTime now);
  void OpenFailed(ReloginTime now, const std::string& reason);
  // The tasks due to restart; dropped instead when an assistant is `active` already.
  std::vector<QueueItem> TakeResume(ReloginTime now, bool active);
  // Remembers what runs, unless a disconnect or a resume is in progress.
  void SetRunning(std::vector<QueueItem> items);
  ReloginView View(bool on) const;

  bool pending() const;
  void stop(const std::string& note);

 private:
  void reset();
};

}  // namespace klmr
