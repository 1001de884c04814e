#pragma once
// The two clocks of a game played with clocks: each side's time left, the one that
// runs, the increment added after each move and the period's time given again when a
// period's moves are made. All time comes through one injectable source, so that tests
// set it instead of waiting.
//
//   TGameClocks clocks([&now] { return now; });
//   clocks.Reset({.Kind = TEnginePace::TKind::Clocks, .ClockMinutes = 5, .IncrementSeconds = 3});
//   clocks.Run(TSide::Light);       // light thinks
//   now += 10s;
//   clocks.MoveMade(TSide::Light);  // 5:00 - 0:10 + 0:03 = 4:53 left
//   clocks.Run(TSide::Dark);

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/game/EnginePace.h"
#include "app/game/Side.h"

using TClockSource = std::function<std::chrono::steady_clock::time_point()>;

class TGameClocks {
public:
  explicit TGameClocks(TClockSource now = [] { return std::chrono::steady_clock::now(); });

  // The time the clocks follow from now on.
  void SetSource(TClockSource now) { FNow = std::move(now); }

  // A new game at `pace`: each side has the game's (or the first period's) time, and no
  // clock runs. With a time per move the game has no clocks (Enabled false).
  void Reset(const TEnginePace& pace);
  bool Enabled() const { return FEnabled; }
  const TEnginePace& Pace() const { return FPace; }

  // `side`'s clock runs from now; the other side's stops, without its increment. A
  // clock that runs already goes on.
  void Run(TSide side);
  // No clock runs.
  void Stop();
  // `side` has made a move: its clock stops, it gets the increment, and the period's
  // time again when the move ends a period.
  void MoveMade(TSide side);
  std::optional<TSide> Running() const { return FRunning; }
  // `side`'s time left now; below zero once its flag has fallen.
  std::chrono::milliseconds Left(TSide side) const;
  // The side whose time has run out, if any (the running one).
  std::optional<TSide> FlagFallen() const;

  // What the clocks show at a moment of the game, to be put back (a take-back).
  struct TReading {
    std::chrono::milliseconds LightLeft{0};
    std::chrono::milliseconds DarkLeft{0};
    int LightMoves = 0;
    int DarkMoves = 0;
    bool operator==(const TReading&) const = default;
  };
  TReading Reading() const;
  // Puts `reading` back; no clock runs.
  void Restore(const TReading& reading);
  // The clocks as an engine is told them, with the moves `side` still has to make in
  // its period.
  TEngineClocks ForEngine(TSide side) const;

private:
  std::chrono::milliseconds& LeftOf(TSide side) { return side == TSide::Light ? FLight : FDark; }
  // The running clock's time until now, taken from its side.
  void Charge();

  TClockSource FNow;
  TEnginePace FPace;
  bool FEnabled = false;
  std::chrono::milliseconds FLight{0};
  std::chrono::milliseconds FDark{0};
  int FLightMoves = 0;
  int FDarkMoves = 0;
  std::optional<TSide> FRunning;
  std::chrono::steady_clock::time_point FSince;
};

// A clock as the board shows it: "4:53", "12:00", "1:02:03" past an hour, and with
// tenths under ten seconds, "0:09.4"; "0:00.0" once the time is up.
std::string ClockText(std::chrono::milliseconds left);
