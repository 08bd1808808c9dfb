#include "core/instances.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/gameurl.h"
#include "core/loginerr.h"

namespace klmr {
namespace {

TEST(Instances, LimitDuplicatesAndOrder) {
  Instances reg(5);
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(reg.Reserve("owned:u" + std::to_string(i), "u", 100 + i));
  EXPECT_TRUE(Is(reg.Reserve("owned:u9", "u", 1), errTooManyGames));
  EXPECT_TRUE(Is(reg.Reserve("owned:u2", "u", 1), errAlreadyRunning)) << "the duplicate test comes first";
  EXPECT_TRUE(reg.Full());
  EXPECT_EQ(reg.Remove("owned:u2"), 4u);
  ASSERT_FALSE(reg.Reserve("guest", "", 200));
  std::vector<std::string> ids;
  for (const auto& i : reg.List()) ids.push_back(i.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"owned:u0", "owned:u1", "owned:u3", "owned:u4", "guest"}));
  EXPECT_EQ(toJSON(reg.List()[0]).dump(),
            R"({"id":"owned:u0","username":"u","pid":0,"startedAt":100,"starting":true})");
  Instances empty(5);
  EXPECT_TRUE(empty.List().empty());
}

TEST(Instances, StartingEntriesTokensAndStop) {
  Instances reg(5);
  ASSERT_FALSE(reg.Reserve("a", "alice", 10));
  ASSERT_FALSE(reg.Reserve("b", "bob", 11));
  EXPECT_FALSE(reg.First().has_value()) << "all starting";
  EXPECT_FALSE(reg.Token("a").has_value());
  EXPECT_TRUE(Is(reg.Stop("a"), errNotRunning)) << "a starting game cannot be stopped yet";
  EXPECT_TRUE(reg.Running("a"));

  int stops = 0;
  ASSERT_TRUE(reg.Attach("b", 4242, [&] {
    ++stops;
    return Error();
  }));
  EXPECT_FALSE(reg.Attach("nobody", 1, {}));
  EXPECT_EQ(reg.First()->id, "b");
  EXPECT_EQ(reg.First()->startedAt, 11) << "attaching keeps the reservation time";
  ASSERT_TRUE(reg.SetToken("a", "T"));
  EXPECT_EQ(reg.Token("a")->token, "T");
  EXPECT_EQ(reg.Token("a")->username, "alice");
  EXPECT_FALSE(reg.Stop("b"));
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(reg.Running("b")) << "stopping does not remove; the exit waiter does";
  EXPECT_TRUE(Is(reg.Stop("zzz"), errNotRunning));
}

TEST(Instances, WaitReturnsWhenTheLastGameIsRemoved) {
  Instances reg(5);
  reg.Wait();  // empty: returns at once
  ASSERT_FALSE(reg.Reserve("a", "", 1));
  ASSERT_FALSE(reg.Reserve("b", "", 1));
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    reg.Wait();
    returned = true;
  });
  reg.Remove("a");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned.load());
  reg.Remove("b");
  waiter.join();
  EXPECT_TRUE(returned.load());
}

TEST(Instances, RacingReservationsForOneIdHaveOneWinner) {
  Instances reg(5);
  std::atomic<int> won{0};
  std::vector<std::thread> players;
  for (int i = 0; i < 8; ++i) {
    players.emplace_back([&] {
      if (!reg.Reserve("owned:bob", "bob", 1)) ++won;
    });
  }
  for (auto& p : players) p.join();
  EXPECT_EQ(won.load(), 1);
  EXPECT_EQ(reg.Count(), 1u);
}

TEST(GameURL, Cases) {
  const std::string o = "https://p.example";
  const struct {
    std::string version;
    std::int64_t fps;
    std::string lang;
    std::optional<GameLogin> login;
    std::optional<GameTarget> target;
    std::string want;
  } cases[] = {
      {"123", 60, "vi", std::nullopt, std::nullopt, o + "/s/sv/GameLoaders.swf?&isExpand=true&version=123&fps=60"},
      {"1 2&3", 50, "en", std::nullopt, std::nullopt,
       o + "/s/sv/en/GameLoaders.swf?&isExpand=true&version=1+2%263&fps=30&lang=en"},
      {"v", 0, "fr", GameLogin{"an na", "t&k"}, std::nullopt,
       o + "/s/sv/GameLoaders.swf?&isExpand=true&version=v&fps=30&lu=an+na&lt=t%26k"},
      {"v", 24, "", GameLogin{"bob", ""}, GameTarget{7, 2}, o + "/s/sv/GameLoaders.swf?&isExpand=true&version=v&fps=24"},
      {"v", 45, "vi", GameLogin{"bob", "T"}, GameTarget{0, 2},
       o + "/s/sv/GameLoaders.swf?&isExpand=true&version=v&fps=45&lu=bob&lt=T"},
      {"v", 30, "vi", GameLogin{"bob", "T"}, GameTarget{7, 0},
       o + "/s/sv/GameLoaders.swf?&isExpand=true&version=v&fps=30&lu=bob&lt=T&ar=1&ac=7"},
      {"v", 30, "en", GameLogin{"bob", "T"}, GameTarget{7, 2},
       o + "/s/sv/en/GameLoaders.swf?&isExpand=true&version=v&fps=30&lu=bob&lt=T&ar=1&ac=7&al=2&lang=en"},
      {"v", -5, "vi", GameLogin{"", "T"}, std::nullopt, o + "/s/sv/GameLoaders.swf?&isExpand=true&version=v&fps=30"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GameURLAuto(o, c.version, c.fps, c.lang, c.login, c.target), c.want);
  }
  EXPECT_EQ(GameURL(o, "v", 30, "vi", GameLogin{"bob", "T"}),
            o + "/s/sv/GameLoaders.swf?&isExpand=true&version=v&fps=30&lu=bob&lt=T");
}

}  // namespace
}  // namespace klmr
