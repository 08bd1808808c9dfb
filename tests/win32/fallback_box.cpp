// Shows the box a Windows without WebView2 shows at start, in the language given ("vi" or "en"), for
// screenshots: under Wine the launcher itself opens its page in the browser instead.
#include <string>

#include "app/shell/native_texts.h"
#include "platform/dialogs.h"

int main(int argc, char** argv) {
  const std::string lang = argc > 1 ? argv[1] : "vi";
  klmr::app::messageBox(lang, klmr::app::nativeWebViewMessage(lang), klmr::platform::kBoxYesNoCancelWarn);
  return 0;
}
