// The error model the player sees: service statuses and error keys turned into sentences, the short
// code the page uses to choose what to offer, and the rewrites for password checks and game starts.
#pragma once

#include <string>

#include "base/error.h"

namespace klmr {

inline constexpr int kMaxInstances = 5;

extern const Error errNetwork;        // "Không kết nối được máy chủ"
extern const Error errTooManyGames;   // the instance limit reached
extern const Error errMissingLogin;   // username or password left empty (code "other")

std::string statusMessage(int status);
Error mapError(int status, std::string_view text);
// "network", "bad_login", "rate_limited", "locked", "other", "server", a login error's own code, or "".
std::string ErrorCode(const Error& err);
Error VerifyError(const Error& err);
Error PlayError(const Error& err, const std::string& kind, const std::string& username);

// Wraps a transport failure in errNetwork ("Không kết nối được máy chủ: <detail>").
Error networkError(const Error& transport);

}  // namespace klmr
