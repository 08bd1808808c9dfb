// Game windows get the account's title and the launcher's icon during their first ten seconds, while
// the projector is still setting its window up.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/context.h"
#include "platform/game_windows.h"

namespace klmr::app {

inline constexpr std::chrono::milliseconds kRetitleTick{500};
inline constexpr std::chrono::seconds kRetitleFor{10};

// Runs on the game's own worker until the ten seconds are over or `done` ends (the game has ended).
void retitle(std::int64_t pid, const std::string& title, const Context& done);
void applyTitle(platform::WindowHandle window, const std::string& title, platform::IconHandle icon);

}  // namespace klmr::app
