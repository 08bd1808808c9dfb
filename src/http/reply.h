// The JSON reply conventions of the page's API: every reply has status 200; success is an object with
// "ok" true, failure {"ok": false, "error", "network", "code" when set, extra keys last}.
#pragma once

#include "base/error.h"
#include "core/json.h"
#include "http/message.h"

namespace klmr::http {

inline constexpr std::size_t kMaxRequestBody = 65536;

void writeJSON(Response& res, const Json& value);
// A reply that is already compact JSON text made by the launcher (a line feed is added).
void writeRawJSON(Response& res, std::string text);
// Another party's JSON reply passed on byte for byte (nothing added or trimmed).
void writePassedJSON(Response& res, std::string text);
void fail(Response& res, const Error& err);
void failWith(Response& res, const Error& err, const Json& extra);
// The failure object itself (what failWith writes).
Json failureReply(const Error& err, const Json& extra = Json::object());
// {"ok": true}
void writeOK(Response& res);

// Decodes the first JSON value of the body (at most 64 KiB) into `target`.
template <class T>
Error readBody(const Request& req, T& target) {
  if (req.bodyTooLarge) return errBodyTooLarge;
  auto doc = decodeFirstValue(req.body, kMaxRequestBody);
  if (!doc.ok()) return doc.error();
  return decodeJSON(*doc, target);
}

}  // namespace klmr::http
