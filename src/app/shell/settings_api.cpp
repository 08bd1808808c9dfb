#include "app/api.h"
#include "http/reply.h"

namespace klmr::app {

void hSettings(App& app, const Request& req, Response& res) {
  Settings next;  // all zero: keys left out count as zero before normalising
  if (Error e = readBody(req, next)) {
    fail(res, e);
    return;
  }
  Error saveErr;
  {
    std::lock_guard lock(app.mu);
    next.window = app.settings.window;  // the page cannot move the window
    next = Normalize(std::move(next));
    saveErr = SaveSettings(app.dataDir, next);
    if (!saveErr) app.settings = std::move(next);
  }
  if (saveErr) {
    fail(res, saveErr);
    return;
  }
  writeOK(res);
}

}  // namespace klmr::app
