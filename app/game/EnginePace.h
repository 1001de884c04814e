#pragma once
// The engine's pace as the user chooses it, for either protocol: a time per move or
// clocks, with or without a depth limit; and the Winboard lines that set it and that
// tell the engine its clock before a search. When each line goes is the engine
// object's choice; the UCI "go" lines are in UciProtocol.h.
//
//   WinboardPaceLines({.Kind = TEnginePace::TKind::Clocks, .DepthLimit = 4})
//       // {"level 0 5 3", "sd 4"}
//   WinboardClockLines({.LightLeft = 61234ms, .DarkLeft = 30000ms}, TSide::Dark)
//       // {"time 3000", "otim 6123"}

#include <chrono>
#include <string>
#include <vector>

#include "app/game/Side.h"

struct TEnginePace {
  enum class TKind { TimePerMove, Clocks };
  TKind Kind = TKind::TimePerMove;
  int SecondsPerMove = 5;    // TimePerMove: 1 .. 120 (or the user's own number)
  int ClockMinutes = 5;      // Clocks: minutes for the game (or for each period)
  int IncrementSeconds = 3;  // Clocks: added after each move
  int MovesPerPeriod = 0;    // Clocks: 0 for the whole game, else moves per period ("level 40 5 0")
  int DepthLimit = 0;        // 0: none; 1 .. 30 plies, with either kind
  // 0: the engine's full strength; else the value of a UCI engine's strength control
  // (its Elo, or its skill level: UciStrengthOf), brought into that control's range.
  int Strength = 0;
  bool operator==(const TEnginePace&) const = default;
};

// The bounds WithinLimits keeps a pace in.
inline constexpr int MAX_SECONDS_PER_MOVE = 24 * 3600;
inline constexpr int MAX_CLOCK_MINUTES = 100 * 60;
inline constexpr int MAX_INCREMENT_SECONDS = 3600;
inline constexpr int MAX_MOVES_PER_PERIOD = 1000;
inline constexpr int MAX_DEPTH_LIMIT = 99;
inline constexpr int MAX_STRENGTH = 100000;

// `pace` with each number brought into its range: at least 1 second a move, no
// negative minutes, increment, moves or depth (a negative depth is none), and a clock
// that gives some time (0 minutes without an increment becomes 1 minute). Engines
// meet nonsense differently: "sd 0" leaves sjeng without a move for good, so no line
// is made of a number out of range.
TEnginePace WithinLimits(const TEnginePace& pace);

// How long each side has left, and the moves the side to move still has to make
// before its clock is topped up (0 when no period ends).
struct TEngineClocks {
  std::chrono::milliseconds LightLeft{0};
  std::chrono::milliseconds DarkLeft{0};
  int MovesToGo = 0;
};

// The moves a side still has to make in its period after making `movesMade` moves of
// the game under `pace`: 40 - 12 = 28 for "40 moves in 5 minutes" after 12, 40 again
// after 40. 0 for a clock of the whole game or a time per move.
int MovesToGo(const TEnginePace& pace, int movesMade);

// The Winboard lines that set `pace` (WithinLimits): "st 5" for a time per move;
// "level MPS BASE INC" for clocks, with MPS the moves per period (0: the whole game),
// BASE in minutes and INC in seconds ("level 0 5 3", "level 40 5 0"); then "sd N" when
// a depth limit is chosen. fairymax, sjeng and hoichess keep a depth limit over "new",
// gnuchess answers "sd" with "Invalid move: sd N" and phalanx ignores it. gnuchess keeps
// "st" over a later "level", "new" or not, and moves at once after "st 0".
std::vector<std::string> WinboardPaceLines(const TEnginePace& pace);

// "time N" (the engine's clock) and "otim N" (its opponent's), in centiseconds rounded
// down, as Winboard engines read them before each search; a time below zero as 0.
// Sent while phalanx searches, a line ends its search at once.
std::vector<std::string> WinboardClockLines(const TEngineClocks& clocks, TSide engineSide);
