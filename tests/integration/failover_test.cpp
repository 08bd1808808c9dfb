// Origin failover and the account-service client over real loopback HTTP, driven by the simulated
// service's faults and read back from its request logs.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/shell/workers.h"
#include "core/accountapi.h"
#include "core/loginerr.h"
#include "core/remote.h"
#include "launcher_fixture.h"

namespace klmr {
namespace {

using namespace std::chrono_literals;
using sim::Fault;

class FailoverTest : public test::LauncherFixture {
 protected:
  void SetUp() override {
    LauncherFixture::SetUp();
    service->addAccount("bob", "hunter2");
  }
  const AccountAPI& api() const { return app->api; }
  std::size_t logged(int origin, std::string_view path) const { return service->requests(origin, path).size(); }
};

TEST_F(FailoverTest, RefusedPrimaryThenFallbackBecomesCurrent) {
  service->addFault(0, Fault::refuse());
  auto token = api().LauncherToken(Context::background(), "bob", "hunter2", "");
  ASSERT_TRUE(token.ok()) << token.error().message();
  EXPECT_EQ(logged(1, "/account/api/launcher-token"), 1u);
  EXPECT_EQ(app->hosts->current(), service->origin(1));

  service->clearFaults(0);
  ASSERT_TRUE(api().LauncherToken(Context::background(), "bob", "hunter2", "").ok());
  EXPECT_EQ(logged(1, "/account/api/launcher-token"), 2u) << "the fallback that answered stays first";
  EXPECT_EQ(logged(0, "/account/api/launcher-token"), 0u);
}

TEST_F(FailoverTest, FallbackNotFoundLosesToThePrimarysTransportError) {
  service->addFault(0, Fault::drop());
  service->addFault(1, Fault::notFound());
  service->addFault(2, Fault::notFound());
  auto token = api().LauncherToken(Context::background(), "bob", "hunter2", "");
  ASSERT_FALSE(token.ok());
  EXPECT_TRUE(Is(token.error(), errNetwork)) << token.error().message();
  EXPECT_EQ(logged(0, "/account/api/"), 3u);
  EXPECT_EQ(logged(1, "/account/api/"), 1u);
  EXPECT_EQ(logged(2, "/account/api/"), 1u);
}

TEST_F(FailoverTest, ServerErrorsAreRetriedThreeTimesOnEachOrigin) {
  for (int i = 0; i < 3; ++i) service->addFault(i, Fault::status(503, "{}"));
  auto token = api().LauncherToken(Context::background(), "bob", "hunter2", "");
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(ErrorCode(token.error()), "server");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(logged(i, "/account/api/"), 3u) << i;
}

TEST_F(FailoverTest, ShareCreateIsNeverSentTwiceOnceItWentOut) {
  service->addFault(0, Fault::drop());  // the request is read, then the connection closes
  auto code = api().ShareCreate(Context::background(), "x", "bob", "hunter2", "");
  ASSERT_FALSE(code.ok());
  EXPECT_TRUE(Is(code.error(), errNetwork));
  std::size_t total = 0;
  for (int i = 0; i < 3; ++i) total += logged(i, "/account/api/share/create");
  EXPECT_EQ(total, 1u);
}

TEST_F(FailoverTest, ShareCreateRefusedBeforeWritingFailsOver) {
  service->addFault(0, Fault::refuse());
  auto code = api().ShareCreate(Context::background(), "x", "bob", "hunter2", "");
  ASSERT_TRUE(code.ok()) << code.error().message();
  EXPECT_EQ(logged(1, "/account/api/share/create"), 1u);
}

TEST_F(FailoverTest, BrokenAnswersGiveTheServiceErrors) {
  service->addFault(0, Fault::status(200, "not json").times(1));
  auto token = api().LauncherToken(Context::background(), "bob", "hunter2", "");
  EXPECT_EQ(token.error().message(), "Máy chủ trả lời không hợp lệ");

  service->addFault(0, Fault::status(200, "{\"ok\":true,\"token\":\"" + std::string(2 << 20, 'x') + "\"}").times(1));
  token = api().LauncherToken(Context::background(), "bob", "hunter2", "");
  EXPECT_EQ(token.error().message(), "Máy chủ trả lời không hợp lệ") << "cut at 1 MiB, so not JSON";

  for (int i = 0; i < 3; ++i) service->addFault(i, Fault::cut());
  token = api().LauncherToken(Context::background(), "bob", "hunter2", "");
  EXPECT_TRUE(Is(token.error(), errNetwork)) << token.error().message();
  service->clearFaults();

  for (int i = 0; i < 3; ++i) service->addFault(i, Fault::hang());
  auto [ctx, release] = Context::withTimeout(Context::background(), 300ms);
  const auto start = Context::Clock::now();
  token = api().LauncherToken(ctx, "bob", "hunter2", "");
  EXPECT_LT(Context::Clock::now() - start, 3s) << "no hang past the caller's limit";
  EXPECT_TRUE(Is(token.error(), errNetwork));
  release();
}

TEST_F(FailoverTest, WorkersFillTheStateFromTheService) {
  service->setOnline(4321);
  service->setLauncherJson(R"({"notice":"Bảo trì 22h","news":[{"date":"2026-12-01","title":"Tin mới","url":"u"}]})");
  service->addFault(0, Fault::status(502).at("/status"));  // the poll fails over to a fallback
  auto [stop, raise] = Context::withCancel(Context::background());
  app::fetchConfig(*app, stop);
  std::thread poll([&, s = stop] { app::pollStatus(*app, s); });
  for (int i = 0; i < 200 && !state()["onlineKnown"].get<bool>(); ++i) std::this_thread::sleep_for(10ms);
  raise();
  poll.join();
  const Json s = state();
  EXPECT_EQ(s["online"], 4321);
  EXPECT_EQ(s["config"]["notice"], "Bảo trì 22h");
  ASSERT_EQ(s["config"]["news"].size(), 1u);
  const auto polls = service->requests(1, "/status");
  ASSERT_FALSE(polls.empty());
  EXPECT_EQ(polls[0].target.rfind("/status?t=", 0), 0u) << "the fallback gets the same path and time parameter";
}

}  // namespace
}  // namespace klmr
