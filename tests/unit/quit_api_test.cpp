// The page's way out in browser mode, as a pure handler over an application record.
#include <gtest/gtest.h>

#include "app/api.h"
#include "app/app.h"
#include "test_dir.h"

namespace klmr::app {
namespace {

TEST(QuitApi, EndsTheLauncherOnlyFromTheBrowser) {
  const struct {
    const char* name;
    bool browser;
    bool hasAction;
    bool ok;
  } cases[] = {
      {"page in the browser", true, true, true},
      {"page in the window", false, true, false},
      {"browser, exit not wired yet", true, false, false},
      {"neither", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    auto app = newApp("Kalmirova", dir.path());
    int quits = 0;
    app->browser = c.browser;
    if (c.hasAction) app->quit = [&quits] { ++quits; };

    Request req;
    req.method = "POST";
    req.body = "{}";
    Response res;
    hQuit(*app, req, res);

    auto reply = decodeDocument(res.body);
    ASSERT_TRUE(reply.ok()) << res.body;
    EXPECT_EQ((*reply)["ok"], c.ok) << res.body;
    EXPECT_EQ(quits, c.ok ? 1 : 0);
    if (!c.ok) {
      EXPECT_EQ((*reply)["error"], errQuitNoBrowser.message());
    }
    // The page learns the mode from the state it polls.
    EXPECT_EQ(stateReply(*app)["browser"], c.browser);
  }
}

}  // namespace
}  // namespace klmr::app
