// The address of the game's loader with the automatic-login keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace klmr {

struct GameLogin {
  std::string username;
  std::string token;
};

// The character and game line to enter by itself.
struct GameTarget {
  std::int64_t charId = 0;
  std::int64_t lineId = 0;
};

// `origin` is the primary service origin (the address never follows the failover).
std::string GameURLAuto(const std::string& origin, const std::string& version, std::int64_t fps,
                        const std::string& lang, const std::optional<GameLogin>& login,
                        const std::optional<GameTarget>& target);
std::string GameURL(const std::string& origin, const std::string& version, std::int64_t fps, const std::string& lang,
                    const std::optional<GameLogin>& login);

}  // namespace klmr
