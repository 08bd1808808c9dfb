#include "core/settings.h"

#include "core/json_writer.h"

#include "platform/env.h"
#include "platform/files.h"

namespace klmr {

bool WindowPlace::Valid() const {
  return w >= 1 && w <= 20000 && h >= 1 && h <= 20000 && x >= -19999 && x <= 19999 && y >= -19999 &&
         y <= 19999;
}

Result<std::string> DataDir() {
  auto root = platform::appDataRoot();
  if (!root.ok()) return root.error();
  return platform::joinPath(*root, "Kalmirova");
}

Settings DefaultSettings() {
  Settings s;
  s.fps = 30;
  s.discord = true;
  s.lang = "vi";
  return s;
}

bool ValidFPS(std::int64_t n) { return n == 24 || n == 30 || n == 45 || n == 60; }

bool ValidLang(const std::string& s) { return s == "vi" || s == "en"; }

Settings Normalize(Settings s) {
  if (!ValidFPS(s.fps)) s.fps = 30;
  if (!ValidLang(s.lang)) s.lang = "vi";
  if (s.uiScale != 0 && (s.uiScale < 80 || s.uiScale > 200)) s.uiScale = 0;
  if (s.window && !s.window->Valid()) s.window.reset();
  return s;
}

Settings LoadSettings(const std::string& dir) {
  auto text = platform::readFile(platform::joinPath(dir, kSettingsFile));
  if (!text.ok()) return DefaultSettings();
  auto doc = decodeDocument(*text);
  if (!doc.ok()) return DefaultSettings();
  Settings s = DefaultSettings();
  if (decodeJSON(*doc, s)) return DefaultSettings();
  return Normalize(std::move(s));
}

Error SaveSettings(const std::string& dir, const Settings& settings) {
  if (dir.empty()) return Error::New("launcher: no settings dir");
  return writeJSONAtomic(platform::joinPath(dir, kSettingsFile), toJSON(Normalize(settings)));
}

Json toJSON(const WindowPlace& p) {
  Json j = {{"x", p.x}, {"y", p.y}, {"w", p.w}, {"h", p.h}};
  if (p.max) j["max"] = true;
  return j;
}

namespace {
template <class W>
void writeSettings(W& w, const Settings& s) {
  w.beginObject().field("fps", s.fps).field("discord", s.discord).field("lang", s.lang);
  if (s.uiScale != 0) w.field("uiScale", s.uiScale);
  if (s.window) {
    const WindowPlace& p = *s.window;
    w.key("window").beginObject().field("x", p.x).field("y", p.y).field("w", p.w).field("h", p.h);
    if (p.max) w.field("max", true);
    w.endObject();
  }
  w.endObject();
}
}  // namespace

void writeValue(JsonWriter& w, const Settings& s) { writeSettings(w, s); }
void writeValue(JsonTree& w, const Settings& s) { writeSettings(w, s); }
Json toJSON(const Settings& s) { return treeOf(s); }

Error decodeJSON(const Json& j, WindowPlace& p) {
  return FieldReader(j, "WindowPlace").get("x", p.x).get("y", p.y).get("w", p.w).get("h", p.h).get("max", p.max).error();
}

Error decodeJSON(const Json& j, Settings& s) {
  return FieldReader(j, "Settings")
      .get("fps", s.fps)
      .get("discord", s.discord)
      .get("lang", s.lang)
      .get("uiScale", s.uiScale)
      .get("window", s.window)
      .error();
}

}  // namespace klmr
