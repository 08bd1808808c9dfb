#include "core/loginerr.h"

#include <gtest/gtest.h>

namespace klmr {
namespace {

TEST(LoginErr, MapError) {
  const std::string exactly300(300, 'x');
  const struct {
    int status;
    std::string text;
    std::string message;
    std::string code;
  } cases[] = {
      {400, "  INVALID_Credentials ", "Sai tên đăng nhập hoặc mật khẩu", "other"},
      {401, "wrong_password", "Sai tên đăng nhập hoặc mật khẩu", "bad_login"},
      {403, "", "Tài khoản không được phép đăng nhập", "locked"},
      {429, "", "Bạn thử quá nhiều lần, vui lòng thử lại sau", "rate_limited"},
      {502, "gateway exploded", "Máy chủ đang bảo trì, vui lòng thử lại sau", "server"},
      {502, "maintenance", "Máy chủ đang bảo trì", "server"},
      {400, exactly300, exactly300, "other"},
      {400, exactly300 + "y", "Máy chủ từ chối yêu cầu (mã 400)", "other"},
      {400, "  Tên đã có người dùng  ", "Tên đã có người dùng", "other"},
      {404, "", "Máy chủ chưa hỗ trợ tính năng này, hãy cập nhật launcher hoặc thử lại sau", "server"},
      {200, "", "Máy chủ từ chối yêu cầu (mã 200)", "server"},
      {409, "", "Máy chủ từ chối yêu cầu (mã 409)", "other"},
      {418, "share_revoked", "Link chia sẻ đã bị thu hồi", "other"},
  };
  for (const auto& c : cases) {
    const Error e = mapError(c.status, c.text);
    ASSERT_NE(AsAPIError(e), nullptr);
    EXPECT_EQ(AsAPIError(e)->status, c.status);
    EXPECT_EQ(e.message(), c.message) << c.status << " " << c.text.substr(0, 30);
    EXPECT_EQ(ErrorCode(e), c.code) << c.status;
  }
}

TEST(LoginErr, CodePrecedenceAndPlainErrors) {
  const Error net = networkError(Error::New("dial tcp: refused"));
  EXPECT_EQ(net.message(), "Không kết nối được máy chủ: dial tcp: refused");
  EXPECT_EQ(ErrorCode(net), "network");
  EXPECT_EQ(ErrorCode(Error::Login("bad_login", "x", net)), "bad_login") << "a login error's own code first";
  EXPECT_EQ(ErrorCode(Error::New("disk full")), "");
  EXPECT_EQ(ErrorCode(errMissingLogin), "other");
  EXPECT_EQ(errTooManyGames.message(), "Đã mở tối đa 5 game cùng lúc, hãy dừng bớt một game");
}

TEST(LoginErr, VerifyError) {
  const struct {
    Error in;
    std::string code;
    std::string message;
  } cases[] = {
      {mapError(503, ""), "server",
       "Máy chủ đang bảo trì hoặc bận nên chưa kiểm tra được mật khẩu. Vui lòng thử lại sau."},
      {networkError(Error::New("timeout")), "network",
       "Không kết nối được máy chủ nên chưa kiểm tra được mật khẩu. Hãy kiểm tra mạng rồi thử lại."},
      {mapError(401, ""), "bad_login", "Sai tên tài khoản hoặc mật khẩu."},
      {mapError(429, ""), "rate_limited", "Bạn đăng nhập quá nhiều lần, vui lòng đợi khoảng 10 phút rồi thử lại."},
      {mapError(403, ""), "locked", "Tài khoản không được phép đăng nhập"},
  };
  for (const auto& c : cases) {
    const Error out = VerifyError(c.in);
    ASSERT_NE(AsLoginError(out), nullptr) << c.code;
    EXPECT_EQ(ErrorCode(out), c.code);
    EXPECT_EQ(out.message(), c.message);
    EXPECT_TRUE(Is(out, c.in)) << "the original error stays reachable";
  }
  const Error local = Error::New("cannot decrypt");
  EXPECT_TRUE(Is(VerifyError(local), local));
  EXPECT_EQ(AsLoginError(VerifyError(local)), nullptr) << "an error without code passes unchanged";
}

TEST(LoginErr, PlayError) {
  EXPECT_EQ(PlayError(mapError(401, ""), "shared", "bob").message(),
            "Link chia sẻ của tài khoản bob đã bị thu hồi hoặc không còn dùng được. Hãy xin chủ tài khoản link mới.");
  EXPECT_EQ(PlayError(mapError(401, ""), "owned", "an%sna").message(),
            "Mật khẩu đã lưu của tài khoản an%sna không còn đúng (có thể mật khẩu đã được đổi). Hãy nhập lại mật khẩu.");
  const Error limited = PlayError(mapError(429, ""), "owned", "bob");
  EXPECT_EQ(ErrorCode(limited), "rate_limited");
  EXPECT_EQ(limited.message(), "Bạn đăng nhập quá nhiều lần, vui lòng đợi khoảng 10 phút rồi thử lại.");
  const Error locked = mapError(403, "");
  EXPECT_TRUE(Is(PlayError(locked, "shared", "bob"), locked));
  EXPECT_EQ(PlayError(locked, "shared", "bob").message(), locked.message());
}

}  // namespace
}  // namespace klmr
