// The stand-in projector's game window (Windows only): a top-level window whose client area holds a
// child window, as the real projector's does. Every mouse message either window receives is appended
// to the record file as one line "<main|child> <message> <x> <y> <wParam>" (message in hex, x and y in
// that window's client coordinates), flushed at once so a test can read it while the window lives.
#pragma once

#include <filesystem>

// Opens the windows and serves messages until the window is closed or `lifetimeMs` (when >= 0) passes.
// Once the window shows, the process id is appended as a line to `shown` (when not empty).
int runGameWindow(const std::filesystem::path& record, const std::filesystem::path& shown, long long lifetimeMs);
