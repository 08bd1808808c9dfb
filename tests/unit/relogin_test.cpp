#include "core/relogin.h"

#include <gtest/gtest.h>

#include <functional>

namespace klmr {
namespace {

using std::chrono::seconds;

const ReloginTime t0 = ReloginTime{} + std::chrono::hours(100);
ReloginTime at(std::int64_t s) { return t0 + seconds(s); }

// One observation or caller action at a time (seconds after t0):
//   'I' in game with character a, line b    'L' disconnected       'C' connected without a character
//   'O' the caller reopened                  'F' the reopen failed with `reason`
//   'X' re-login switched off               'N' switched on again
struct Step {
  char kind;
  std::int64_t t;
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::string reason = {};
};

struct Want {
  std::string phase;
  std::string note;
  std::int64_t tries = 0;
  std::int64_t nextTry = -1;  // seconds after t0; -1: unset
  std::string actions = {};   // every reopen asked for: "c/l@t", blank-separated
};

// Runs the steps on a fresh track; returns the reopen requests as text.
std::string run(ReloginTrack& track, ReloginSetting setting, const std::vector<Step>& steps) {
  std::string actions;
  for (const Step& s : steps) {
    const ReloginTime now = at(s.t);
    switch (s.kind) {
      case 'I': {
        GameSession session;
        session.online = session.connected = true;
        session.charId = s.a;
        session.charName = s.a > 0 ? "Hero" + std::to_string(s.a) : "";
        session.lineId = s.b;
        track.InGame(now, setting, session);
        break;
      }
      case 'L':
      case 'C': {
        GameSession session;
        session.connected = s.kind == 'C';
        const ReloginReopen r = track.Lost(now, setting, session);
        if (r.Reopen) {
          actions += (actions.empty() ? "" : " ") + std::to_string(r.CharID) + "/" + std::to_string(r.LineID) + "@" +
                     std::to_string(s.t);
        }
        break;
      }
      case 'O': track.Opened(now); break;
      case 'F': track.OpenFailed(now, s.reason); break;
      case 'X': setting.On = false; break;
      case 'N': setting.On = true; break;
      default: ADD_FAILURE() << "unknown step " << s.kind;
    }
  }
  return actions;
}

// A disconnect at `t` that is reopened after the grace time and times out `n` times; returns the
// time of the last timeout check and adds each reopen ("7/2@t") to `actions`.
std::int64_t timeouts(std::vector<Step>& steps, std::int64_t t, int n, std::string* actions = nullptr) {
  steps.push_back({'L', t});
  std::int64_t open = t + 40, check = t;
  for (int i = 0; i < n; ++i) {
    steps.push_back({'L', open});
    steps.push_back({'O', open});
    if (actions) *actions += (i ? " 7/2@" : "7/2@") + std::to_string(open);
    check = open + 150;
    steps.push_back({'L', check});  // timed out: a pause, then the next due check reopens
    open = check + reloginPause(i + 1).count();
  }
  return check;
}

// `n` successful re-logins, one every `every` seconds from `t`; the last ends in game at the return.
std::int64_t recoveries(std::vector<Step>& steps, std::int64_t t, int n, std::int64_t every) {
  for (int i = 0; i < n; ++i) {
    const std::int64_t s = t + i * every;
    steps.push_back({'L', s});
    steps.push_back({'L', s + 40});
    steps.push_back({'O', s + 40});
    steps.push_back({'I', s + 60, 7, 2});
  }
  return t + (n - 1) * every + 60;
}

TEST(ReloginTrack, Timelines) {
  const ReloginSetting on{true, 0, 0, false};
  const std::string reopenAll = [] {
    std::string s;
    for (int i = 0; i < 10; ++i) s += (i ? " " : "") + std::string("7/2@") + std::to_string(100 + i * 300 + 40);
    return s;
  }();
  std::string eightReopens;
  {
    std::vector<Step> ignored;
    timeouts(ignored, 10, 8, &eightReopens);
  }
  const struct Case {
    const char* name;
    ReloginSetting setting;
    std::function<std::vector<Step>()> steps;
    Want want;
  } cases[] = {
      {"never seen in game: nothing to restore", on, [] { return std::vector<Step>{{'L', 0}, {'L', 100}}; }, {"", ""}},
      {"first notice", on, [] { return std::vector<Step>{{'I', 0, 7, 2}, {'L', 10}}; },
       {"lost", kReloginNoteLost}},
      {"no reopen within the grace time", on,
       [] { return std::vector<Step>{{'I', 0, 7, 2}, {'L', 10}, {'L', 49}}; }, {"lost", kReloginNoteLost}},
      {"reopen once the grace time is over", on,
       [] { return std::vector<Step>{{'I', 0, 7, 2}, {'L', 10}, {'L', 50}}; },
       {"lost", kReloginNoteLost, 0, -1, "7/2@50"}},
      {"opening: nothing while the reopened game logs in", on,
       [] { return std::vector<Step>{{'I', 0, 7, 2}, {'L', 10}, {'L', 50}, {'O', 50}, {'L', 199}}; },
       {"opening", kReloginNoteOpening, 1, -1, "7/2@50"}},
      {"first timeout pauses 60 s", on,
       [] { return std::vector<Step>{{'I', 0, 7, 2}, {'L', 10}, {'L', 50}, {'O', 50}, {'L', 200}, {'L', 259}}; },
       {"lost", kReloginNoteRetry, 1, 260, "7/2@50"}},
      {"second timeout pauses 120 s", on,
       [] {
         std::vector<Step> s{{'I', 0, 7, 2}};
         timeouts(s, 10, 2);
         return s;
       },
       {"lost", kReloginNoteRetry, 2, 50 + 150 + 60 + 150 + 120, "7/2@50 7/2@260"}},
      {"third timeout pauses 300 s", on,
       [] {
         std::vector<Step> s{{'I', 0, 7, 2}};
         timeouts(s, 10, 3);
         return s;
       },
       {"lost", kReloginNoteRetry, 3, 530 + 150 + 300, "7/2@50 7/2@260 7/2@530"}},
      {"the eighth timeout gives up in the same call", on,
       [] {
         std::vector<Step> s{{'I', 0, 7, 2}};
         const std::int64_t last = timeouts(s, 10, 8);
         s.push_back({'L', last + 10000});  // and stays given up
         return s;
       },
       {"failed", kReloginNoteTooMany, 8, 2930 + 300, eightReopens}},
      {"failed reason in the note, then the pause", on,
       [] {
         return std::vector<Step>{{'I', 0, 7, 2}, {'L', 0}, {'L', 40}, {'F', 40, 0, 0, "x"}, {'L', 99}};
       },
       {"lost", std::string(kReloginNoteRetry) + " (x)", 1, 100, "7/2@40"}},
      {"failed without a reason, second pause 120 s", on,
       [] {
         return std::vector<Step>{{'I', 0, 7, 2}, {'L', 0},   {'L', 40},  {'F', 40, 0, 0, "x"},
                                  {'L', 100},     {'F', 100}, {'L', 219}};
       },
       {"lost", kReloginNoteRetry, 2, 220, "7/2@40 7/2@100"}},
      {"no character known", on,
       [] { return std::vector<Step>{{'I', 0, 0, 0}, {'L', 0}, {'L', 40}}; }, {"failed", kReloginNoteUnknown}},
      {"the setting's character wins, its line 0 takes the remembered one", ReloginSetting{true, 9, 0, false},
       [] { return std::vector<Step>{{'I', 0, 7, 2}, {'L', 0}, {'L', 40}}; },
       {"lost", kReloginNoteLost, 0, -1, "9/2@40"}},
      {"the setting's line wins", ReloginSetting{true, 0, 3, false},
       [] { return std::vector<Step>{{'I', 0, 7, 2}, {'L', 0}, {'L', 40}}; },
       {"lost", kReloginNoteLost, 0, -1, "7/3@40"}},
      {"no line known: line 0", on, [] { return std::vector<Step>{{'I', 0, 7, 0}, {'L', 0}, {'L', 40}}; },
       {"lost", kReloginNoteLost, 0, -1, "7/0@40"}},
      {"a report of 0 keeps the remembered character and line", on,
       [] { return std::vector<Step>{{'I', 0, 7, 2}, {'I', 3, 0, 0}, {'L', 3}, {'L', 43}}; },
       {"lost", kReloginNoteLost, 0, -1, "7/2@43"}},
      {"back in game after a reopen", on,
       [] { return std::vector<Step>{{'I', 0, 7, 2}, {'L', 0}, {'L', 40}, {'O', 40}, {'I', 70, 7, 2}}; },
       {"", kReloginNoteDone, 0, -1, "7/2@40"}},
      {"the done note stays while in game", on,
       [] {
         return std::vector<Step>{{'I', 0, 7, 2}, {'L', 0}, {'L', 40}, {'O', 40}, {'I', 70, 7, 2}, {'I', 73, 7, 2}};
       },
       {"", kReloginNoteDone, 0, -1, "7/2@40"}},
      {"back within the grace time: no note", on,
       [] { return std::vector<Step>{{'I', 0, 7, 2}, {'L', 0}, {'L', 30}, {'I', 33, 7, 2}}; }, {"", ""}},
      {"connected without a character, no reopen yet", on,
       [] { return std::vector<Step>{{'I', 0, 7, 2}, {'L', 0}, {'C', 30}, {'L', 60}}; },
       {"lost", kReloginNoteLost}},
      {"connected without a character while the reopened game logs in", on,
       [] { return std::vector<Step>{{'I', 0, 7, 2}, {'L', 0}, {'L', 40}, {'O', 40}, {'C', 189}}; },
       {"opening", kReloginNoteOpening, 1, -1, "7/2@40"}},
      {"connected without a character after the login wait", on,
       [] { return std::vector<Step>{{'I', 0, 7, 2}, {'L', 0}, {'L', 40}, {'O', 40}, {'C', 190}}; },
       {"", kReloginNoteNoChar, 0, -1, "7/2@40"}},
      {"switched off while lost", on,
       [] { return std::vector<Step>{{'I', 0, 7, 2}, {'L', 0}, {'L', 40}, {'F', 40}, {'X', 41}, {'L', 41}}; },
       {"", "", 0, -1, "7/2@40"}},
      {"switched off before the drop: nothing happens", on,
       [] { return std::vector<Step>{{'I', 0, 7, 2}, {'X', 1}, {'L', 1}, {'L', 100}, {'N', 101}}; }, {"", ""}},
      {"failed stays failed", on,
       [] { return std::vector<Step>{{'I', 0, 0, 0}, {'L', 0}, {'L', 40}, {'L', 5000}}; },
       {"failed", kReloginNoteUnknown}},
      {"failed ends when in game again", on,
       [] { return std::vector<Step>{{'I', 0, 0, 0}, {'L', 0}, {'L', 40}, {'I', 50, 7, 2}}; }, {"", ""}},
      {"failed ends when connected without a character", on,
       [] { return std::vector<Step>{{'I', 0, 0, 0}, {'L', 0}, {'L', 40}, {'C', 50}}; }, {"", ""}},
      {"ten reopens within the hour", on,
       [] {
         std::vector<Step> s{{'I', 0, 7, 2}};
         const std::int64_t end = recoveries(s, 100, 10, 300);
         s.push_back({'L', end + 1});
         s.push_back({'L', end + 41});
         return s;
       },
       {"failed", kReloginNoteHourly, 0, -1, reopenAll}},
      {"an attempt exactly an hour old no longer counts", on,
       [] {
         std::vector<Step> s{{'I', 0, 7, 2}};
         recoveries(s, 100, 10, 300);
         s.push_back({'L', 140 + 3600 - 40});
         s.push_back({'L', 140 + 3600});
         return s;
       },
       {"lost", kReloginNoteLost, 0, -1, reopenAll + " 7/2@3740"}},
  };
  for (const Case& c : cases) {
    ReloginTrack track;
    const std::string actions = run(track, c.setting, c.steps());
    EXPECT_EQ(track.Phase, c.want.phase) << c.name;
    EXPECT_EQ(track.Note, c.want.note) << c.name;
    EXPECT_EQ(track.Tries, c.want.tries) << c.name;
    if (c.want.nextTry < 0) {
      EXPECT_FALSE(track.NextTry) << c.name;
    } else {
      EXPECT_TRUE(track.NextTry) << c.name;
      if (track.NextTry) {
        EXPECT_EQ(*track.NextTry - t0, seconds(c.want.nextTry)) << c.name;
      }
    }
    EXPECT_EQ(actions, c.want.actions) << c.name;
  }
}

std::vector<QueueItem> items(std::initializer_list<const char*> kinds) {
  std::vector<QueueItem> out;
  for (const char* k : kinds) {
    QueueItem item;
    item.Kind = k;
    item.Name = std::string(k) + " name";
    item.Params = {{"n", k}};
    out.push_back(std::move(item));
  }
  return out;
}

std::string kindsOf(const std::vector<QueueItem>& list) {
  std::string out;
  for (const QueueItem& i : list) out += (out.empty() ? "" : ",") + i.Kind + ":" + i.Name + ":" + i.Params.at("n");
  return out;
}

TEST(ReloginTrack, ResumesTheInterruptedTasks) {
  const struct {
    const char* name;
    bool resume;
    bool reopened;       // the game was reopened (else the character came back by itself)
    bool runningWhileLost;  // a later snapshot arrives during the disconnect
    std::int64_t takeAt;  // seconds after the character is back
    bool active;
    std::string want;
    bool stillDue;  // a later call would still find them
  } cases[] = {
      {"too early", true, true, false, 19, false, "", true},
      {"due", true, true, false, 20, false, "fish:fish name:fish,mine:mine name:mine", false},
      {"due, but an assistant runs: dropped", true, true, false, 25, true, "", false},
      {"resume off", false, true, false, 20, false, "", false},
      {"back within the grace time", true, false, false, 20, false, "fish:fish name:fish,mine:mine name:mine", false},
      {"a snapshot during the disconnect is ignored", true, true, true, 20, false,
       "fish:fish name:fish,mine:mine name:mine", false},
  };
  for (const auto& c : cases) {
    const ReloginSetting setting{true, 0, 0, c.resume};
    GameSession in;
    in.online = in.connected = true;
    in.charId = 7;
    ReloginTrack track;
    track.InGame(at(0), setting, in);
    track.SetRunning(items({"fish", "mine"}));
    track.Lost(at(10), setting, {});
    if (c.runningWhileLost) track.SetRunning(items({"other"}));
    if (c.reopened) {
      ASSERT_TRUE(track.Lost(at(50), setting, {}).Reopen) << c.name;
      track.Opened(at(50));
    }
    track.InGame(at(100), setting, in);
    EXPECT_TRUE(track.Running.empty()) << c.name;
    track.SetRunning(items({"after"}));  // a resume is pending: ignored
    EXPECT_EQ(kindsOf(track.TakeResume(at(100 + c.takeAt), c.active)), c.want) << c.name;
    EXPECT_EQ(!kindsOf(track.TakeResume(at(1000), false)).empty(), c.stillDue) << c.name;
  }
}

TEST(ReloginTrack, PendingAndStop) {
  ReloginTrack track;
  EXPECT_FALSE(track.pending());
  track.Tries = 1;
  EXPECT_TRUE(track.pending());
  track = {};
  track.Phase = "lost";
  EXPECT_TRUE(track.pending());
  track = {};
  track.LostAt = at(1);
  EXPECT_TRUE(track.pending());

  track.Tries = 3;
  track.stop("enough");
  EXPECT_EQ(track.View(true), (ReloginView{true, "failed", "enough", 3, 0, "", 0}));
  EXPECT_TRUE(track.LostAt) << "stop changes nothing but the phase and the note";
}

TEST(ReloginTrack, ViewJSONHasEveryKey) {
  const ReloginView v{true, "opening", "n", 2, 7, "Hero", 3};
  EXPECT_EQ(encodeCompact(toJSON(v)),
            "{\"on\":true,\"phase\":\"opening\",\"note\":\"n\",\"tries\":2,\"charId\":7,\"charName\":\"Hero\","
            "\"lineId\":3}\n");
  EXPECT_EQ(encodeCompact(toJSON(ReloginView{})),
            "{\"on\":false,\"phase\":\"\",\"note\":\"\",\"tries\":0,\"charId\":0,\"charName\":\"\",\"lineId\":0}\n");
}

}  // namespace
}  // namespace klmr
