#include "core/window.h"
#include "platform/window_host.h"

#include <gtest/gtest.h>

namespace klmr {
namespace {

// The outer size of a 1000 x 640 client with the standard overlapped frame on Windows 10 at 96 DPI.
constexpr Size kOuter{1016, 679};

TEST(WindowScale, Cases) {
  const struct {
    const char* name;
    std::optional<int> dpi;
    std::optional<Rect> work;
    double want;
  } cases[] = {
      {"96 dpi, 1920x1040", 96, Rect{0, 0, 1920, 1040}, 1.0},
      {"below 96 dpi counts as 96", 72, Rect{0, 0, 1920, 1040}, 1.0},
      {"no reading at all", std::nullopt, std::nullopt, 1.0},
      {"150 % with room", 144, Rect{0, 0, 2560, 1400}, 1.5},
      {"150 % without a work area", 144, std::nullopt, 1.5},
      {"150 % limited by width", 144, Rect{0, 0, 1366, 1032}, 1366.0 / 1016.0},
      {"150 % limited by height", 144, Rect{0, 0, 2560, 728}, 728.0 / 679.0},
      {"work area smaller than the window", 144, Rect{0, 0, 800, 600}, 1.0},
      {"work area not at the origin", 192, Rect{-2560, 100, 0, 1540}, 2.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(screenScaleFor(c.dpi, c.work, kOuter), c.want) << c.name;
}

TEST(WindowScale, ScaledClientTruncates) {
  EXPECT_EQ(scaledClient(kMinimumClient, 1.0), (Size{960, 600}));
  EXPECT_EQ(scaledClient(kMinimumClient, 1.25), (Size{1200, 750}));
  EXPECT_EQ(scaledClient(kReferenceClient, 1366.0 / 1016.0), (Size{1344, 860}));
}

TEST(WindowDefaultPlace, CentredOnPrimaryWorkArea) {
  EXPECT_EQ(defaultPlaceFor(kOuter, Rect{0, 0, 1920, 1040}), (WindowPlace{452, 180, 1016, 679, false}));
  // Odd remainders truncate toward zero, also when the window is wider than the work area.
  EXPECT_EQ(defaultPlaceFor(kOuter, Rect{100, 50, 1117, 730}), (WindowPlace{100, 50, 1016, 679, false}));
  EXPECT_EQ(defaultPlaceFor(kOuter, Rect{0, 0, 1001, 600}), (WindowPlace{-7, -39, 1016, 679, false}));
  EXPECT_EQ(defaultPlaceFor(kOuter, std::nullopt), (WindowPlace{0, 0, 1016, 679, false}));
}

TEST(WindowFit, Cases) {
  const Rect primary{0, 0, 1920, 1040};
  const Rect left{-1920, 0, 0, 1040};
  const struct {
    const char* name;
    WindowPlace in;
    Rect work;
    Size min;
    WindowPlace want;
  } cases[] = {
      {"already inside", {100, 100, 1016, 679, false}, primary, {976, 639}, {100, 100, 1016, 679, false}},
      {"left edge beyond the right edge",
       {5000, 200, 1016, 679, true},
       primary,
       {976, 639},
       {904, 200, 1016, 679, true}},
      {"above and left of the work area",
       {-3000, -500, 1016, 679, false},
       primary,
       {976, 639},
       {0, 0, 1016, 679, false}},
      {"100 x 100 grows to the minimum",
       {10, 10, 100, 100, false},
       primary,
       {976, 639},
       {10, 10, 976, 639, false}},
      {"minimum yields to a small work area",
       {0, 0, 100, 100, false},
       Rect{0, 0, 800, 600},
       {976, 639},
       {0, 0, 800, 600, false}},
      {"larger than the work area",
       {300, 300, 4000, 3000, false},
       primary,
       {976, 639},
       {0, 0, 1920, 1040, false}},
      {"negative X on a monitor to the left",
       {-1800, 40, 1016, 679, false},
       left,
       {976, 639},
       {-1800, 40, 1016, 679, false}},
      {"work area with a taskbar on top",
       {0, 0, 1016, 679, false},
       Rect{0, 40, 1920, 1080},
       {976, 639},
       {0, 40, 1016, 679, false}},
      {"empty work area: unchanged",
       {5000, 5000, 10, 10, false},
       Rect{0, 0, 0, 1040},
       {976, 639},
       {5000, 5000, 10, 10, false}},
      {"inverted work area: unchanged",
       {5, 5, 10, 10, false},
       Rect{100, 100, 0, 0},
       {976, 639},
       {5, 5, 10, 10, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(Fit(c.in, c.work, c.min.w, c.min.h), c.want) << c.name;
}

TEST(WindowPlacement, FromSystem) {
  const Size offset{0, 40};  // taskbar on top of the primary monitor
  const Rect normal{100, 60, 1116, 739};
  const struct {
    unsigned showCmd;
    unsigned flags;
    bool max;
  } cases[] = {
      {kShowNormal, 0, false},
      {kShowMaximized, 0, true},
      {kShowMinimized, 0, false},
      {kShowMinimized, kRestoreToMaximized, true},  // minimised after having been maximised
      {kShowNormal, kRestoreToMaximized, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fromSystemPlacement({c.flags, c.showCmd, normal}, offset),
              (WindowPlace{100, 100, 1016, 679, c.max}))
        << c.showCmd << "/" << c.flags;
  }
}

TEST(WindowPlacement, ToSystemAndBack) {
  const Size offset{-10, 40};
  for (const WindowPlace p :
       {WindowPlace{-19999, 5, 1016, 679, false}, WindowPlace{300, 200, 1200, 800, true}}) {
    const SystemPlacement sp = toSystemPlacement(p, offset);
    EXPECT_EQ(sp.flags, 0u);
    EXPECT_EQ(sp.showCmd, p.max ? kShowMaximized : kShowNormal);
    EXPECT_EQ(sp.normal, (Rect{p.x + 10, p.y - 40, p.x + p.w + 10, p.y + p.h - 40}));
    EXPECT_EQ(fromSystemPlacement(sp, offset), p);
  }
}

TEST(WindowPage, StaysOnPage) {
  const std::string page = "http://127.0.0.1:4312/#k=abc&lang=vi";
  const struct {
    const char* target;
    bool stays;
  } cases[] = {
      {"http://127.0.0.1:4312/", true},
      {"http://127.0.0.1:4312/#k=abc&lang=en", true},
      {"http://127.0.0.1:4312/assets/app.js?x=1", true},
      {"http://127.0.0.1:4312", true},
      {"http://127.0.0.1:4313/", false},
      {"http://127.0.0.1:43120/", false},
      {"https://127.0.0.1:4312/", false},
      {"http://127.0.0.1:4312@evil.example/", false},
      {"http://127.0.0.1:4312.evil.example/", false},
      {"https://kalmiro.example.com/", false},
      {"about:blank", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::staysOnPage(page, c.target), c.stays) << c.target;
  EXPECT_FALSE(platform::staysOnPage("", "http://127.0.0.1:4312/"));
}

}  // namespace
}  // namespace klmr
