#include "app/shell/native_texts.h"

#include "build_config.h"
#include "core/loginerr.h"
#include "core/share.h"
#include "platform/dialogs.h"

namespace klmr::app {

std::string nativeTitle(const std::string& lang) { return lang == "en" ? "Kalmiro" : "Kalmirô"; }

int messageBox(const std::string& lang, const std::string& text, unsigned flags) {
  return platform::showMessageBox(nativeTitle(lang), text, flags);
}

std::string nativeError(const std::string& lang, const Error& err) {
  if (!err) return {};
  if (lang != "en") return err.message();
  static const std::pair<std::string, const char*> kEnglish[] = {
      {errBadShareLink.message(), "The share link is invalid."},
      {"Không tìm thấy tài khoản", "Account not found."},
      {"Không tìm thấy FlashPlayer.exe cạnh Kalmirova.exe, hãy giải nén lại toàn bộ file zip",
       "FlashPlayer.exe was not found next to the launcher. Extract the complete launcher archive again."},
      {"Tài khoản này đang chạy", "This account is already running."},
  };
  for (const auto& [vi, en] : kEnglish) {
    if (err.message() == vi) return en;
  }
  if (err.message() == errTooManyGames.message()) {
    return "At most " + std::to_string(kMaxInstances) + " games can run at once. Stop one of them first.";
  }
  return "The launcher could not complete the requested action.";
}

std::string nativeShareResult(const std::string& lang, const std::string& username, const Error& err) {
  if (err) return nativeError(lang, err);
  return (lang == "en" ? "Shared account added: " : "Đã thêm tài khoản được chia sẻ: ") + username;
}

std::string nativeWebViewMessage(const std::string& lang) {
  const std::string page = build::kWebView2Download;
  if (lang == "en") {
    return "Microsoft Edge WebView2 Runtime is not installed, so the launcher cannot display its window.\n\n"
           "Download it free from:\n" +
           page +
           "\nOr start Kalmirova.exe --browser to use the launcher in your web browser."
           "\n\nYes: open the WebView2 download page\nNo: start the game now (without auto-login)\nCancel: quit";
  }
  return "Máy tính chưa có Microsoft Edge WebView2 Runtime nên launcher không hiển thị được.\n\n"
         "Tải miễn phí tại:\n" +
         page + "\nHoặc chạy Kalmirova.exe --browser để dùng launcher trong trình duyệt web." +
         "\n\nYes: mở trang tải WebView2\nNo: vào game ngay (không tự đăng nhập)\nCancel: thoát";
}

}  // namespace klmr::app
