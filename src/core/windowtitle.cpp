#include "core/windowtitle.h"

#include "core/text.h"

namespace klmr {

std::string NormalizeTitle(std::string_view text) {
  std::string joined;
  for (const auto& word : fields(text)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  const auto runes = decodeRunes(joined);
  if (runes.size() > kMaxTitleChars) joined.resize(runes[kMaxTitleChars].pos);
  return trimSpace(joined);
}

std::string WindowTitle(std::string_view title, std::string_view username) {
  if (std::string t = NormalizeTitle(title); !t.empty()) return t;
  if (std::string u = trimSpace(username); !u.empty()) return u;
  return "Kalmirô";
}

}  // namespace klmr
