// The auto-click endpoints: start and stop a sequence, add a point by clicking in the game window, edit
// points, clear, set the loop count. Editing endpoints answer with the resulting sequence.
#include "app/api.h"
#include "app/click/clicker.h"
#include "app/http_types.h"
#include "http/reply.h"

namespace klmr::app {

const Error errClickBadAction = Error::New("Thao tác không hợp lệ");
const Error errClickNoInput = Error::New("Máy này không gửi được click vào cửa sổ game (chỉ có trên Windows)");

namespace {

struct ClickRequest {
  std::string id;
  std::int64_t index = 0;
  std::string action;
  std::int64_t waitMs = 0;
  std::int64_t loops = 0;
};

Error decodeJSON(const Json& j, ClickRequest& r) {
  return FieldReader(j, "clickReq")
      .get("id", r.id)
      .get("index", r.index)
      .get("action", r.action)
      .get("waitMs", r.waitMs)
      .get("loops", r.loops)
      .error();
}

// False (with the error written) when the body does not decode.
bool readClick(const Request& req, Response& res, ClickRequest& out) {
  if (Error e = readBody(req, out)) {
    fail(res, e);
    return false;
  }
  return true;
}

void writeSpot(Response& res, const ClickSpot& s) {
  Json steps = Json::array();
  for (const auto& step : s.steps) steps.push_back(toJSON(step));
  writeJSON(res, Json{{"ok", true}, {"steps", std::move(steps)}, {"loops", s.loops}});
}

void writeSpotOr(Response& res, const Result<ClickSpot>& r) {
  if (r.ok()) {
    writeSpot(res, *r);
  } else {
    failWith(res, r.error(), Json::object());
  }
}

}  // namespace

void hClickStart(App& app, const Request& req, Response& res) {
  ClickRequest r;
  if (!readClick(req, res, r)) return;
  if (!app.click->inputAvailable()) return fail(res, errClickNoInput);
  if (Error e = app.click->Start(r.id)) return failWith(res, e, Json::object());
  writeOK(res);
}

void hClickStop(App& app, const Request& req, Response& res) {
  ClickRequest r;
  if (!readClick(req, res, r)) return;
  app.click->Stop(r.id);
  writeOK(res);
}

void hClickAdd(App& app, const Request& req, Response& res) {
  ClickRequest r;
  if (!readClick(req, res, r)) return;
  if (!app.click->inputAvailable()) return fail(res, errClickNoInput);
  writeSpotOr(res, app.click->AddPick(req.ctx, r.id));
}

void hClickStep(App& app, const Request& req, Response& res) {
  ClickRequest r;
  if (!readClick(req, res, r)) return;
  Clicker& c = *app.click;
  if (r.action == "up") return writeSpotOr(res, c.MoveStep(r.id, r.index, -1));
  if (r.action == "down") return writeSpotOr(res, c.MoveStep(r.id, r.index, +1));
  if (r.action == "remove") return writeSpotOr(res, c.RemoveStep(r.id, r.index));
  if (r.action == "wait") return writeSpotOr(res, c.SetWait(r.id, r.index, r.waitMs));
  failWith(res, errClickBadAction, Json::object());
}

void hClickClear(App& app, const Request& req, Response& res) {
  ClickRequest r;
  if (!readClick(req, res, r)) return;
  if (Error e = app.click->Clear(r.id)) return failWith(res, e, Json::object());
  writeSpot(res, app.click->spot(r.id));
}

void hClickLoops(App& app, const Request& req, Response& res) {
  ClickRequest r;
  if (!readClick(req, res, r)) return;
  writeSpotOr(res, app.click->SetLoops(r.id, r.loops));
}

void clickRoutes(Router& router, App& app) {
  router.add("POST", "/api/click/start", [&app](const Request& q, Response& r) { hClickStart(app, q, r); });
  router.add("POST", "/api/click/stop", [&app](const Request& q, Response& r) { hClickStop(app, q, r); });
  router.add("POST", "/api/click/add", [&app](const Request& q, Response& r) { hClickAdd(app, q, r); });
  router.add("POST", "/api/click/step", [&app](const Request& q, Response& r) { hClickStep(app, q, r); });
  router.add("POST", "/api/click/clear", [&app](const Request& q, Response& r) { hClickClear(app, q, r); });
  router.add("POST", "/api/click/loops", [&app](const Request& q, Response& r) { hClickLoops(app, q, r); });
}

}  // namespace klmr::app
