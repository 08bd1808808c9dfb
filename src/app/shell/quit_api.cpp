#include "app/api.h"
#include "http/reply.h"

namespace klmr::app {

const Error errQuitNoBrowser = Error::New("Launcher không chạy trong trình duyệt");

void hQuit(App& app, const Request&, Response& res) {
  // With a window the user closes the window; only the browser's page has no other way out.
  if (!app.browser.load() || !app.quit) {
    fail(res, errQuitNoBrowser);
    return;
  }
  app.quit();
  writeOK(res);
}

}  // namespace klmr::app
