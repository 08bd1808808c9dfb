// Endpoint handlers of the page's API. Each takes `app.mu` briefly and answers with the JSON reply
// conventions.
#pragma once

#include "app/app.h"
#include "app/http.h"
#include "core/json.h"

namespace klmr::app {

// GET /api/state: one consistent snapshot from which the page draws everything.
void hState(App& app, const Request& req, Response& res);
Json stateReply(App& app);

// POST /api/settings
void hSettings(App& app, const Request& req, Response& res);

// POST /api/open
void hOpen(App& app, const Request& req, Response& res);
// Opens an http(s) address with a host in the system browser; anything else is refused.
Error openBrowser(const std::string& text);

}  // namespace klmr::app
