// When the progress panel is drawn during a run: tables of reports, ticks
// and show-alls at given times on a clock of the test's own, each drawing
// taking a given time, and the times at which drawings begin.
#include "app/drawing_pace.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using deziza::app::DrawingPace;

enum class Kind { kReport, kTick, kShow };

struct Event {
  Kind kind;
  std::uint32_t at;       // ms
  std::uint32_t draw_ms;  // how long a drawing begun here takes
};

struct PaceCase {
  const char* name;
  std::vector<Event> events;
  std::vector<std::uint32_t> drawn_at;  // the events' times at which a drawing began
};

constexpr Kind R = Kind::kReport;
constexpr Kind T = Kind::kTick;
constexpr Kind S = Kind::kShow;
constexpr std::uint32_t kWrapping = 0xFFFFFFFFu - 20;  // the tick count wraps 20 ms later

// Runs the events through a pace as the dialog does and returns when
// drawings began.
std::vector<std::uint32_t> Drawings(const std::vector<Event>& events) {
  DrawingPace pace;
  std::vector<std::uint32_t> drawn;
  for (const Event& e : events) {
    bool draw = false;
    switch (e.kind) {
      case Kind::kReport:
        draw = pace.Reported(e.at);
        break;
      case Kind::kTick:
        draw = pace.Ticked(e.at);
        break;
      case Kind::kShow:
        draw = pace.Held();
        break;
    }
    if (draw) {
      drawn.push_back(e.at);
      pace.Drawn(e.at, e.at + e.draw_ms);
      EXPECT_FALSE(pace.Held());
    }
  }
  return drawn;
}

// clang-format off
const PaceCase kCases[] = {
    {"fast drawings: at most one every 50 ms after the last one ended",
     {{R, 1000, 1}, {R, 1010, 1}, {R, 1040, 1}, {R, 1050, 1}, {R, 1051, 1}, {R, 1060, 1}, {R, 1101, 1}, {R, 1102, 1}},
     {1000, 1051, 1102}},
    {"a drawing of 20 ms holds the next for 180 ms; one of 2 ms brings back 50",
     {{R, 1000, 20}, {R, 1100, 2}, {R, 1199, 2}, {R, 1200, 2}, {R, 1230, 2}, {R, 1252, 2}},
     {1000, 1200, 1252}},
    {"exactly 9 d after a slow drawing ended is soon enough, a millisecond less is not",
     {{R, 1000, 100}, {R, 1999, 1}, {R, 2000, 1}},
     {1000, 2000}},
    {"a tick draws what is held once it is due, and nothing when nothing is held",
     {{R, 1000, 5}, {R, 1010, 5}, {T, 1040, 5}, {T, 1054, 5}, {T, 1055, 5}, {T, 1200, 5}, {T, 1400, 5}},
     {1000, 1055}},
    {"show draws what is held at once, however soon; with nothing held it draws nothing",
     {{R, 1000, 30}, {R, 1031, 1}, {S, 1032, 1}, {S, 1033, 1}, {R, 1034, 1}, {T, 1080, 1}, {T, 1084, 1}},
     {1000, 1032, 1084}},
    {"the first report of a run is drawn at once",
     {{R, 5000, 3}},
     {5000}},
    {"the tick count wrapping around zero",
     {{R, kWrapping, 10}, {R, kWrapping + 60, 1}, {R, kWrapping + 100, 1}, {R, kWrapping + 111, 1}},
     {kWrapping, kWrapping + 100}},
};
// clang-format on

TEST(DrawingPaceTest, DrawingsBeginAtTheTimesTheRuleAllows) {
  for (const PaceCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Drawings(c.events), c.drawn_at);
  }
}

// A long run reporting every millisecond, with drawings that grow slower as
// the panel fills: drawing takes at most a tenth of the time, and no report
// waits longer than the rule makes it.
TEST(DrawingPaceTest, DrawingNeverTakesMoreThanATenthOfALongRun) {
  DrawingPace pace;
  std::uint32_t drawing_ms = 0;
  std::uint32_t last_end = 0, last_interval = 0, last_d = 0;
  int drawings = 0;
  const std::uint32_t began = 1000, ended = 301000;
  for (std::uint32_t now = began; now < ended;) {
    if (!pace.Reported(now)) {
      ++now;
      continue;
    }
    if (drawings > 0) {
      // Not before the rule allows, and not later than the first report after.
      EXPECT_GE(now - last_end, last_interval);
      EXPECT_EQ(now - last_end, last_interval) << "a report was held past its time";
    }
    const std::uint32_t d = 1 + static_cast<std::uint32_t>(drawings) / 4;  // slower as the text grows
    pace.Drawn(now, now + d);
    drawing_ms += d;
    last_d = d;
    last_end = now + d;
    last_interval = std::max<std::uint32_t>(DrawingPace::kMinIntervalMs, DrawingPace::kRunPerDrawing * d);
    ++drawings;
    now += d;
  }
  EXPECT_GT(drawings, 100);
  // The last drawing's wait is cut off by the run's end.
  EXPECT_LE(drawing_ms * 10, (ended - began) + 10 * last_d);
}

}  // namespace
