// When the dialog draws the progress panel during a run.  The run keeps the
// dialog from taking messages, so the panel is drawn when reported to, at
// most every kMinIntervalMs: a report that comes sooner after the last
// drawing is held until a later report or tick past that time, or until the
// run shows everything held (before a wait, a box, the end).  The panel's
// control draws slower as its text grows (tens of ms for a few hundred lines
// under Wine), so after a drawing of d ms the next one waits at least
// kRunPerDrawing * d ms: drawing never takes more than a tenth of the run.
//
// Times are milliseconds of a clock that wraps at 2^32 (GetTickCount());
// the caller reads the clock.  Platform-free.
#pragma once

#include <algorithm>
#include <cstdint>

namespace deziza::app {

class DrawingPace {
 public:
  static constexpr std::uint32_t kMinIntervalMs = 50;
  static constexpr std::uint32_t kRunPerDrawing = 9;

  // A report came at now: true when the panel is to be drawn now, false
  // when the report is held.
  bool Reported(std::uint32_t now) {
    held_ = true;
    return Due(now);
  }
  // Between the steps of a loop: true when held reports are due.
  bool Ticked(std::uint32_t now) const { return held_ && Due(now); }
  // Reports are held that the panel does not show yet.
  bool Held() const noexcept { return held_; }
  // The panel was drawn from began to ended.
  void Drawn(std::uint32_t began, std::uint32_t ended) {
    held_ = false;
    drawn_at_ = ended;
    interval_ = std::max(kMinIntervalMs, kRunPerDrawing * (ended - began));
  }

 private:
  bool Due(std::uint32_t now) const { return now - drawn_at_ >= interval_; }

  bool held_ = false;
  std::uint32_t drawn_at_ = 0;  // when the last drawing ended
  std::uint32_t interval_ = kMinIntervalMs;
};

}  // namespace deziza::app
