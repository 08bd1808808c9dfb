// A stand-in for the Flash projector, for tests and the demo. It takes the game address as its one
// argument and does what the launcher relies on the game doing: when the address carries a login
// ("lu", "lt", and the target "ar"/"ac"/"al"), it logs that character in at the simulated service.
// Then it appends the address as one line to the record file, so a test that sees the line knows the
// login has been tried, and stays alive until it is ended or its lifetime is over.
//
// Environment:
//   KLMR_FAKE_FLASH_RECORD       record file (default: FlashPlayer.log beside this program); a relative
//                                path is taken from the working folder the launcher gave
//   KLMR_FAKE_FLASH_TARGETS      file to which it appends "<username> <character id> <line id>" for the
//                                character and line its address selects (0 for none), one line a start
//   KLMR_FAKE_FLASH_LIFETIME_MS  exit after this many milliseconds (default: run until ended)
//   KLMR_FAKE_FLASH_EXIT_CODE    exit code after the lifetime (default 0)
//   KLMR_FAKE_FLASH_END_WITH_PARENT  "1": (POSIX) end as soon as the process that started it is gone.
//                                Tests set it: a test program that crashes would otherwise leave its
//                                games running, holding its output open, and ctest would wait for them
//   KLMR_FAKE_FLASH_MOUSE        (Windows) open a game window and record the mouse messages it receives
//                                to this file; the process then ends when the window is closed
//   KLMR_FAKE_FLASH_SHOWN        (Windows, with the above) file to which it appends its process id once
//                                its window shows, so a test can wait for a window to click into
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/context.h"
#ifdef _WIN32
#include "game_window.h"
#else
#include <unistd.h>
#endif
#include "platform/env.h"
#include "platform/http_client.h"

namespace {

namespace platform = klmr::platform;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form-style query unescaping: "+" is a space, "%XX" a byte; a broken escape stays as it is.
std::string queryUnescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::map<std::string, std::string> queryOf(std::string_view address) {
  std::map<std::string, std::string> out;
  const auto q = address.find('?');
  if (q == std::string_view::npos) return out;
  std::string_view rest = address.substr(q + 1);
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (piece.empty()) continue;
    const auto eq = piece.find('=');
    const std::string key = queryUnescape(piece.substr(0, eq));
    // The first value of a key counts, as for the game's own loader.
    out.emplace(key, eq == std::string_view::npos ? std::string() : queryUnescape(piece.substr(eq + 1)));
  }
  return out;
}

// "scheme://host:port" of the address, or empty when it has no authority.
std::string originOf(std::string_view address) {
  const auto scheme = address.find("://");
  if (scheme == std::string_view::npos) return {};
  const auto end = address.find_first_of("/?#", scheme + 3);
  return std::string(address.substr(0, end));
}

std::optional<long long> number(const std::string& text) {
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<long long> envNumber(const char* name) {
  const auto v = platform::getEnv(name);
  return v ? number(*v) : std::nullopt;
}

// The character and line the address selects, as the game's loader reads them; 0 for none.
struct Target {
  long long charId = 0;
  long long lineId = 0;
};

Target targetOf(const std::map<std::string, std::string>& query) {
  const auto get = [&](const char* key) { return query.count(key) ? number(query.at(key)) : std::nullopt; };
  Target t;
  if (get("ar") != 1) return t;
  if (const auto ch = get("ac"); ch && *ch > 0) {
    t.charId = *ch;
    if (const auto line = get("al"); line && *line >= 1) t.lineId = *line;
  }
  return t;
}

void reportTarget(const std::string& address) {
  const auto file = platform::getEnv("KLMR_FAKE_FLASH_TARGETS");
  if (!file || file->empty()) return;
  const auto query = queryOf(address);
  const auto user = query.find("lu");
  const Target t = targetOf(query);
  std::ofstream out(std::filesystem::path(std::u8string(file->begin(), file->end())), std::ios::binary | std::ios::app);
  out << (user != query.end() ? user->second : std::string()) << ' ' << t.charId << ' ' << t.lineId << '\n';
}

void logIn(const std::string& address) {
  const auto query = queryOf(address);
  const auto user = query.find("lu");
  const auto token = query.find("lt");
  if (user == query.end() || token == query.end() || user->second.empty() || token->second.empty()) return;
  const std::string origin = originOf(address);
  if (origin.empty()) return;

  nlohmann::ordered_json body{{"username", user->second}, {"token", token->second}};
  const Target t = targetOf(query);
  if (t.charId > 0) body["charId"] = t.charId;
  if (t.lineId > 0) body["lineId"] = t.lineId;
  platform::HttpRequest req;
  req.method = "POST";
  req.url = origin + "/_sim/game/login";
  req.headers = {{"Content-Type", "application/json"}};
  req.body = body.dump();
  std::atomic<bool> sent{false};
  // Best effort, like a game that simply shows its login screen when the automatic login fails.
  (void)platform::newHttpClient(std::chrono::seconds(5))->send(klmr::Context::background(), req, sent);
}

std::filesystem::path recordPath() {
  const auto toPath = [](const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
  };
  if (auto v = platform::getEnv("KLMR_FAKE_FLASH_RECORD"); v && !v->empty()) return toPath(*v);
  auto self = platform::executablePath();
  const std::filesystem::path dir = self.ok() ? toPath(*self).parent_path() : std::filesystem::path();
  return dir / "FlashPlayer.log";
}

#ifdef _WIN32
bool parentGone() { return false; }
#else
// Whoever started us; a process whose parent ends is handed to another one.
const pid_t startedBy = getppid();
bool parentGone() { return getppid() != startedBy; }
#endif

}  // namespace

int main(int argc, char** argv) {
  const auto args = platform::commandLineArgs(argc, argv);
  const std::string address = args.empty() ? std::string() : args.front();

  logIn(address);
  reportTarget(address);
  {
    std::ofstream record(recordPath(), std::ios::binary | std::ios::app);
    record << address << '\n';
  }

  const auto lifetime = envNumber("KLMR_FAKE_FLASH_LIFETIME_MS");
#ifdef _WIN32
  if (auto mouse = platform::getEnv("KLMR_FAKE_FLASH_MOUSE"); mouse && !mouse->empty()) {
    const auto path = [](const std::string& p) { return std::filesystem::path(std::u8string(p.begin(), p.end())); };
    const auto shown = platform::getEnv("KLMR_FAKE_FLASH_SHOWN");
    const int code = runGameWindow(path(*mouse), shown && !shown->empty() ? path(*shown) : std::filesystem::path(),
                                   lifetime ? std::max(0LL, *lifetime) : -1);
    return code != 0 ? code : static_cast<int>(envNumber("KLMR_FAKE_FLASH_EXIT_CODE").value_or(0));
  }
#endif
  const auto end = lifetime ? std::optional(std::chrono::steady_clock::now() +
                                            std::chrono::milliseconds(std::max(0LL, *lifetime)))
                            : std::nullopt;
  const bool withParent = platform::getEnv("KLMR_FAKE_FLASH_END_WITH_PARENT") == "1";
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (end && now >= *end) break;
    if (withParent && parentGone()) return 0;
    std::chrono::steady_clock::duration nap = std::chrono::hours(1);
    if (withParent) nap = std::chrono::milliseconds(200);
    if (end) nap = std::min(nap, *end - now);
    std::this_thread::sleep_for(nap);
  }
  return static_cast<int>(envNumber("KLMR_FAKE_FLASH_EXIT_CODE").value_or(0));
}
