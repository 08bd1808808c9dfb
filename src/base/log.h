// The launcher's record of what happened, for the maintainer a player sends it to.
//
// A line is put together from parts that cannot carry a secret by accident: string literals, numbers,
// errors (their text), paths (a URL or request target cut before its query) and `Text`, runtime text
// that the caller vouches is no password, code, token, key or body. A std::string or a char pointer is
// refused at compile time, so a request body or a token cannot slip in as a plain argument.
//
// Lines go to the installed sink (none: they are dropped). Thread-safety: every function from any
// thread; a sink must take lines from any thread without blocking for long.
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace klmr::log {

enum class Level : std::uint8_t { Info, Warn, Error };

// Where a line comes from.
enum class Area : std::uint8_t {
  Launcher,  // start, exit, the command line, the page engine
  Instance,  // the single-instance lock and the hand-over to a running launcher
  Service,   // calls to the game service and its origin failover
  Page,      // requests of the page that were refused
  Game,      // game processes
  Relogin,   // the re-login supervisor
  Queue,     // the assistant queue driver
  Update,    // self-update
  Discord,   // Discord presence
  Files,     // local files kept aside or not written
};

std::string_view levelName(Level level);
std::string_view areaName(Area area);

class Sink {
 public:
  virtual ~Sink() = default;
  // `text` is one line's message, already cleaned of line breaks.
  virtual void add(Level level, Area area, std::string_view text) = 0;
  // Returns once every line added before the call is written.
  virtual void flush() = 0;
};

// Replaces the sink; null drops lines from now on.
void install(std::shared_ptr<Sink> sink);
bool active();
// Waits until the installed sink has written what it was given.
void flush();

// Runtime text that the caller vouches for: an origin, a version, an id, a kind. Never a secret.
struct Text {
  explicit Text(std::string_view t) : text(t) {}
  std::string_view text;
};

// The path of a URL or request target: scheme and host kept, the query and fragment (where tokens and
// cache busters travel) left out.
struct Path {
  explicit Path(std::string_view urlOrTarget);
  std::string_view text;
};

namespace detail {
template <std::size_t N>
void put(std::string& out, const char (&literal)[N]) {
  out.append(literal, N - 1);
}
// clang-format off (this clang-format mangles requires-clauses)
template <class T>
  requires std::integral<T> && (!std::same_as<T, char>) && (!std::same_as<T, bool>)
void put(std::string& out, T n) {
  out += std::to_string(n);
}
// A template, so that a pointer never converts to bool on its way here.
template <class T>
  requires std::same_as<T, bool>
void put(std::string& out, T b) {
  out += b ? "yes" : "no";
}
// clang-format on
inline void put(std::string& out, const Text& t) {
  out += t.text;
}
inline void put(std::string& out, const Path& p) {
  out += p.text;
}
void put(std::string& out, const Error& e);

void emit(Level level, Area area, std::string_view text);

template <class... Parts>
void line(Level level, Area area, const Parts&... parts) {
  if (!active()) return;
  std::string text;
  (put(text, parts), ...);
  emit(level, area, text);
}
}  // namespace detail

template <class... Parts>
void info(Area area, const Parts&... parts) {
  detail::line(Level::Info, area, parts...);
}
template <class... Parts>
void warn(Area area, const Parts&... parts) {
  detail::line(Level::Warn, area, parts...);
}
template <class... Parts>
void error(Area area, const Parts&... parts) {
  detail::line(Level::Error, area, parts...);
}

// Longest message kept of one line, in bytes; the rest is cut at a character boundary.
inline constexpr std::size_t kMaxText = 1000;
// A message made fit for one line of a UTF-8 file: control characters become blanks, bytes that are
// not UTF-8 become "?", and it is cut to kMaxText.
std::string cleanText(std::string_view text);
// One line of the file, with its newline: local time to the millisecond, level, area and message.
//   2026-12-15 23:04:05.123 WARN  service: ...
std::string formatLine(std::chrono::system_clock::time_point at, Level level, Area area,
                       std::string_view text);

}  // namespace klmr::log
