// Share links: "klmr://share/" and a code made by the service. The launcher reads only the username
// out of a code and otherwise keeps it exactly as the link carries it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace klmr {

extern const Error errBadShareLink;  // "Link chia sẻ không hợp lệ"

inline constexpr const char* kShareLinkPrefix = "klmr://share/";
inline constexpr std::size_t kMaxShareCode = 512;

struct ParsedShare {
  std::string code;
  std::string username;  // as written in the code; the store normalises it
};

// Accepts a link (any letter case of the scheme and "share/", any number of "/" after "klmr:", blanks,
// quotes and angle brackets around it, a query or fragment after it) or a bare code.
Result<ParsedShare> ParseShare(std::string_view text);

}  // namespace klmr
