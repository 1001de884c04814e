#pragma once
// The UCI protocol's lines on plain strings: what a line of the engine's says (its
// name, an option, "uciok", "readyok", its best move, what it thinks), the lines that
// give it a position, start a search and set an option, and the strength control an
// engine offers. No process, thread or board here.
//
//   ParseUciLine("bestmove e2e4 ponder e7e5").BestMove.Move     // "e2e4"
//   UciPositionLine(board, rights, {e2e4})    // "position startpos moves e2e4"
//   UciGoLine({.SecondsPerMove = 2, .DepthLimit = 6}, {})        // "go movetime 2000 depth 6"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/game/BoardMove.h"
#include "app/game/EnginePace.h"
#include "app/game/EngineThinking.h"
#include "app/game/maindefine.h"

enum class TUciOptionType { Check, Spin, Combo, Button, String };

// One "option" line: "option name Skill Level type spin default 20 min 0 max 20".
// Name and default are the engine's text as written, blanks inside included; Min and
// Max are those of a spin that gives them as numbers; Vars are a combo's choices.
struct TUciOption {
  std::string Name;
  TUciOptionType Type = TUciOptionType::String;
  std::string Default;
  std::optional<long long> Min;
  std::optional<long long> Max;
  std::vector<std::string> Vars;
  bool operator==(const TUciOption&) const = default;
};

// "bestmove e2e4 ponder e7e5". Move is empty when the engine has none, as in a mated or
// stalemated position: "bestmove (none)" (stockfish), "bestmove 0000", and a move that
// stays on its square ("bestmove a1a1", toga2, with the ponder move of its last search).
// A move is otherwise the engine's word, not yet checked against the board.
struct TUciBestMove {
  std::optional<std::string> Move;
  std::optional<std::string> Ponder;
  bool operator==(const TUciBestMove&) const = default;
};

enum class TUciLineKind {
  Other,     // anything else: a banner ("Stockfish 15.1 by ..."), an answer to an unknown command, garbage
  IdName,    // "id name Stockfish 15.1": Text is the name
  IdAuthor,  // "id author ...": Text is the author
  Option,    // Option
  UciOk,     // "uciok": all ids and options said
  ReadyOk,   // "readyok": the answer to "isready"
  BestMove,  // BestMove: the search is over
  Info       // "info ...": Thinking when it gives a score, Text for "info string ..."
};

// What one line of a UCI engine says. The command must be the line's first word.
struct TUciLine {
  TUciLineKind Kind = TUciLineKind::Other;
  std::string Text;
  TUciOption Option;
  TUciBestMove BestMove;
  // An "info" line with a score ("score cp 27", "score mate -3"), from the side to move's
  // point of view as UCI gives it, mate in moves. A bound ("lowerbound", "upperbound")
  // gives Bound; the score is the engine's all the same. Lines without a score give
  // none: "info depth 24 currmove b8c6 currmovenumber 1", "info depth 1" and toga2's
  // "info time 1001 nodes 1110000 nps 1108498 cpuload 994", as does one whose numbers do
  // not fit. "info depth 0 score mate 0" is stockfish's word for a mated side to move.
  std::optional<TThinking> Thinking;
};

// Reads one line (without its line end; a CR before it is passed over). Blanks and
// tabs separate words, any number of them; words an "info" or "option" line does not
// know are passed over with their values.
TUciLine ParseUciLine(std::string_view line);

// The moves as UCI writes them: "e2e4", a promotion with its piece in lower case
// ("e7e8q", a queen when the move names none), castling as the king's move of two
// columns ("e1g1"). `board` is the position before `move`, to tell a promotion.
std::string UciMoveText(const TBitBoards& board, const TBoardMove& move);

// "position startpos" or "position fen <FEN>" for the position `board` and `rights`,
// followed by " moves " and the moves played since (UciMoveText) when there are any.
std::string UciPositionLine(const TBitBoards& board, const TGameRights& rights, const std::vector<TBoardMove>& moves);

// The "go" line for `pace` (WithinLimits): "go movetime N" (milliseconds), or for
// clocks "go wtime W btime B winc I binc I" with " movestogo M" when a period ends;
// " depth D" after either when a depth limit is chosen. Clock times below zero go as 0.
std::string UciGoLine(const TEnginePace& pace, const TEngineClocks& clocks);

// "setoption name <name> value <value>"; a button has no value: "setoption name <name>".
// A line end inside the name or value becomes a blank, so that no text sets another
// command going.
std::string UciSetOptionLine(std::string_view name, std::optional<std::string_view> value);

// How an engine's strength may be lowered, from its options: an Elo rating
// ("UCI_LimitStrength" check and "UCI_Elo" spin, stockfish 1350 to 2850), a skill level
// ("Skill Level" spin, stockfish 0 to 20), or none (toga2). Elo comes first where both
// are offered. Option names are compared in any letter case.
struct TUciStrength {
  enum class TKind { None, Elo, SkillLevel };
  TKind Kind = TKind::None;
  long long Min = 0;
  long long Max = 0;
  bool operator==(const TUciStrength&) const = default;
};
TUciStrength UciStrengthOf(const std::vector<TUciOption>& options);

// The lines that set `strength` to `value`, brought into its range: for Elo
// "setoption name UCI_LimitStrength value true" and "setoption name UCI_Elo value N",
// for a skill level "setoption name Skill Level value N"; none for None.
std::vector<std::string> UciStrengthLines(const TUciStrength& strength, long long value);
