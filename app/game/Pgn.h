#pragma once
// A game in Portable Game Notation: written in the export format, and read as other
// programs write it. The moves are SAN (Notation.h) checked against the rules in turn.
// Texts are UTF-8; the writer ends its lines in LF, the reader takes LF or CR LF.
//
//   TPgnGame game;
//   game.Moves = {{{2, 4}, {4, 4}}};   // e2e4
//   WritePgn(game)   // "[Event \"?\"]\n...[Result \"*\"]\n\n1. e4 *\n"

#include <string>
#include <string_view>
#include <vector>

#include "app/game/BoardMove.h"
#include "app/game/maindefine.h"

struct TPgnTag {
  std::string Name;
  std::string Value;
  bool operator==(const TPgnTag&) const = default;
};

struct TPgnGame {
  TPgnGame();
  std::vector<TPgnTag> Tags;      // as read, or as to be written
  bool SetUp = false;             // started from the FEN tag's position
  TBitBoards StartBoard{};        // the standard start unless SetUp
  TGameRights StartRights;
  std::vector<TBoardMove> Moves;  // every move legal in turn from the start
  std::string Result = "*";       // "1-0", "0-1", "1/2-1/2" or "*"
  // The value of the first tag of that name, empty when there is none.
  std::string Tag(std::string_view name) const;
  bool operator==(const TPgnGame&) const = default;
};

// The largest text ReadPgn takes.
inline constexpr std::size_t MAX_PGN_TEXT = 16 * 1024 * 1024;

// The game in the PGN export format: the seven tags of the roster in their order
// (Event, Site, Date, Round, White, Black, Result; "?" for an absent or empty value,
// Result from `Result`), the other tags in their order (SetUp "1" and FEN written here
// for a set-up start, and never taken from Tags), a blank line, then the moves in SAN
// with their numbers ("1. e4 e5 2. Nf3"; dark first to move begins "12... Nf6") and the
// result, on lines of at most 80 characters, each ending in LF. A move that is not
// legal in turn is an assertion failure naming it.
std::string WritePgn(const TPgnGame& game);

// The moves alone as a move list shows them: "1. e4 e5 2. Nf3", "12... Nf6 13. Bd3"; no
// tags, no result, no line breaks.
std::string PgnMoveText(const TPgnGame& game);

// Reads the first game of `text` as other programs write it: any tags in any order, a
// byte order mark, CR LF or LF, "%" lines, comments ("{...}", ";" to the line's end),
// NAGs ("$1"), "!"/"?" marks, variations (skipped), move numbers ("12.", "12...",
// "1.e4"), SAN as ReadSan takes it, and the result ("*" when the text ends or the
// next game's tags begin without one); a FEN tag sets up the start. Empty on success
// with `game` filled; else what is wrong, naming the line or the move as a player
// counts it ("Move 23 for dark, Nf6, is not legal in this game"), `game` unchanged.
std::string ReadPgn(std::string_view text, TPgnGame& game);
