/*
 * Brings a user's engine pace into fixed bounds and turns it into Winboard command lines.
 * WithinLimits clamps each field, and MovesToGo and WinboardPaceLines both pass the pace through
 * it first, so callers may hand them unchecked numbers. WinboardClockLines picks the engine's
 * clock and its opponent's by the engine's side and writes each in whole centiseconds.
 */
#include "app/game/EnginePace.h"

#include <algorithm>

namespace {

// Centiseconds of a clock, never below zero.
long long Centiseconds(std::chrono::milliseconds left) { return std::max<long long>(left.count(), 0) / 10; }

}  // namespace

TEnginePace WithinLimits(const TEnginePace& pace) {
  TEnginePace bounded = pace;
  bounded.SecondsPerMove = std::clamp(pace.SecondsPerMove, 1, MAX_SECONDS_PER_MOVE);
  bounded.ClockMinutes = std::clamp(pace.ClockMinutes, 0, MAX_CLOCK_MINUTES);
  bounded.IncrementSeconds = std::clamp(pace.IncrementSeconds, 0, MAX_INCREMENT_SECONDS);
  bounded.MovesPerPeriod = std::clamp(pace.MovesPerPeriod, 0, MAX_MOVES_PER_PERIOD);
  bounded.DepthLimit = std::clamp(pace.DepthLimit, 0, MAX_DEPTH_LIMIT);
  bounded.Strength = std::clamp(pace.Strength, 0, MAX_STRENGTH);
  // A clock of 0 minutes with no increment gives no time at all, so it becomes 1 minute; 0 minutes
  // with a 3-second increment stays 0. This runs for a time-per-move pace too.
  if (bounded.ClockMinutes == 0 && bounded.IncrementSeconds == 0) bounded.ClockMinutes = 1;
  return bounded;
}

int MovesToGo(const TEnginePace& pace, int movesMade) {
  const TEnginePace bounded = WithinLimits(pace);
  if (bounded.Kind != TEnginePace::TKind::Clocks || bounded.MovesPerPeriod == 0) return 0;
  // For 40 moves a period: 40 - 12 % 40 = 28 after 12 moves, 40 - 0 = 40 after 40, and a negative
  // count counts as 0, giving 40.
  return bounded.MovesPerPeriod - std::max(movesMade, 0) % bounded.MovesPerPeriod;
}

std::vector<std::string> WinboardPaceLines(const TEnginePace& pace) {
  const TEnginePace bounded = WithinLimits(pace);
  std::vector<std::string> lines;
  if (bounded.Kind == TEnginePace::TKind::TimePerMove)
    lines.push_back("st " + std::to_string(bounded.SecondsPerMove));
  else
    lines.push_back("level " + std::to_string(bounded.MovesPerPeriod) + " " + std::to_string(bounded.ClockMinutes) +
                    " " + std::to_string(bounded.IncrementSeconds));
  // A depth of 0 means no limit, so "sd 0" is never sent.
  if (bounded.DepthLimit > 0) lines.push_back("sd " + std::to_string(bounded.DepthLimit));
  return lines;
}

std::vector<std::string> WinboardClockLines(const TEngineClocks& clocks, TSide engineSide) {
  const bool light = engineSide == TSide::Light;
  const std::chrono::milliseconds own = light ? clocks.LightLeft : clocks.DarkLeft;
  const std::chrono::milliseconds other = light ? clocks.DarkLeft : clocks.LightLeft;
  // An engine playing dark with DarkLeft 30000ms and LightLeft 61234ms gets "time 3000" and "otim
  // 6123". Centiseconds turns a negative clock into 0.
  return {"time " + std::to_string(Centiseconds(own)), "otim " + std::to_string(Centiseconds(other))};
}
