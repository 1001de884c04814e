/*
 * Checks the Winboard lines that set an engine's pace (st, level, sd), the time and otim lines
 * from both clocks, and the moves left before each period's time control.
 */
#include <gtest/gtest.h>

#include "app/game/EnginePace.h"

namespace {

using namespace std::chrono_literals;
using TKind = TEnginePace::TKind;

TEST(EnginePace, WinboardLinesSetTheTimeTheClocksAndTheDepth) {
  // Seconds clamp to 1..86400 and depth to at most 99; a clock of 0 minutes becomes 1 only when
  // the increment is also 0.
  const std::pair<TEnginePace, std::vector<std::string>> cases[] = {
      {{}, {"st 5"}},
      {{.SecondsPerMove = 120, .DepthLimit = 4}, {"st 120", "sd 4"}},
      {{.Kind = TKind::Clocks}, {"level 0 5 3"}},
      {{.Kind = TKind::Clocks, .ClockMinutes = 5, .IncrementSeconds = 0, .MovesPerPeriod = 40}, {"level 40 5 0"}},
      {{.Kind = TKind::Clocks, .ClockMinutes = 90, .IncrementSeconds = 30, .DepthLimit = 30},
       {"level 0 90 30", "sd 30"}},
      // Out of range: brought in, and never "sd 0", which leaves sjeng without a move.
      {{.SecondsPerMove = 0, .DepthLimit = -3}, {"st 1"}},
      {{.SecondsPerMove = 1000000, .DepthLimit = 1000}, {"st 86400", "sd 99"}},
      {{.Kind = TKind::Clocks, .ClockMinutes = 0, .IncrementSeconds = 0}, {"level 0 1 0"}},
      {{.Kind = TKind::Clocks, .ClockMinutes = 0, .IncrementSeconds = 2}, {"level 0 0 2"}},
      {{.Kind = TKind::Clocks, .ClockMinutes = -5, .IncrementSeconds = -1, .MovesPerPeriod = -40}, {"level 0 1 0"}},
  };
  for (const auto& [pace, lines] : cases) EXPECT_EQ(WinboardPaceLines(pace), lines) << lines.front();
}

TEST(EnginePace, ClockLinesGiveTheEnginesTimeFirstInCentiseconds) {
  // Centiseconds truncate: 61239 ms gives 6123, not 6124.
  const TEngineClocks clocks{.LightLeft = 61239ms, .DarkLeft = 30000ms};
  EXPECT_EQ(WinboardClockLines(clocks, TSide::Light), (std::vector<std::string>{"time 6123", "otim 3000"}));
  EXPECT_EQ(WinboardClockLines(clocks, TSide::Dark), (std::vector<std::string>{"time 3000", "otim 6123"}));
  // A negative clock reads as 0, and 9 ms is under one centisecond so it truncates to 0.
  EXPECT_EQ(WinboardClockLines({.LightLeft = -2500ms, .DarkLeft = 9ms}, TSide::Light),
            (std::vector<std::string>{"time 0", "otim 0"}));
}

TEST(EnginePace, MovesToGoCountsDownEachPeriod) {
  const TEnginePace periods{.Kind = TKind::Clocks, .MovesPerPeriod = 40};
  // With 40 per period, 41 made gives 41 mod 40 = 1 and 40 - 1 = 39; a negative count acts as 0.
  const std::pair<int, int> cases[] = {{0, 40}, {12, 28}, {39, 1}, {40, 40}, {41, 39}, {-3, 40}};
  for (const auto& [made, toGo] : cases) EXPECT_EQ(MovesToGo(periods, made), toGo) << made;
  // Zero means no count is sent, whether periods are unset or the kind is not Clocks.
  EXPECT_EQ(MovesToGo({.Kind = TKind::Clocks}, 12), 0);
  EXPECT_EQ(MovesToGo({.MovesPerPeriod = 40}, 12), 0);
}

}  // namespace
