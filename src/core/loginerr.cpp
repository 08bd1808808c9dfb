#include "core/loginerr.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "core/text.h"

namespace klmr {

const Error errNetwork = Error::New("Không kết nối được máy chủ");
const Error errTooManyGames =
    Error::New("Đã mở tối đa " + std::to_string(kMaxInstances) + " game cùng lúc, hãy dừng bớt một game");
const Error errMissingLogin = Error::Login("other", "Nhập tên đăng nhập và mật khẩu");

namespace {

constexpr const char* kBadCredentials = "Sai tên đăng nhập hoặc mật khẩu";
constexpr const char* kTooManyTries = "Bạn thử quá nhiều lần, vui lòng thử lại sau";
constexpr const char* kWaitTenMinutes = "Bạn đăng nhập quá nhiều lần, vui lòng đợi khoảng 10 phút rồi thử lại.";

const std::pair<std::string_view, const char*> kErrorTexts[] = {
    {"invalid_credentials", kBadCredentials},
    {"wrong_password", kBadCredentials},
    {"bad_credentials", kBadCredentials},
    {"invalid_share", "Link chia sẻ đã bị thu hồi hoặc không hợp lệ"},
    {"share_revoked", "Link chia sẻ đã bị thu hồi"},
    {"locked", "Tài khoản đang bị khóa"},
    {"rate_limited", kTooManyTries},
    {"maintenance", "Máy chủ đang bảo trì"},
};

constexpr std::size_t kMaxServiceText = 300;  // bytes of a service text shown as it is

std::string replaceFirst(std::string text, std::string_view what, std::string_view with) {
  if (auto pos = text.find(what); pos != std::string::npos) text.replace(pos, what.size(), with);
  return text;
}

}  // namespace

std::string statusMessage(int status) {
  switch (status) {
    case 401: return kBadCredentials;
    case 403: return "Tài khoản không được phép đăng nhập";
    case 404: return "Máy chủ chưa hỗ trợ tính năng này, hãy cập nhật launcher hoặc thử lại sau";
    case 429: return kTooManyTries;
    default: break;
  }
  if (status >= 500) return "Máy chủ đang bảo trì, vui lòng thử lại sau";
  return "Máy chủ từ chối yêu cầu (mã " + std::to_string(status) + ")";
}

Error mapError(int status, std::string_view text) {
  const std::string trimmed = trimSpace(text);
  const std::string key = asciiLower(trimmed);
  for (const auto& [k, sentence] : kErrorTexts) {
    if (key == k) return Error::API(status, sentence);
  }
  if (!trimmed.empty() && trimmed.size() <= kMaxServiceText && status < 500) return Error::API(status, trimmed);
  return Error::API(status, statusMessage(status));
}

std::string ErrorCode(const Error& err) {
  if (const LoginError* le = AsLoginError(err)) return le->code;
  if (Is(err, errNetwork)) return "network";
  if (const APIError* ae = AsAPIError(err)) {
    switch (ae->status) {
      case 401: return "bad_login";
      case 429: return "rate_limited";
      case 403: return "locked";
      default: break;
    }
    if (ae->status != 404 && ae->status < 500 && ae->status != 200) return "other";
    return "server";
  }
  return "";
}

Error VerifyError(const Error& err) {
  const std::string code = ErrorCode(err);
  if (code.empty()) return err;
  std::string message;
  if (code == "server") {
    message = "Máy chủ đang bảo trì hoặc bận nên chưa kiểm tra được mật khẩu. Vui lòng thử lại sau.";
  } else if (code == "network") {
    message = "Không kết nối được máy chủ nên chưa kiểm tra được mật khẩu. Hãy kiểm tra mạng rồi thử lại.";
  } else if (code == "bad_login") {
    message = "Sai tên tài khoản hoặc mật khẩu.";
  } else if (code == "rate_limited") {
    message = kWaitTenMinutes;
  } else {
    message = err.message();
  }
  return Error::Login(code, std::move(message), err);
}

Error PlayError(const Error& err, const std::string& kind, const std::string& username) {
  const std::string code = ErrorCode(err);
  if (code == "bad_login") {
    const char* pattern =
        kind == "shared"
            ? "Link chia sẻ của tài khoản %s đã bị thu hồi hoặc không còn dùng được. Hãy xin chủ tài khoản link mới."
            : "Mật khẩu đã lưu của tài khoản %s không còn đúng (có thể mật khẩu đã được đổi). Hãy nhập lại mật khẩu.";
    return Error::Login(code, replaceFirst(pattern, "%s", username), err);
  }
  if (code == "rate_limited") return Error::Login(code, kWaitTenMinutes, err);
  return err;
}

Error networkError(const Error& transport) { return Error::Wrap(errNetwork, transport.message()); }

}  // namespace klmr
