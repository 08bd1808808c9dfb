#include "core/gameurl.h"

#include "core/settings.h"
#include "core/url.h"

namespace klmr {

std::string GameURLAuto(const std::string& origin, const std::string& version, std::int64_t fps,
                        const std::string& lang, const std::optional<GameLogin>& login,
                        const std::optional<GameTarget>& target) {
  if (!ValidFPS(fps)) fps = 30;
  std::string url = origin + (lang == "en" ? "/s/sv/en/GameLoaders.swf" : "/s/sv/GameLoaders.swf");
  url += "?&isExpand=true&version=" + queryEscape(version) + "&fps=" + std::to_string(fps);
  if (login && !login->username.empty() && !login->token.empty()) {
    url += "&lu=" + queryEscape(login->username) + "&lt=" + queryEscape(login->token);
    if (target && target->charId > 0) {
      url += "&ar=1&ac=" + std::to_string(target->charId);
      if (target->lineId >= 1) url += "&al=" + std::to_string(target->lineId);
    }
  }
  if (ValidLang(lang) && lang != "vi") url += "&lang=" + lang;
  return url;
}

std::string GameURL(const std::string& origin, const std::string& version, std::int64_t fps, const std::string& lang,
                    const std::optional<GameLogin>& login) {
  return GameURLAuto(origin, version, fps, lang, login, std::nullopt);
}

}  // namespace klmr
