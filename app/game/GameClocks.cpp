/*
 * Keeps each side's time left in milliseconds and charges the time read from the injected source
 * to the one side whose clock runs. Run charges the running clock, then starts the other from now.
 * MoveMade stops that side's clock and adds the increment, plus a whole period's time when its
 * move count ends a period. Left, FlagFallen and Reading count the running clock up to now without
 * changing anything. ClockText formats a time for the board.
 */
#include "app/game/GameClocks.h"

#include <cstdio>

using namespace std::chrono;

TGameClocks::TGameClocks(TClockSource now) : FNow(std::move(now)) {}

void TGameClocks::Reset(const TEnginePace& pace) {
  FPace = WithinLimits(pace);
  FEnabled = FPace.Kind == TEnginePace::TKind::Clocks;
  FLight = FDark = duration_cast<milliseconds>(minutes(FPace.ClockMinutes));
  FLightMoves = FDarkMoves = 0;
  FRunning.reset();
}

void TGameClocks::Charge() {
  if (!FRunning) return;
  const steady_clock::time_point now = FNow();
  // FSince moves to now, so a later Charge or Left does not count the same span twice.
  LeftOf(*FRunning) -= duration_cast<milliseconds>(now - FSince);
  FSince = now;
}

void TGameClocks::Run(TSide side) {
  // Returning early for the side already running keeps FSince, so its elapsed time is not lost.
  if (!FEnabled || FRunning == side) return;
  Charge();
  FRunning = side;
  FSince = FNow();
}

void TGameClocks::Stop() {
  Charge();
  FRunning.reset();
}

void TGameClocks::MoveMade(TSide side) {
  if (!FEnabled) return;
  if (FRunning == side) Stop();
  int& moves = side == TSide::Light ? FLightMoves : FDarkMoves;
  ++moves;
  LeftOf(side) += seconds(FPace.IncrementSeconds);
  // "40 moves in 5 minutes": the 40th move brings the next period's 5 minutes.
  if (FPace.MovesPerPeriod > 0 && moves % FPace.MovesPerPeriod == 0) LeftOf(side) += minutes(FPace.ClockMinutes);
}

milliseconds TGameClocks::Left(TSide side) const {
  milliseconds left = side == TSide::Light ? FLight : FDark;
  // The running side's time is read live: 300000 ms with 10 s run since FSince gives 290000.
  if (FRunning == side) left -= duration_cast<milliseconds>(FNow() - FSince);
  return left;
}

std::optional<TSide> TGameClocks::FlagFallen() const {
  if (FRunning && Left(*FRunning) <= milliseconds(0)) return FRunning;
  return std::nullopt;
}

TGameClocks::TReading TGameClocks::Reading() const {
  return {Left(TSide::Light), Left(TSide::Dark), FLightMoves, FDarkMoves};
}

void TGameClocks::Restore(const TReading& reading) {
  FRunning.reset();
  FLight = reading.LightLeft;
  FDark = reading.DarkLeft;
  FLightMoves = reading.LightMoves;
  FDarkMoves = reading.DarkMoves;
}

TEngineClocks TGameClocks::ForEngine(TSide side) const {
  return {Left(TSide::Light), Left(TSide::Dark), MovesToGo(FPace, side == TSide::Light ? FLightMoves : FDarkMoves)};
}

std::string ClockText(milliseconds left) {
  if (left < milliseconds(0)) left = milliseconds(0);
  const long long total = left.count();
  char text[32];
  if (total < 10000) {
    // 9437 ms gives 9437 / 1000 = 9 and 9437 % 1000 / 100 = 4: "0:09.4".
    std::snprintf(text, sizeof text, "0:%02lld.%lld", total / 1000, total % 1000 / 100);
    return text;
  }
  const long long seconds = total / 1000;
  // 3723000 ms is 3723 s: 3723 / 3600 = 1, 3723 / 60 % 60 = 2, 3723 % 60 = 3, which gives
  // "1:02:03".
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  return text;
}
