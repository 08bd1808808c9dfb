#include "app/native_i18n.h"

#include "build_config.h"
#include "platform/dialogs.h"

namespace klmr::app {

std::string nativeTitle(const std::string& lang) { return lang == "en" ? "Kalmiro" : "Kalmirô"; }

int messageBox(const std::string& lang, const std::string& text, unsigned flags) {
  return platform::showMessageBox(nativeTitle(lang), text, flags);
}

std::string nativeWebViewMessage(const std::string& lang) {
  const std::string page = build::kWebView2Download;
  if (lang == "en") {
    return "Microsoft Edge WebView2 Runtime is not installed, so the launcher cannot display its window.\n\n"
           "Download it free from:\n" +
           page +
           "\n\nYes: open the WebView2 download page\nNo: start the game now (without auto-login)\nCancel: quit";
  }
  return "Máy tính chưa có Microsoft Edge WebView2 Runtime nên launcher không hiển thị được.\n\n"
         "Tải miễn phí tại:\n" +
         page + "\n\nYes: mở trang tải WebView2\nNo: vào game ngay (không tự đăng nhập)\nCancel: thoát";
}

}  // namespace klmr::app
