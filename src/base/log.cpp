#include "base/log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "base/localtime.h"

namespace klmr::log {

namespace {

std::mutex sinkMu;
std::shared_ptr<Sink> theSink;  // sinkMu
std::atomic<bool> haveSink{false};

std::shared_ptr<Sink> currentSink() {
  std::lock_guard lock(sinkMu);
  return theSink;
}

// Length of the UTF-8 sequence starting at `at`, or 0 when it is not one (overlong forms, surrogates
// and values past U+10FFFF included).
std::size_t sequenceAt(std::string_view s, std::size_t at) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(at);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (at + n > s.size()) return 0;
  if (b(at + 1) < lo || b(at + 1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (b(at + i) < 0x80 || b(at + i) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

std::string_view levelName(Level level) {
  switch (level) {
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
  }
  return "?";
}

std::string_view areaName(Area area) {
  switch (area) {
    case Area::Launcher:
      return "launcher";
    case Area::Instance:
      return "instance";
    case Area::Service:
      return "service";
    case Area::Page:
      return "page";
    case Area::Game:
      return "game";
    case Area::Relogin:
      return "relogin";
    case Area::Queue:
      return "queue";
    case Area::Update:
      return "update";
    case Area::Discord:
      return "discord";
    case Area::Files:
      return "files";
  }
  return "?";
}

void install(std::shared_ptr<Sink> sink) {
  std::lock_guard lock(sinkMu);
  haveSink.store(sink != nullptr);
  theSink = std::move(sink);
}

bool active() {
  return haveSink.load(std::memory_order_relaxed);
}

void flush() {
  if (auto sink = currentSink()) sink->flush();
}

Path::Path(std::string_view urlOrTarget) : text(urlOrTarget.substr(0, urlOrTarget.find_first_of("?#"))) {}

namespace detail {

void put(std::string& out, const Error& e) {
  out += e ? std::string_view(e.message()) : "no error";
}

void emit(Level level, Area area, std::string_view text) {
  if (auto sink = currentSink()) sink->add(level, area, cleanText(text));
}

}  // namespace detail

std::string cleanText(std::string_view text) {
  std::string out;
  out.reserve(std::min(text.size(), kMaxText));
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequenceAt(text, i);
    if (n == 0) {
      if (out.size() + 1 > kMaxText) break;
      out += '?';
      ++i;
      continue;
    }
    if (out.size() + n > kMaxText) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (n == 1 && (c < 0x20 || c == 0x7F)) {
      out += ' ';
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string formatLine(std::chrono::system_clock::time_point at, Level level, Area area,
                       std::string_view text) {
  using namespace std::chrono;
  const auto secs = time_point_cast<seconds>(at);
  auto ms = duration_cast<milliseconds>(at - secs).count();
  std::time_t t = system_clock::to_time_t(secs);
  if (ms < 0) {  // before the epoch: to_time_t rounded toward zero
    ms += 1000;
    --t;
  }
  const std::tm p = localParts(t);
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", p.tm_year + 1900, p.tm_mon + 1,
                p.tm_mday, p.tm_hour, p.tm_min, p.tm_sec, static_cast<int>(ms));
  std::string out = stamp;
  const std::string_view name = levelName(level);
  out += name;
  out.append(name.size() < 5 ? 6 - name.size() : 1, ' ');
  out += areaName(area);
  out += ": ";
  out += text;
  out += '\n';
  return out;
}

}  // namespace klmr::log
