// The auto-click endpoints as pure handlers over an application record with an in-memory desktop.
#include <gtest/gtest.h>

#include "app/api.h"
#include "app/app.h"
#include "app/click/clicker.h"
#include "app/games/manager.h"
#include "fake_click.h"
#include "fake_http.h"
#include "test_dir.h"

#ifndef _WIN32
#include <cerrno>

#include "platform/posix/file_faults.h"
#endif

namespace klmr::app {
namespace {

using test::FakeClickWin;
using test::StepTimer;

class ClickApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win = std::make_shared<FakeClickWin>();
    win->windows = {{4242, 0xA}};
    auto http = std::make_shared<test::FakeHttp>(
        [](const Context&, const platform::HttpRequest&, std::atomic<bool>&) -> Result<platform::HttpAnswer> {
          return Error::New("offline");
        });
    app = newApp("Kalmirova", dir.path(), ServiceSetup{NewHosts({"https://svc.example"}), http, {Duration(1), Duration(1)}});
    app->click = std::make_unique<Clicker>(dir.path(), win, instanceList(*app), timer.fn());
    auto& reg = app->game->registry();
    ASSERT_FALSE(reg.Reserve("owned:an", "an", 1));
    ASSERT_TRUE(reg.Attach("owned:an", 4242, [] { return Error(); }));
    ASSERT_FALSE(reg.Reserve("guest", "", 1));  // still starting
  }

  void TearDown() override { app->click.reset(); }

  Json call(void (*handler)(App&, const Request&, Response&), const std::string& body) {
    Request req;
    req.method = "POST";
    req.body = body;
    Response res;
    handler(*app, req, res);
    EXPECT_EQ(res.status, 200);
    auto doc = decodeDocument(res.body);
    EXPECT_TRUE(doc.ok()) << res.body;
    return doc.ok() ? *doc : Json();
  }

  // Three points stored through the endpoints' own engine.
  void threePoints() {
    win->cursorWindow = 0xA;
    for (double x : {0.1, 0.2, 0.3}) {
      win->cursor = ClickStep{x, 0.5, 1000};
      app->click->AddAtCursor(4242);
    }
  }

  TestDir dir;
  std::shared_ptr<FakeClickWin> win;
  StepTimer timer;
  std::unique_ptr<App> app;
};

TEST_F(ClickApiTest, StepActions) {
  threePoints();
  struct Case {
    std::string body;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {R"({"id":"owned:an","index":1,"action":"wait","waitMs":0})",
       R"({"ok":true,"steps":[{"x":0.1,"y":0.5,"waitMs":1000},{"x":0.2,"y":0.5,"waitMs":1000},{"x":0.3,"y":0.5,"waitMs":1000}],"loops":0})"},
      {R"({"id":"owned:an","index":1,"action":"wait","waitMs":50})",
       R"({"ok":true,"steps":[{"x":0.1,"y":0.5,"waitMs":1000},{"x":0.2,"y":0.5,"waitMs":100},{"x":0.3,"y":0.5,"waitMs":1000}],"loops":0})"},
      {R"({"id":"owned:an","index":1,"action":"wait","waitMs":99999999999})",
       R"({"ok":true,"steps":[{"x":0.1,"y":0.5,"waitMs":1000},{"x":0.2,"y":0.5,"waitMs":60000},{"x":0.3,"y":0.5,"waitMs":1000}],"loops":0})"},
      {R"({"id":"owned:an","index":2,"action":"up"})",
       R"({"ok":true,"steps":[{"x":0.1,"y":0.5,"waitMs":1000},{"x":0.3,"y":0.5,"waitMs":1000},{"x":0.2,"y":0.5,"waitMs":60000}],"loops":0})"},
      {R"({"id":"owned:an","index":0,"action":"down"})",
       R"({"ok":true,"steps":[{"x":0.3,"y":0.5,"waitMs":1000},{"x":0.1,"y":0.5,"waitMs":1000},{"x":0.2,"y":0.5,"waitMs":60000}],"loops":0})"},
      {R"({"id":"owned:an","index":0,"action":"remove"})",
       R"({"ok":true,"steps":[{"x":0.1,"y":0.5,"waitMs":1000},{"x":0.2,"y":0.5,"waitMs":60000}],"loops":0})"},
      {R"({"id":"owned:an","index":0,"action":"up"})", R"({"ok":false,"error":"Không có điểm này","network":false})"},
      {R"({"id":"owned:an","index":-7,"action":"remove"})", R"({"ok":false,"error":"Không có điểm này","network":false})"},
      {R"({"id":"owned:an","index":0,"action":"delete"})", R"({"ok":false,"error":"Thao tác không hợp lệ","network":false})"},
      {R"({"id":"owned:an","index":0})", R"({"ok":false,"error":"Thao tác không hợp lệ","network":false})"},
      {R"({"id":"owned:an","index":"0","action":"remove"})", ""},  // a decoding error: only "ok" false is checked
      {R"({"id":"owned:nobody","index":0,"action":"remove"})", R"({"ok":false,"error":"Không có điểm này","network":false})"},
  };
  for (const auto& c : cases) {
    const Json reply = call(hClickStep, c.body);
    if (c.reply.empty()) {
      EXPECT_EQ(reply["ok"], false) << c.body;
    } else {
      EXPECT_EQ(reply.dump(), c.reply) << c.body;
    }
  }
  EXPECT_EQ(app->click->spot("owned:an").steps.size(), 2u);
}

TEST_F(ClickApiTest, LoopsClearAndStop) {
  threePoints();
  EXPECT_EQ(call(hClickLoops, R"({"id":"owned:an","loops":-3})")["loops"], 0);
  EXPECT_EQ(call(hClickLoops, R"({"id":"owned:an","loops":12})")["loops"], 12);
  EXPECT_EQ(call(hClickClear, R"({"id":"owned:an"})").dump(), R"({"ok":true,"steps":[],"loops":12})");
  EXPECT_EQ(call(hClickClear, R"({"id":"owned:nobody"})").dump(), R"({"ok":true,"steps":[],"loops":0})");
  EXPECT_EQ(call(hClickStop, R"({"id":"owned:an"})").dump(), R"({"ok":true})");
  EXPECT_EQ(call(hClickStop, "{}").dump(), R"({"ok":true})");
  EXPECT_EQ(call(hClickStop, "not json")["ok"], false);
}

#ifndef _WIN32  // the fault comes from the Linux file layer's test seam
// An edit that cannot be written answers with the reason instead of ok.
TEST_F(ClickApiTest, EditsThatCannotBeSavedSaySo) {
  threePoints();
  const struct {
    void (*handler)(App&, const Request&, Response&);
    const char* body;
  } cases[] = {
      {hClickStep, R"({"id":"owned:an","index":0,"action":"wait","waitMs":300})"},
      {hClickStep, R"({"id":"owned:an","index":0,"action":"down"})"},
      {hClickLoops, R"({"id":"owned:an","loops":4})"},
      {hClickClear, R"({"id":"owned:an"})"},
  };
  for (const auto& c : cases) {
    platform::posix::failNextFileStep(platform::posix::FileStep::Write, ENOSPC);
    const Json reply = call(c.handler, c.body);
    platform::posix::clearFileFaults();
    EXPECT_EQ(reply["ok"], false) << c.body;
    EXPECT_EQ(reply.value("error", "").rfind(
                  "Không lưu được chuỗi click, thay đổi chỉ giữ đến khi tắt launcher: write ", 0),
              0u)
        << reply;
  }
}
#endif

TEST_F(ClickApiTest, StartAndStop) {
  EXPECT_EQ(call(hClickStart, R"({"id":"guest"})")["error"], "Game của tài khoản này chưa mở (hoặc chưa mở xong)");
  EXPECT_EQ(call(hClickStart, R"({"id":"owned:an"})")["error"],
            "Chưa có điểm click: bấm 🎯 Thêm điểm, hoặc đưa chuột tới chỗ cần click trong game rồi bấm F7");
  threePoints();
  EXPECT_EQ(call(hClickStart, R"({"id":"owned:an"})").dump(), R"({"ok":true})");
  ASSERT_TRUE(timer.waitFor(1));
  const Json state = stateReply(*app);
  EXPECT_EQ(state["autoClick"]["owned:an"]["running"], true);
  EXPECT_EQ(state["autoClick"]["owned:an"]["clicks"], 1);
  EXPECT_EQ(state["autoClick"]["guest"]["steps"], Json::array());
  EXPECT_EQ(call(hClickStop, R"({"id":"owned:an"})").dump(), R"({"ok":true})");
  EXPECT_EQ(stateReply(*app)["autoClick"]["owned:an"]["running"], false);
}

TEST_F(ClickApiTest, AddWaitsForThePick) {
  win->onPick = [](const Context&, WindowHandle) -> Result<ClickStep> { return ClickStep{0.25, 0.5, 1000}; };
  EXPECT_EQ(call(hClickAdd, R"({"id":"owned:an"})").dump(),
            R"({"ok":true,"steps":[{"x":0.25,"y":0.5,"waitMs":1000}],"loops":0})");
  win->onPick = nullptr;
  EXPECT_EQ(call(hClickAdd, R"({"id":"owned:an"})")["error"], "Đã huỷ chọn điểm");
  EXPECT_EQ(call(hClickAdd, R"({"id":"guest"})")["error"], "Game của tài khoản này chưa mở (hoặc chưa mở xong)");
}

TEST_F(ClickApiTest, WithoutGameInputStartAndAddFailClearly) {
  win->usable = false;
  threePoints();
  for (auto handler : {hClickStart, hClickAdd}) {
    EXPECT_EQ(call(handler, R"({"id":"owned:an"})")["error"],
              "Máy này không gửi được click vào cửa sổ game (chỉ có trên Windows)");
  }
  EXPECT_EQ(call(hClickLoops, R"({"id":"owned:an","loops":2})")["ok"], true) << "editing still works";
  EXPECT_FALSE(stateReply(*app)["autoClick"]["owned:an"]["running"].get<bool>());
}

}  // namespace
}  // namespace klmr::app
