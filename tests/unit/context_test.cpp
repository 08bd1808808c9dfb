#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
  auto [outer, c1] = Context::withTimeout(Context::background(), 30ms);
  auto [inner, c2] = Context::withTimeout(outer, 1h);
  ASSERT_TRUE(inner.deadline().has_value());
  EXPECT_EQ(*inner.deadline(), *outer.deadline());
  const auto start = Context::Clock::now();
  EXPECT_FALSE(inner.sleep(1h));
  EXPECT_LT(Context::Clock::now() - start, 5s);
  EXPECT_TRUE(Is(inner.err(), errDeadlineExceeded));
  EXPECT_TRUE(outer.done());
  (void)c1;
  (void)c2;
}

TEST(Context, SleepReturnsTrueWhenTimeRunsOutFirst) {
  auto [ctx, cancel] = Context::withCancel(Context::background());
  EXPECT_TRUE(ctx.sleep(1ms));
  EXPECT_FALSE(ctx.done());
  (void)cancel;
}

}  // namespace
}  // namespace klmr
