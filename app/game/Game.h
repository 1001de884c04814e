#pragma once
// The game on the board: where it started (the standard start or a position set up),
// every move played with what undoing and naming it need, the position they lead to
// (twelve bitboards, the side to move and the rights that go with it), and whether and
// how the game has ended. The main window owns the one game of the program and lends
// it by reference to the board window and the engine front end; the move list, the
// game files, take-back, review and what the engine is told all read it, and none keeps
// a copy of the moves. Everything that touches it runs on the main thread. The rules
// themselves are the free functions of utility.h; the notation is Notation.h.
//
//   TGame game;
//   game.LoadFen(START_POSITION_FEN);
//   TUserMove played = game.PlayUserMove(move, TSide::Light);   // played.Text == "e2e4"
//   game.Moves().back().San;                                   // "e4"
//   game.TakeBack(1);                                          // the start again

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/game/maindefine.h"
#include "app/game/utility.h"

struct TPgnGame;

// One move of the game as it was played.
struct TPlayedMove {
  TBoardMove Move;        // from, to, and the piece a pawn became ('q', 'r', 'b', 'n'), else 0
  TSide Side = TSide::Light;
  std::string San;        // "Nbd7", "exd6", "O-O", "e8=Q+"
  std::string Text;       // as engines take it: "e2e4", "e1g1", "e7e8q"
  TMoveEffects Effects;   // the rook of a castle, the pawn taken en passant, the piece made
  int Captured = EMPTY_SQUARE;  // the piece it took, en passant's pawn too
  // The position before it: what taking it back restores.
  TBitBoards BoardBefore{};
  TGameRights RightsBefore;
};

// How the game stands for the side to move: it goes on, or that side has no legal move
// and is checkmated (in check) or stalemated (not in check: the game is drawn).
enum class TGameEnd { None, Checkmate, Stalemate };

// The message of a stalemate, whoever made it.
inline constexpr char STALEMATE_TEXT[] = "Stalemate: the game is drawn";
// After the side's name, "Light" or "Dark": the message of a flag fall.
inline constexpr char LOSES_ON_TIME_TEXT[] = " loses on time";

class TGame {
public:
  // An empty board, light to move, no castle: what a game holds before a position is set.
  TGame() = default;

  const TBitBoards& Board() const { return FData.Board; }
  const TGameRights& Rights() const { return FData.Rights; }
  TSide SideToMove() const { return FData.Rights.SideToMove; }

  // Starts a new game from FEN text, as New Match does: its placement, and its side to
  // move and rights (ReadFen). A malformed text is reported on standard output, naming
  // what is wrong, and changes nothing.
  bool LoadFen(std::string_view text);
  // Starts a new game from a position given as a whole, its rights and move counters
  // with it (a position loaded or pasted).
  void SetPosition(const TBitBoards& board, const TGameRights& rights);
  // Starts the game `pgn` holds, its moves played in turn from its start (ReadPgn has
  // checked them): the position after its last move. Its result is not taken: the game
  // goes on unless the rules have ended it.
  void LoadGame(const TPgnGame& pgn);

  // The engine's move, applied as ApplyGameMove does and kept in the record (the caller
  // has checked it: ReadEngineMove). A refused move changes nothing.
  TMoveResult Apply(const TBoardMove& move, TSide side, TMoveEffects* effects = nullptr);
  // PlayUserMove on this game: a legal move of `side` is applied and kept; an illegal
  // one, one out of turn or one after the game's end changes nothing.
  TUserMove PlayUserMove(const TBoardMove& move, TSide side);
  // The move an engine's move word names ("e7e5", "e7e8q", "O-O", read by
  // EngineMoveOfText for `side`), when `side` may make it now (IsLegal); false for any
  // other word. Applied with Apply.
  bool ReadEngineMove(std::string_view text, TSide side, TBoardMove& move) const;
  // Whether `side` may make `move` now: it is that side's turn and the rules allow it
  // (IsLegalMove).
  bool IsLegal(const TBoardMove& move, TSide side) const {
    return side == SideToMove() && IsLegalMove(FData.Board, FData.Rights, move, side);
  }
  // True when `side` has no legal move, en passant included: checkmate or stalemate.
  bool IsMate(TSide side) const;
  // Whether the game has ended with `side` to move, and how.
  TGameEnd EndFor(TSide side) const;

  // The record. The game started from StartBoard and StartRights, the standard start
  // unless IsSetUp; Moves are every move since, in order. Started is when the game began.
  const TBitBoards& StartBoard() const { return FData.StartBoard; }
  const TGameRights& StartRights() const { return FData.StartRights; }
  bool IsSetUp() const;
  const std::vector<TPlayedMove>& Moves() const { return FData.Moves; }
  std::chrono::system_clock::time_point Started() const { return FData.Started; }
  // Counts the games begun (LoadFen, SetPosition, LoadGame): a view of the record knows
  // from it that the moves it shows are of a game no longer on the board.
  unsigned GameNumber() const { return FData.GameNumber; }
  // The position after the first `plies` moves (0: the start); `plies` at most the
  // number of moves.
  void PositionAfter(std::size_t plies, TBitBoards& board, TGameRights& rights) const;
  // Takes the last `plies` moves back (at most all of them): the position, rights and
  // counters are those before the first of them, the end is decided anew and an
  // engine's result goes. False, changing nothing, when there are fewer moves.
  bool TakeBack(std::size_t plies);
  // The game as PGN holds it: its start, its moves and its result, with `tags` (the
  // roster's values the game does not know: Event, Site, White, Black...). Date is the
  // day the game started unless `tags` name it.
  TPgnGame AsPgn(const std::vector<std::pair<std::string, std::string>>& tags) const;

  // The position as FEN text with the move counters the game has reached: the
  // clipboard's form, the position file's (with CR LF), and the lines that give it to a
  // Winboard engine (EnginePositionCommands).
  std::string ClipboardFen() const { return FenClipboardText(FData.Board, FData.Rights); }
  std::string FileFen() const { return FenFileText(FData.Board, FData.Rights); }
  std::vector<std::string> EngineCommands(bool editMode) const {
    return EnginePositionCommands(FData.Board, FData.Rights, editMode);
  }

  // How the rules have ended the game on the board, for its side to move: decided after
  // every change of the position (a move of either side, a position set as a whole, a
  // take-back) and kept until the next one. None while the game goes on.
  TGameEnd End() const { return FData.End; }
  // The engine's own word that the game is over (its resignation or a result line), kept
  // only while the rules have not ended the game, and until the position next changes;
  // empty when there is none.
  const std::string& EngineResult() const { return FData.EngineResult; }
  // Takes the engine's result `line` as the game's end; false (nothing kept) when the
  // rules have ended the game already: their verdict stands. `engineSide`, when known,
  // is the side that loses by a resignation.
  bool TakeEngineResult(const std::string& line, std::optional<TSide> engineSide = std::nullopt);
  // `side`'s time has run out: the game is over, lost for that side, unless it ended
  // before; until the position next changes (a take-back brings the game back).
  void LoseOnTime(TSide side);
  // The side that lost on time, if the game ended so.
  std::optional<TSide> TimeLoss() const { return FData.TimeLoss; }
  // True once the game has ended, by the rules, by the engine's word or by a clock.
  bool IsOver() const { return FData.End != TGameEnd::None || !FData.EngineResult.empty() || FData.TimeLoss; }
  // The result as PGN writes it: "1-0", "0-1", "1/2-1/2", or "*" while the game goes on
  // or its end names no winner.
  std::string ResultText() const;

  // `changed` (may be empty) runs after every change of the game: its position, its
  // record, its end or the engine's result. What shows the game, or asks whether the user
  // may move, follows it from there.
  void SetOnChanged(std::function<void()> changed) { FOnChanged = std::move(changed); }

  // Everything the game holds, to be put back whole (an engine that could not start
  // gives the user's game back).
  struct TSnapshot;
  TSnapshot Snapshot() const;
  void Restore(const TSnapshot& snapshot);

private:
  struct TData {
    TBitBoards Board{};
    TGameRights Rights;
    TBitBoards StartBoard{};
    TGameRights StartRights;
    std::vector<TPlayedMove> Moves;
    std::chrono::system_clock::time_point Started = std::chrono::system_clock::now();
    unsigned GameNumber = 0;
    TGameEnd End = TGameEnd::None;
    std::string EngineResult;
    std::string EngineResultCode;  // "1-0", "0-1" or "1/2-1/2" the engine's word means, or empty
    std::optional<TSide> TimeLoss;
  };

  // A new game from the position on the board.
  void NewGame();
  // `move` of `side`, legal now, played and kept: its SAN and what undoing it needs are
  // taken before it is applied. Applied or why not.
  TMoveResult Play(const TBoardMove& move, TSide side, TMoveEffects* effects);
  // The position changed: the end is decided anew, and the engine's word goes.
  void PositionChanged();
  void Changed() const {
    if (FOnChanged) FOnChanged();
  }

  TData FData;
  std::function<void()> FOnChanged;

public:
  struct TSnapshot {
    TData Data;
  };
};

// What the user is told of how the game has ended with `side` to move: `mateText` for
// a checkmate, STALEMATE_TEXT for a stalemate; null while it goes on.
const char* GameEndText(const TGame& game, TSide side, const char* mateText);
// Tells the user GameEndText, if any, at once.
void ReportGameEnd(const TGame& game, TSide side, const char* mateText);
