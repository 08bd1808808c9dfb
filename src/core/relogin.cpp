#include "core/relogin.h"

#include <algorithm>

namespace klmr {

const char* const kReloginNoteLost = "Mất kết nối, sắp tự đăng nhập lại";
const char* const kReloginNoteRetry = "Chưa vào lại được, sẽ thử lại";
const char* const kReloginNoteOpening = "Đang mở lại game và tự đăng nhập";
const char* const kReloginNoteDone = "Đã tự đăng nhập lại";
const char* const kReloginNoteNoChar = "Đã kết nối lại nhưng chưa vào nhân vật, bạn hãy chọn nhân vật trong game";
const char* const kReloginNoteTooMany = "Đã thử nhiều lần mà chưa vào lại được, bạn hãy tự mở lại game";
const char* const kReloginNoteUnknown = "Chưa biết nhân vật để vào lại, hãy chọn nhân vật ở mục Tự đăng nhập lại";
const char* const kReloginNoteHourly = "Đã tự mở lại game quá nhiều lần trong một giờ, tạm dừng tự đăng nhập lại";

namespace {

// `now` lies before `when`; never before an unset time.
bool before(ReloginTime now, const ReloginWhen& when) { return when && now < *when; }

}  // namespace

std::chrono::seconds reloginPause(std::int64_t tries) {
  if (tries <= 1) return std::chrono::seconds(60);
  if (tries == 2) return std::chrono::seconds(120);
  return std::chrono::seconds(300);
}

Json toJSON(const ReloginView& v) {
  return Json{{"on", v.On},         {"phase", v.Phase},       {"note", v.Note},    {"tries", v.Tries},
              {"charId", v.CharID}, {"charName", v.CharName}, {"lineId", v.LineID}};
}

bool ReloginTrack::pending() const { return LostAt || OpenedAt || Tries > 0 || !Phase.empty(); }

void ReloginTrack::stop(const std::string& note) {
  Phase = "failed";
  Note = note;
}

void ReloginTrack::reset() {
  LostAt.reset();
  OpenedAt.reset();
  NextTry.reset();
  Tries = 0;
}

void ReloginTrack::InGame(ReloginTime now, const ReloginSetting& setting, const GameSession& session) {
  const bool recovering = LostAt || OpenedAt;
  const std::int64_t oldTries = Tries;
  Seen = true;
  if (session.charId > 0) {
    CharID = session.charId;
    CharName = session.charName;
  }
  if (session.lineId > 0) LineID = session.lineId;
  reset();
  if (recovering) {
    Phase.clear();
    Note = oldTries > 0 ? kReloginNoteDone : "";
    if (setting.On && setting.Resume && !Running.empty()) {
      Resume = std::move(Running);
      ResumeAt = now + kReloginResumeDelay;
    }
    Running.clear();
  } else if (!Phase.empty()) {
    // A note left by a finished recovery stays until something replaces it.
    Phase.clear();
    Note.clear();
  }
}

ReloginReopen ReloginTrack::Lost(ReloginTime now, const ReloginSetting& setting, const GameSession& session) {
  if (!setting.On) {
    if (pending()) {
      reset();
      Phase.clear();
      Note.clear();
    }
    return {};
  }
  if (!Seen && !OpenedAt) return {};  // no character to bring back

  if (session.connected) {
    // Logged in without a character: the player is choosing, or a reopened game is still entering.
    if (OpenedAt && now - *OpenedAt < kReloginLoginWait) return {};
    if (pending()) {
      const std::string note = OpenedAt ? kReloginNoteNoChar : "";
      reset();
      Phase.clear();
      Note = note;
    }
    return {};
  }

  if (Phase == "failed") return {};
  if (!LostAt) {
    LostAt = now;
    Phase = "lost";
    Note = kReloginNoteLost;
  }
  if (OpenedAt) {
    if (now - *OpenedAt < kReloginLoginWait) return {};
    OpenedAt.reset();
    NextTry = now + reloginPause(Tries);
    Phase = "lost";
    Note = kReloginNoteRetry;
  }
  if (Tries >= kReloginMaxTries) {
    stop(kReloginNoteTooMany);
    return {};
  }
  if (now - *LostAt < kReloginGrace || before(now, NextTry)) return {};

  const std::int64_t charId = setting.CharID != 0 ? setting.CharID : CharID;
  const std::int64_t lineId = setting.LineID != 0 ? setting.LineID : LineID;
  if (charId == 0) {
    stop(kReloginNoteUnknown);
    return {};
  }
  std::erase_if(Opens, [&](ReloginTime t) { return now - t >= kReloginHour; });
  if (Opens.size() >= kReloginMaxPerHour) {
    stop(kReloginNoteHourly);
    return {};
  }
  return {charId, lineId, true};
}

void ReloginTrack::Opened(ReloginTime now) {
  Opens.push_back(now);
  ++Tries;
  OpenedAt = now;
  Phase = "opening";
  Note = kReloginNoteOpening;
}

void ReloginTrack::OpenFailed(ReloginTime now, const std::string& reason) {
  Opens.push_back(now);
  ++Tries;
  OpenedAt.reset();
  NextTry = now + reloginPause(Tries);
  Phase = "lost";
  Note = reason.empty() ? std::string(kReloginNoteRetry) : std::string(kReloginNoteRetry) + " (" + reason + ")";
}

std::vector<QueueItem> ReloginTrack::TakeResume(ReloginTime now, bool active) {
  if (!ResumeAt || now < *ResumeAt) return {};
  std::vector<QueueItem> taken = std::move(Resume);
  Resume.clear();
  ResumeAt.reset();
  if (active) return {};  // an assistant runs already: the saved tasks are dropped
  return taken;
}

void ReloginTrack::SetRunning(std::vector<QueueItem> items) {
  // The snapshot taken before a disconnect must survive the recovery and a pending resume.
  if (LostAt || OpenedAt || ResumeAt) return;
  Running = std::move(items);
}

ReloginView ReloginTrack::View(bool on) const { return ReloginView{on, Phase, Note, Tries, CharID, CharName, LineID}; }

}  // namespace klmr
