// Endpoint handlers of the page's API. Each takes `app.mu` briefly and answers with the JSON reply
// conventions.
#pragma once

#include <functional>
#include <string>

#include "app/app.h"
#include "app/http_types.h"
#include "core/json.h"

namespace klmr::app {

// GET /api/state: one consistent snapshot from which the page draws everything.
void hState(App& app, const Request& req, Response& res);
Json stateReply(App& app);
// The same reply as compact JSON text without the final newline, written without building the tree.
std::string stateReplyText(App& app);

// POST /api/settings
void hSettings(App& app, const Request& req, Response& res);

// POST /api/accounts/save, /api/accounts/delete
void hAccountSave(App& app, const Request& req, Response& res);
void hAccountDelete(App& app, const Request& req, Response& res);

// POST /api/accounts/import, /api/share/create, /api/share/list, /api/share/revoke
void hAccountImport(App& app, const Request& req, Response& res);
void hShareCreate(App& app, const Request& req, Response& res);
void hShareList(App& app, const Request& req, Response& res);
void hShareRevoke(App& app, const Request& req, Response& res);
// Saves the account of a share link (replacing the code of one already saved) and highlights it.
Result<Account> importShare(App& app, const std::string& link);
// The credentials of an owned account; a shared one cannot be shared further.
Result<Credentials> credsFor(App& app, const std::string& id);

// POST /api/play, /api/stop
void hPlay(App& app, const Request& req, Response& res);
void hStop(App& app, const Request& req, Response& res);
// Tells the service that a logged-in game has ended (at most 5 s; the result is of no use).
void reportGameClosed(App& app, const std::string& username, const std::string& token, int exitCode);
// The game of `id` ("guest" when empty) is registered, or every game slot is taken.
bool mainRunning(App& app, const std::string& id);

// POST /api/click/start, /stop, /add, /step, /clear, /loops
void hClickStart(App& app, const Request& req, Response& res);
void hClickStop(App& app, const Request& req, Response& res);
void hClickAdd(App& app, const Request& req, Response& res);
void hClickStep(App& app, const Request& req, Response& res);
void hClickClear(App& app, const Request& req, Response& res);
void hClickLoops(App& app, const Request& req, Response& res);
extern const Error errClickBadAction;  // "Thao tác không hợp lệ"
extern const Error errClickNoInput;    // the system cannot click into game windows
void clickRoutes(Router& router, App& app);

// Opens a folder in the system's file browser.
using FolderOpener = std::function<Error(const std::string& folder)>;

// POST /api/support: writes "support-<local date>-<time>.txt" into the data folder with the versions
// (launcher, page engine, system), the settings, the account count by kind (no names), the running
// games and the last lines of the log; opens the folder; replies with the file's path.
void hSupport(App& app, const Request& req, Response& res, const FolderOpener& openFolder);
// POST /api/open
void hOpen(App& app, const Request& req, Response& res);

// POST /api/quit: in browser mode, ends the launcher as closing its window would.
void hQuit(App& app, const Request& req, Response& res);
extern const Error errQuitNoBrowser;  // "Launcher không chạy trong trình duyệt"
// Opens an http(s) address with a host in the system browser; anything else is refused.
Error openBrowser(const std::string& text);

}  // namespace klmr::app
