#include "core/accountapi.h"

#include <gtest/gtest.h>

#include "core/loginerr.h"
#include "fake_http.h"

namespace klmr {
namespace {

using test::answer;
using test::FakeHttp;

// A service that answers every call with one fixed reply.
struct Service {
  explicit Service(int status, std::string body)
      : http([status, body](const Context&, const platform::HttpRequest&, std::atomic<bool>& sent)
                 -> Result<platform::HttpAnswer> {
          sent = true;
          return answer(status, body);
        }),
        api{&http, "https://svc.example/", NewHosts({"https://svc.example"}), {Duration(1), Duration(1)}} {}

  Json lastBody() const { return Json::parse(*http.requests().back().body); }

  FakeHttp http;
  AccountAPI api;
};

TEST(AccountAPI, LauncherTokenRequestShapes) {
  Service s(200, R"({"ok":true,"token":"T1"})");
  auto token = s.api.LauncherToken(Context::background(), "bob", "pw", "");
  ASSERT_TRUE(token.ok());
  EXPECT_EQ(*token, "T1");
  const auto req = s.http.requests().back();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.url, "https://svc.example/account/api/launcher-token");
  EXPECT_EQ(req.headers, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json"},
                                                                          {"Accept", "application/json"}}));
  EXPECT_EQ(s.lastBody(), Json({{"username", "bob"}, {"password", "pw"}}));

  (void)s.api.LauncherToken(Context::background(), "bob", "pw", "CODE");
  EXPECT_EQ(s.lastBody(), Json({{"username", "bob"}, {"shareCode", "CODE"}})) << "no password key with a share code";
}

TEST(AccountAPI, ReplyMapping) {
  const std::string cut(1 << 20, ' ');
  const struct {
    int status;
    std::string body;
    int wantStatus;
    std::string message;
    std::string code;
  } cases[] = {
      {200, R"({"ok":false,"error":"rate_limited"})", 400, "Bạn thử quá nhiều lần, vui lòng thử lại sau", "other"},
      {401, "", 401, "Sai tên đăng nhập hoặc mật khẩu", "bad_login"},
      {200, "<html>", 200, "Máy chủ trả lời không hợp lệ", "server"},
      {200, R"({"ok":"yes"})", 200, "Máy chủ trả lời không hợp lệ", "server"},
      {403, R"({"ok":false,"message":"Tài khoản bị cấm chat"})", 403, "Tài khoản bị cấm chat", "locked"},
      {200, R"({"ok":true,"token":""})", 200, "Máy chủ không cấp mã đăng nhập", "server"},
      {200, R"({"ok":true})", 200, "Máy chủ không cấp mã đăng nhập", "server"},
  };
  for (const auto& c : cases) {
    Service s(c.status, c.body);
    auto token = s.api.LauncherToken(Context::background(), "bob", "pw", "");
    ASSERT_FALSE(token.ok()) << c.body;
    ASSERT_NE(AsAPIError(token.error()), nullptr) << c.body;
    EXPECT_EQ(AsAPIError(token.error())->status, c.wantStatus) << c.body;
    EXPECT_EQ(token.error().message(), c.message);
    EXPECT_EQ(ErrorCode(token.error()), c.code);
  }
}

TEST(AccountAPI, TransportFailureIsANetworkError) {
  FakeHttp http([](const Context&, const platform::HttpRequest&, std::atomic<bool>&) -> Result<platform::HttpAnswer> {
    return Error::New("connection refused");
  });
  AccountAPI api{&http, "https://svc.example", NewHosts({"https://svc.example"}), {Duration(1), Duration(1)}};
  auto code = api.ShareCreate(Context::background(), "label", "bob", "pw", "");
  ASSERT_FALSE(code.ok());
  EXPECT_TRUE(Is(code.error(), errNetwork));
  EXPECT_EQ(code.error().message(), "Không kết nối được máy chủ: connection refused");
  EXPECT_EQ(ErrorCode(code.error()), "network");
}

TEST(AccountAPI, ShareCallsKeepRawValues) {
  Service s(200, R"({"ok":true,"keys":[{"id":12345678901234567890123,"label":"Bạn A","createdAt":1700000000,)"
                 R"("lastUsedAt":null,"revoked":false,"extra":[1]},{"id":"k-2","revoked":true}]})");
  auto keys = s.api.ShareList(Context::background(), "bob", "pw", "ignored");
  ASSERT_TRUE(keys.ok()) << keys.error().message();
  ASSERT_EQ(keys->size(), 2u);
  EXPECT_EQ((*keys)[0].id, "12345678901234567890123") << "a big number stays exact";
  EXPECT_EQ((*keys)[0].label, "Bạn A");
  EXPECT_EQ((*keys)[0].createdAt, "1700000000");
  EXPECT_EQ((*keys)[0].lastUsedAt, "null");
  EXPECT_EQ((*keys)[1].id, "\"k-2\"");
  EXPECT_TRUE((*keys)[1].revoked);
  EXPECT_EQ(s.lastBody(), Json({{"username", "bob"}, {"password", "pw"}})) << "the share code is not sent";

  Service none(200, R"({"ok":true})");
  auto empty = none.api.ShareList(Context::background(), "bob", "pw", "");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());

  Service created(200, R"({"ok":true,"code":""})");
  auto code = created.api.ShareCreate(Context::background(), "x", "bob", "pw", "");
  ASSERT_FALSE(code.ok());
  EXPECT_EQ(code.error().message(), "Máy chủ không tạo được link chia sẻ");
  EXPECT_EQ(created.lastBody(), Json({{"username", "bob"}, {"password", "pw"}, {"label", "x"}}));
}

TEST(AccountAPI, AutoCallChecksBeforeAnyTrafficAndPassesTheReplyThrough) {
  Service s(200, "  {\"ok\":true,\"state\":{\"z\":1,\"a\":[]},\"unknown\":\"kept\"} \n");
  auto bad = s.api.AutoCall(Context::background(), "pause", Json::object(), "bob", "T");
  EXPECT_EQ(bad.error().message(), "unknown auto action \"pause\"");
  auto noToken = s.api.AutoCall(Context::background(), "status", Json::object(), "bob", "");
  ASSERT_NE(AsAPIError(noToken.error()), nullptr);
  EXPECT_EQ(AsAPIError(noToken.error())->status, 409);
  EXPECT_EQ(ErrorCode(noToken.error()), "other");
  EXPECT_TRUE(s.http.requests().empty());

  auto reply = s.api.AutoCall(Context::background(), "start", Json{{"task", "boss"}, {"token", "T2"}}, "bob", "T");
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(*reply, "  {\"ok\":true,\"state\":{\"z\":1,\"a\":[]},\"unknown\":\"kept\"} \n") << "byte for byte";
  EXPECT_EQ(s.http.requests().back().url, "https://svc.example/account/api/auto/start");
  EXPECT_EQ(s.lastBody(), Json({{"username", "bob"}, {"token", "T2"}, {"task", "boss"}}));
}

TEST(AccountAPI, ClosedGameAndSession) {
  Service s(200, R"({"ok":true,"closed":2,"connected":true,"charId":9007199254740993,"chars":[{"id":1,"name":"A"}]})");
  auto nothing = s.api.ReportGameClosed(Context::background(), "bob", 3, "");
  ASSERT_TRUE(nothing.ok());
  EXPECT_EQ(*nothing, 0);
  EXPECT_TRUE(s.http.requests().empty()) << "no token: nothing is sent";

  auto closed = s.api.ReportGameClosed(Context::background(), "bob", -1, "T");
  ASSERT_TRUE(closed.ok());
  EXPECT_EQ(*closed, 2);
  EXPECT_EQ(s.lastBody(), Json({{"username", "bob"}, {"token", "T"}, {"exitCode", -1}}));

  auto session = s.api.Session(Context::background(), "bob", "T");
  ASSERT_TRUE(session.ok());
  EXPECT_TRUE(session->connected);
  EXPECT_EQ(session->charId, 9007199254740993);
  ASSERT_EQ(session->chars.size(), 1u);
  EXPECT_EQ(session->chars[0].name, "A");

  auto noSession = s.api.Session(Context::background(), "", "T");
  EXPECT_EQ(noSession.error().message(), "Tài khoản này chưa vào game từ launcher");
  EXPECT_EQ(ErrorCode(noSession.error()), "");
}

}  // namespace
}  // namespace klmr
