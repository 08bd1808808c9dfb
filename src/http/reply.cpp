#include "http/reply.h"

#include "core/loginerr.h"

namespace klmr::http {

void writeJSON(Response& res, const Json& value) {
  res.setHeader("Content-Type", "application/json; charset=utf-8");
  res.setHeader("Cache-Control", "no-store");
  res.body = encodeCompact(value);
}

void writeRawJSON(Response& res, std::string text) {
  res.setHeader("Content-Type", "application/json; charset=utf-8");
  res.setHeader("Cache-Control", "no-store");
  res.body = std::move(text);
  res.body += '\n';
}

void writePassedJSON(Response& res, std::string text) {
  res.setHeader("Content-Type", "application/json; charset=utf-8");
  res.setHeader("Cache-Control", "no-store");
  res.body = std::move(text);
}

Json failureReply(const Error& err, const Json& extra) {
  const bool network = Is(err, errNetwork);
  // A bare network failure shows the plain sentence; the transport detail is of no use to the player.
  const std::string text = network && AsLoginError(err) == nullptr ? errNetwork.message() : err.message();
  Json reply = {{"ok", false}, {"error", text}, {"network", network}};
  if (std::string code = ErrorCode(err); !code.empty()) reply["code"] = code;
  for (auto it = extra.begin(); it != extra.end(); ++it) reply[it.key()] = it.value();
  return reply;
}

void fail(Response& res, const Error& err) { writeJSON(res, failureReply(err)); }

void failWith(Response& res, const Error& err, const Json& extra) { writeJSON(res, failureReply(err, extra)); }

void writeOK(Response& res) { writeJSON(res, Json{{"ok", true}}); }

}  // namespace klmr::http
