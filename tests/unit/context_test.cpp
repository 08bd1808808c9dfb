#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "fake_clock.h"

namespace klmr {
namespace {

using namespace std::chrono_literals;

TEST(Context, CancelEndsDerivedContextsAndWakesSleepers) {
  auto [parent, cancel] = Context::withCancel(Context::background());
  auto [child, cancelChild] = Context::withCancel(parent);
  std::atomic<bool> slept{true};
  std::thread sleeper([&, c = child] { slept = c.sleep(1h); });
  cancel();
  sleeper.join();
  EXPECT_FALSE(slept.load());
  EXPECT_TRUE(child.done());
  EXPECT_TRUE(Is(child.err(), errCanceled));
  (void)cancelChild;
}

TEST(Context, ChildCancelLeavesParentRunning) {
  auto [parent, cancel] = Context::withCancel(Context::background());
  auto [child, cancelChild] = Context::withCancel(parent);
  cancelChild();
  EXPECT_TRUE(child.done());
  EXPECT_FALSE(parent.done());
  EXPECT_FALSE(parent.err());
  (void)cancel;
}

TEST(Context, DerivedFromEndedParentStartsEnded) {
  auto [parent, cancel] = Context::withCancel(Context::background());
  cancel();
  auto [child, c2] = Context::withTimeout(parent, 1h);
  EXPECT_TRUE(child.done());
  EXPECT_TRUE(Is(child.err(), errCanceled));
  (void)c2;
}

TEST(Context, DeadlineEndsSleepEarlyAndInheritsTheEarlierOne) {
  auto clock = test::FakeClock::create();
  auto [outer, c1] = Context::withTimeout(clock->background(), 30ms);
  auto [inner, c2] = Context::withTimeout(outer, 1h);
  ASSERT_TRUE(inner.deadline().has_value());
  EXPECT_EQ(*inner.deadline(), *outer.deadline());
  std::atomic<bool> slept{true};
  std::thread sleeper([&, c = inner] { slept = c.sleep(1h); });
  ASSERT_TRUE(clock->awaitWaits(1));
  clock->advance(29ms);
  ASSERT_TRUE(clock->awaitWaits(2));
  EXPECT_FALSE(outer.done()) << "a millisecond before its deadline";
  clock->advance(1ms);
  sleeper.join();
  EXPECT_FALSE(slept.load());
  EXPECT_TRUE(Is(inner.err(), errDeadlineExceeded));
  EXPECT_TRUE(outer.done());
  (void)c1;
  (void)c2;
}

// Sleeps end when their time has come by the context's clock, and not a moment before; the
// deadline wins when it comes first.
TEST(Context, SleepEndsExactlyWhenItsTimeComes) {
  struct Case {
    std::chrono::milliseconds sleep;
    std::optional<std::chrono::milliseconds> deadline;
    std::chrono::milliseconds wakesAt;
    bool slept;
  };
  const Case cases[] = {
      {100ms, std::nullopt, 100ms, true},
      {100ms, 250ms, 100ms, true},
      {100ms, 60ms, 60ms, false},
      {100ms, 100ms, 100ms, false},  // both at once: the context has ended
  };
  for (const Case& c : cases) {
    auto clock = test::FakeClock::create();
    auto [ctx, cancel] = c.deadline ? Context::withTimeout(clock->background(), *c.deadline)
                                    : Context::withCancel(clock->background());
    std::atomic<int> result{-1};
    std::thread sleeper([&, ctx = ctx] { result = ctx.sleep(c.sleep) ? 1 : 0; });
    ASSERT_TRUE(clock->awaitWaits(1));
    clock->advance(c.wakesAt - 1ms);
    ASSERT_TRUE(clock->awaitWaits(2)) << "woken, it looks at the time and waits again";
    EXPECT_EQ(result.load(), -1) << c.sleep.count() << " ms woke early";
    clock->advance(1ms);
    sleeper.join();
    EXPECT_EQ(result.load(), c.slept ? 1 : 0) << c.sleep.count() << " ms";
    EXPECT_EQ(ctx.done(), !c.slept);
    cancel();
  }
}

TEST(Context, SleepReturnsTrueWhenTimeRunsOutFirst) {
  auto [ctx, cancel] = Context::withCancel(Context::background());
  EXPECT_TRUE(ctx.sleep(1ms));
  EXPECT_FALSE(ctx.done());
  (void)cancel;
}

}  // namespace
}  // namespace klmr
