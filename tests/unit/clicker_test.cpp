#include "app/click/clicker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "fake_click.h"
#include "platform/files.h"
#include "test_dir.h"

#ifndef _WIN32
#include <cerrno>

#include "platform/posix/file_faults.h"
#endif

namespace klmr::app {
namespace {

using namespace std::chrono_literals;
using test::FakeClickWin;
using test::StepTimer;
using Click = FakeClickWin::Click;

const ClickStep A{0.1, 0.2, 500};
const ClickStep B{0.7, 0.8, 1000};
const ClickStep C{0.5, 0.5, 300};

class ClickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win = std::make_shared<FakeClickWin>();
    win->windows = {{100, 0xA}, {200, 0xB}};
    instances = {{"owned:an", "an", 100, 1, false}, {"owned:binh", "binh", 200, 1, false}};
  }

  std::unique_ptr<Clicker> make() {
    return std::make_unique<Clicker>(dir.path(), win, [this] {
      std::lock_guard lock(listMu);
      return instances;
    }, timer.fn());
  }

  void setPid(const std::string& id, std::int64_t pid, bool starting = false) {
    std::lock_guard lock(listMu);
    for (auto& i : instances) {
      if (i.id == id) {
        i.pid = pid;
        i.starting = starting;
      }
    }
  }

  // Stores a sequence in the file the next clicker loads.
  void seed(const std::string& id, const std::vector<ClickStep>& steps, std::int64_t loops) {
    ClickSpots spots = LoadClickPrefs(dir.path());
    spots[id] = ClickSpot{0, 0, false, 0, steps, loops};
    ASSERT_FALSE(SaveClickPrefs(dir.path(), spots));
  }

  // Waits until the account's run has ended.
  static bool idle(Clicker& c, const std::string& id) {
    for (int i = 0; i < 5000; ++i) {
      if (!c.Views()[id].running) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  TestDir dir;
  std::shared_ptr<FakeClickWin> win;
  StepTimer timer;
  std::mutex listMu;
  std::vector<Instance> instances;
};

TEST_F(ClickerTest, LoopsRunInOrderWithEachPointsWaitAndThenEnd) {
  seed("owned:an", {A, B}, 3);
  auto c = make();
  timer.setAutomatic();
  ASSERT_FALSE(c->Start("owned:an"));
  ASSERT_TRUE(idle(*c, "owned:an"));
  std::vector<Click> want;
  for (int i = 0; i < 3; ++i) {
    want.push_back({0xA, A});
    want.push_back({0xA, B});
  }
  EXPECT_EQ(win->taken(), want);
  EXPECT_EQ(timer.waits(), (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 500ms, 1000ms, 500ms, 1000ms}));
  const ClickView v = c->Views()["owned:an"];
  EXPECT_FALSE(v.running);
  EXPECT_EQ(v.clicks, 6);
  EXPECT_EQ(v.step, -1);
  EXPECT_EQ(v.loop, 0);
}

TEST_F(ClickerTest, StopEndsTheRunBetweenSteps) {
  seed("owned:an", {A, B}, 0);
  auto c = make();
  ASSERT_FALSE(c->Start("owned:an"));
  ASSERT_TRUE(timer.waitFor(1));
  ClickView v = c->Views()["owned:an"];
  EXPECT_TRUE(v.running);
  EXPECT_EQ(v.step, 0);
  EXPECT_EQ(v.clicks, 1);
  c->Stop("owned:an");
  ASSERT_TRUE(idle(*c, "owned:an"));
  timer.release(100);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(win->taken(), (std::vector<Click>{{0xA, A}}));
  EXPECT_EQ(c->Views()["owned:an"].clicks, 1) << "the stopped run's count stays visible";
}

TEST_F(ClickerTest, RemovingTheWaitedPointMovesTheNextOneUp) {
  seed("owned:an", {A, B, C}, 1);
  auto c = make();
  ASSERT_FALSE(c->Start("owned:an"));
  ASSERT_TRUE(timer.waitFor(1));
  timer.release(1);
  ASSERT_TRUE(timer.waitFor(2));  // clicked A, then B; waiting after B
  ASSERT_TRUE(c->RemoveStep("owned:an", 1).ok());
  timer.release(2);  // the next index, 2, is past the end of [A, C]: the only pass is over
  ASSERT_TRUE(idle(*c, "owned:an"));
  EXPECT_EQ(win->taken(), (std::vector<Click>{{0xA, A}, {0xA, B}}));
  EXPECT_EQ(timer.waits().size(), 2u);
}

TEST_F(ClickerTest, EditsCountFromTheNextClick) {
  seed("owned:an", {A, B, C}, 1);
  auto c = make();
  ASSERT_FALSE(c->Start("owned:an"));
  ASSERT_TRUE(timer.waitFor(1));  // waiting after A
  ASSERT_TRUE(c->RemoveStep("owned:an", 0).ok());  // [B, C]: the next index, 1, is C
  timer.setAutomatic();
  ASSERT_TRUE(idle(*c, "owned:an"));
  EXPECT_EQ(win->taken(), (std::vector<Click>{{0xA, A}, {0xA, C}}));
}

TEST_F(ClickerTest, StartingAgainOnTheSameProcessLeavesTheRunAlone) {
  seed("owned:an", {A, B}, 0);
  auto c = make();
  ASSERT_FALSE(c->Start("owned:an"));
  ASSERT_TRUE(timer.waitFor(1));
  ASSERT_FALSE(c->Start("owned:an"));
  timer.release(1);
  ASSERT_TRUE(timer.waitFor(2));
  EXPECT_EQ(win->taken(), (std::vector<Click>{{0xA, A}, {0xA, B}})) << "no second run clicked A again";
  EXPECT_EQ(c->Views()["owned:an"].clicks, 2);
}

TEST_F(ClickerTest, AReopenedGameEndsTheOldRun) {
  seed("owned:an", {A, B}, 0);
  auto c = make();
  ASSERT_FALSE(c->Start("owned:an"));
  ASSERT_TRUE(timer.waitFor(1));
  {
    std::lock_guard lock(win->mu);
    win->windows[101] = 0xC;
  }
  setPid("owned:an", 101);
  timer.release(1);
  ASSERT_TRUE(idle(*c, "owned:an"));
  EXPECT_EQ(win->taken(), (std::vector<Click>{{0xA, A}}));

  // A start while the old run still waits binds a new run to the new process at once.
  setPid("owned:an", 100);
  ASSERT_FALSE(c->Start("owned:an"));
  ASSERT_TRUE(timer.waitFor(2));
  setPid("owned:an", 101);
  ASSERT_FALSE(c->Start("owned:an"));
  ASSERT_TRUE(timer.waitFor(3));
  c->Stop("owned:an");
  const auto clicks = win->taken();
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ(clicks[2], (Click{0xC, A}));
}

TEST_F(ClickerTest, UndeliveredClicksAreNotCountedAndDoNotEndTheRun) {
  seed("owned:an", {A, B}, 2);
  auto c = make();
  {
    std::lock_guard lock(win->mu);
    win->refuse.insert(0xA);
  }
  timer.setAutomatic();
  ASSERT_FALSE(c->Start("owned:an"));
  ASSERT_TRUE(idle(*c, "owned:an"));
  EXPECT_EQ(timer.waits().size(), 4u);
  EXPECT_EQ(c->Views()["owned:an"].clicks, 0);
}

TEST_F(ClickerTest, TwoGamesRunAtOnceEachInItsOwnWindow) {
  seed("owned:an", {A}, 2);
  seed("owned:binh", {B}, 2);
  auto c = make();
  timer.setAutomatic();
  ASSERT_FALSE(c->Start("owned:an"));
  ASSERT_FALSE(c->Start("owned:binh"));
  ASSERT_TRUE(idle(*c, "owned:an"));
  ASSERT_TRUE(idle(*c, "owned:binh"));
  for (const auto& click : win->taken()) EXPECT_EQ(click.step, click.window == 0xA ? A : B);
  EXPECT_EQ(win->taken().size(), 4u);
}

TEST_F(ClickerTest, RefusedRequestsChangeNothing) {
  seed("owned:an", {A, B, C}, 4);
  auto c = make();
  const std::string path = platform::joinPath(dir.path(), kClickFile);
  const std::string before = *platform::readFile(path);
  struct Case {
    const char* name;
    std::function<Error()> call;
    Error want;
  };
  const std::vector<Case> cases = {
      {"wait past the end", [&] { return c->SetWait("owned:an", 5, 200).error(); }, errClickNoStep},
      {"wait before the start", [&] { return c->SetWait("owned:an", -1, 200).error(); }, errClickNoStep},
      {"remove past the end", [&] { return c->RemoveStep("owned:an", 3).error(); }, errClickNoStep},
      {"first point up", [&] { return c->MoveStep("owned:an", 0, -1).error(); }, errClickNoStep},
      {"last point down", [&] { return c->MoveStep("owned:an", 2, 1).error(); }, errClickNoStep},
      {"huge move", [&] { return c->MoveStep("owned:an", 1, INT64_MAX).error(); }, errClickNoStep},
      {"huge index", [&] { return c->MoveStep("owned:an", INT64_MIN, -1).error(); }, errClickNoStep},
      {"unknown account edit", [&] { return c->RemoveStep("owned:nobody", 0).error(); }, errClickNoStep},
      {"unknown account start", [&] { return c->Start("owned:nobody"); }, errClickGameNotOpen},
      {"no points", [&] { return c->Start("owned:binh"); }, errClickNoSteps},
  };
  for (const auto& k : cases) {
    EXPECT_TRUE(Is(k.call(), k.want)) << k.name;
    EXPECT_EQ(*platform::readFile(path), before) << k.name;
  }
  EXPECT_EQ(c->spot("owned:an").steps, (std::vector<ClickStep>{A, B, C}));
  setPid("owned:an", 0, true);
  EXPECT_TRUE(Is(c->Start("owned:an"), errClickGameNotOpen)) << "a game still starting";
}

TEST_F(ClickerTest, EditsAreNormalisedAndStored) {
  seed("owned:an", {A, B, C}, 0);
  auto c = make();
  auto moved = c->MoveStep("owned:an", 0, 1);
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved->steps, (std::vector<ClickStep>{B, A, C}));
  EXPECT_EQ(c->SetWait("owned:an", 0, 50)->steps[0].waitMs, 100);
  EXPECT_EQ(c->SetWait("owned:an", 0, 0)->steps[0].waitMs, 1000);
  EXPECT_EQ(c->SetLoops("owned:an", -3)->loops, 0);
  EXPECT_EQ(c->SetLoops("owned:an", 123456)->loops, 9999);
  EXPECT_EQ(c->SetLoops("guest", 5)->steps.size(), 0u) << "an id without a sequence gets an empty one";
  EXPECT_FALSE(c->Clear("owned:an"));
  EXPECT_TRUE(c->spot("owned:an").steps.empty());
  EXPECT_EQ(c->spot("owned:an").loops, 9999) << "clearing keeps the loop setting";

  const ClickSpots onDisk = LoadClickPrefs(dir.path());
  EXPECT_EQ(onDisk.at("owned:an").loops, 9999);
  EXPECT_EQ(onDisk.at("guest").loops, 5);
  auto again = make();
  EXPECT_EQ(again->spot("guest").loops, 5);
}

TEST_F(ClickerTest, ADamagedFileIsKeptAsideOnTheFirstSave) {
  std::ofstream(platform::joinPath(dir.path(), kClickFile)) << "{\"spots\": [";
  auto c = make();
  EXPECT_TRUE(c->spot("owned:an").steps.empty());
  ASSERT_TRUE(c->SetLoops("owned:an", 2).ok());
  const auto names = dir.entries("");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "autoclick.json");
  EXPECT_EQ(names[1].rfind("autoclick.json.bad-", 0), 0u);
  EXPECT_EQ(LoadClickPrefs(dir.path()).at("owned:an").loops, 2);
}

#ifndef _WIN32  // the faults come from the Linux file layer's test seam
// A file that is there but cannot be read (another program holds it at start) is not damaged: it is
// neither moved aside nor replaced, an edit says it could not be made, and the sequences show as soon
// as the file can be read.
TEST_F(ClickerTest, AFileThatCouldNotBeReadIsNotDamage) {
  seed("owned:an", {A, B}, 4);
  const std::string path = platform::joinPath(dir.path(), kClickFile);
  const std::string before = platform::readFile(path).value();
  platform::posix::failNextFileStep(platform::posix::FileStep::Read, EACCES, -1);
  auto c = make();
  EXPECT_TRUE(c->Views()["owned:an"].steps.empty());
  const auto refused = c->SetLoops("owned:an", 7);
  const auto cleared = c->Clear("owned:an");
  platform::posix::clearFileFaults();
  ASSERT_FALSE(refused.ok()) << "an edit over sequences never read would replace them";
  EXPECT_TRUE(Is(refused.error(), errClickUnread)) << refused.error().message();
  EXPECT_NE(refused.error().message().find("Permission denied"), std::string::npos) << refused.error().message();
  EXPECT_TRUE(Is(cleared, errClickUnread));
  EXPECT_EQ(dir.entries(""), std::vector<std::string>{kClickFile}) << "nothing moved aside";
  EXPECT_EQ(platform::readFile(path).value(), before);

  // Readable again: the page's next poll shows the stored sequence, and edits build on it.
  EXPECT_EQ(c->Views()["owned:an"].steps, (std::vector<ClickStep>{A, B}));
  ASSERT_TRUE(c->SetLoops("owned:an", 7).ok());
  EXPECT_EQ(LoadClickPrefs(dir.path()).at("owned:an"), (ClickSpot{0, 0, false, 0, {A, B}, 7}));
  EXPECT_EQ(dir.entries(""), std::vector<std::string>{kClickFile});
}

// A save that cannot happen answers with its error (the change stays in use); the first save that can
// happen writes everything in memory.
TEST_F(ClickerTest, ASaveThatCannotHappenAnswersWithItsError) {
  using platform::posix::FileStep;
  const struct {
    const char* name;
    const char* file;  // what is on disk at start
    FileStep step;     // the step that fails, twice
    int err;
    bool keptAside;  // the file on disk is moved aside by the save that succeeds
  } cases[] = {
      {"damaged file that cannot be moved aside", "{\"spots\": [", FileStep::Move, EBUSY, true},
      {"disk full", R"({"spots":{"owned:an":{"steps":[{"x":0.1,"y":0.2,"waitMs":500}],"loops":0}}})",
       FileStep::Write, ENOSPC, false},
      {"new file not moved into place", R"({"spots":{}})", FileStep::Rename, EACCES, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir fresh;
    const std::string path = platform::joinPath(fresh.path(), kClickFile);
    std::ofstream(path) << c.file;
    auto clicker = std::make_unique<Clicker>(fresh.path(), win, [this] {
      std::lock_guard lock(listMu);
      return instances;
    }, timer.fn());
    platform::posix::failNextFileStep(c.step, c.err, 2);
    const auto loops = clicker->SetLoops("owned:binh", 3);
    const Error cleared = clicker->Clear("owned:binh");
    platform::posix::clearFileFaults();
    ASSERT_FALSE(loops.ok());
    EXPECT_TRUE(Is(loops.error(), errClickNotSaved)) << loops.error().message();
    EXPECT_TRUE(Is(cleared, errClickNotSaved));
    EXPECT_EQ(platform::readFile(path).value(), c.file) << "nothing written";
    EXPECT_EQ(clicker->spot("owned:binh").loops, 3) << "the change is in use meanwhile";

    ASSERT_TRUE(clicker->SetLoops("owned:cuong", 2).ok());
    const ClickSpots saved = LoadClickPrefs(fresh.path());
    EXPECT_EQ(saved.at("owned:binh").loops, 3);
    EXPECT_EQ(saved.at("owned:cuong").loops, 2);
    EXPECT_EQ(fresh.entries("").size(), c.keptAside ? 2u : 1u);
  }
}
#endif

// A game process's windows, in enumeration order, with their client sizes: the game's is the first of
// the largest positive area.
TEST(GameWindow, LargestAreaFirstOnTies) {
  using Sized = std::vector<std::pair<WindowHandle, std::pair<std::int64_t, std::int64_t>>>;
  const WindowHandle a = 0xA, b = 0xB, c = 0xC;
  const struct {
    const char* name;
    Sized windows;
    std::optional<WindowHandle> chosen;
  } cases[] = {
      {"none", {}, std::nullopt},
      {"one", {{a, {800, 600}}}, a},
      {"the larger area, not the wider", {{a, {1000, 100}}, {b, {400, 300}}}, b},
      {"the larger area comes later", {{a, {320, 200}}, {b, {800, 600}}, {c, {640, 480}}}, b},
      {"equal areas: the first", {{a, {600, 800}}, {b, {800, 600}}, {c, {480, 1000}}}, a},
      {"empty or negative sizes never count", {{a, {0, 600}}, {b, {-800, -600}}, {c, {800, 0}}}, std::nullopt},
      {"a negative size does not beat a real one", {{a, {-900, -900}}, {b, {10, 10}}}, b},
  };
  for (const auto& t : cases) EXPECT_EQ(chooseGameWindow(t.windows), t.chosen) << t.name;
}

TEST_F(ClickerTest, F7AddsThePointUnderTheMouseWithTheLastWait) {
  seed("owned:an", {{0.1, 0.1, 2000}}, 0);
  auto c = make();
  {
    std::lock_guard lock(win->mu);
    win->cursorWindow = 0xA;
    win->cursor = ClickStep{0.4, 0.6, 1000};
  }
  c->AddAtCursor(100);
  EXPECT_EQ(c->spot("owned:an").steps.back(), (ClickStep{0.4, 0.6, 2000}));
  c->AddAtCursor(200);  // the mouse is not over the other game
  c->AddAtCursor(999);  // not a game of the launcher
  c->AddAtCursor(0);
  EXPECT_EQ(c->spot("owned:an").steps.size(), 2u);
  EXPECT_TRUE(c->spot("owned:binh").steps.empty());
  EXPECT_EQ(LoadClickPrefs(dir.path()).count("owned:binh"), 0u);

  for (int i = 0; i < 40; ++i) c->AddAtCursor(100);
  EXPECT_EQ(c->spot("owned:an").steps.size(), 30u);
}

TEST_F(ClickerTest, F8AddsAPointWhenThereIsNoneThenStartsAndStops) {
  auto c = make();
  {
    std::lock_guard lock(win->mu);
    win->cursorWindow = 0xB;
    win->cursor = ClickStep{0.25, 0.75, 1000};
  }
  c->Toggle(200);
  ASSERT_TRUE(timer.waitFor(1));
  EXPECT_EQ(win->taken(), (std::vector<Click>{{0xB, {0.25, 0.75, 1000}}}));
  EXPECT_TRUE(c->Views()["owned:binh"].running);
  c->Toggle(200);
  EXPECT_TRUE(idle(*c, "owned:binh"));
  c->Toggle(0);
  c->Toggle(12345);
  EXPECT_FALSE(c->Views()["owned:an"].running);
}

TEST_F(ClickerTest, HotkeysFireOnPressOnly) {
  // F8 held at start-up, released; F7 pressed and held three polls; F8 pressed while F7 is held;
  // both released; F8 pressed again.
  const std::vector<std::set<int>> script = {{kVkF8}, {}, {kVkF7}, {kVkF7}, {kVkF7, kVkF8}, {}, {kVkF8}};
  std::size_t tick = 0;
  std::vector<bool> running;
  std::vector<std::size_t> points;
  std::unique_ptr<Clicker> c;
  c = std::make_unique<Clicker>(dir.path(), win, [this] { return instances; },
                                [&](const Context& ctx, std::chrono::milliseconds d) {
                                  if (d != Clicker::kHotkeyPoll) return ctx.sleep(1h);  // the run's waits
                                  running.push_back(c->Views()["owned:an"].running);
                                  points.push_back(c->spot("owned:an").steps.size());
                                  std::lock_guard lock(win->mu);
                                  if (tick >= script.size()) return false;
                                  win->down = script[tick++];
                                  return true;
                                });
  {
    std::lock_guard lock(win->mu);
    win->down = {kVkF8};
    win->foreground = 100;
    win->cursorWindow = 0xA;
    win->cursor = ClickStep{0.5, 0.5, 1000};
  }
  c->WatchHotkey(Context::background());
  EXPECT_EQ(points, (std::vector<std::size_t>{0, 0, 0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(running, (std::vector<bool>{false, false, false, false, false, true, true, false}));
}

TEST_F(ClickerTest, HotkeyWatchEndsWithItsContext) {
  auto c = std::make_unique<Clicker>(dir.path(), win, [this] { return instances; });
  auto [ctx, stop] = Context::withCancel(Context::background());
  std::thread t([&c, ctx = ctx] { c->WatchHotkey(ctx); });
  std::this_thread::sleep_for(60ms);
  stop();
  t.join();
}

TEST_F(ClickerTest, PickingAppendsThePickedPoint) {
  auto c = make();
  win->onPick = [](const Context&, WindowHandle w) -> Result<ClickStep> {
    EXPECT_EQ(w, 0xB);
    return ClickStep{0.3, 0.4, 1000};
  };
  auto r = c->AddPick(Context::background(), "owned:binh");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->steps, (std::vector<ClickStep>{{0.3, 0.4, 1000}}));
  EXPECT_FALSE(c->Views()["owned:binh"].picking);
}

TEST_F(ClickerTest, PickFailures) {
  auto c = make();
  c->pickLimit = 30ms;
  win->onPick = [](const Context& ctx, WindowHandle) -> Result<ClickStep> {
    ctx.wait();
    return errPickTimeout;
  };
  EXPECT_TRUE(Is(c->AddPick(Context::background(), "owned:an").error(), errPickTimeout));
  win->onPick = nullptr;  // Esc
  EXPECT_TRUE(Is(c->AddPick(Context::background(), "owned:an").error(), errPickCancelled));
  EXPECT_TRUE(Is(c->AddPick(Context::background(), "owned:nobody").error(), errClickGameNotOpen));
  win->windows.erase(200);
  EXPECT_TRUE(Is(c->AddPick(Context::background(), "owned:binh").error(), errClickNoWindow));
  {
    std::lock_guard lock(win->mu);
    win->cursorWindow = 0xA;
    win->cursor = ClickStep{0.5, 0.5, 1000};
  }
  for (int i = 0; i < 30; ++i) c->AddAtCursor(100);
  EXPECT_TRUE(Is(c->AddPick(Context::background(), "owned:an").error(), errClickFull));
  EXPECT_FALSE(c->Views()["owned:an"].picking) << "every failure clears the pick";
}

TEST_F(ClickerTest, OnePickAtATime) {
  auto c = make();
  std::atomic<bool> inPick{false};
  auto [release, letGo] = Context::withCancel(Context::background());
  win->onPick = [&inPick, release = release](const Context&, WindowHandle) -> Result<ClickStep> {
    inPick = true;
    release.wait();
    return ClickStep{0.5, 0.5, 1000};
  };
  std::thread first([&] { EXPECT_TRUE(c->AddPick(Context::background(), "owned:an").ok()); });
  while (!inPick) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(c->Views()["owned:an"].picking);
  EXPECT_TRUE(Is(c->AddPick(Context::background(), "owned:binh").error(), errClickPickBusy));
  EXPECT_TRUE(Is(c->AddPick(Context::background(), "owned:an").error(), errClickPickBusy));
  letGo();
  first.join();
  EXPECT_EQ(c->spot("owned:an").steps.size(), 1u);
}

TEST_F(ClickerTest, ViewsCoverEveryInstance) {
  instances.push_back({"guest", "", 0, 1, true});
  seed("owned:an", {A}, 7);
  auto c = make();
  const auto views = c->Views();
  ASSERT_EQ(views.size(), 3u);
  const ClickView& an = views.at("owned:an");
  EXPECT_EQ(an.steps, (std::vector<ClickStep>{A}));
  EXPECT_EQ(an.loops, 7);
  EXPECT_EQ(an.step, -1);
  EXPECT_EQ(an.loop, 0);
  EXPECT_FALSE(an.running);
  EXPECT_EQ(toJSON(views.at("guest")).dump(),
            R"({"running":false,"picking":false,"steps":[],"loops":0,"step":-1,"loop":0,"clicks":0})");
}

}  // namespace
}  // namespace klmr::app
