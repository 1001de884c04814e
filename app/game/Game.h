#pragma once
// The game on the board: the position (twelve bitboards), the side to move and the
// rights that go with it, and whether the game has ended. The main window owns the one
// game of the program and lends it by reference to the board window and the engine
// front end; everything that touches it runs on the main thread. The rules themselves
// are the free functions of utility.h; the game applies them to its own position.
//
//   TGame game;
//   game.LoadFen(START_POSITION_FEN);
//   TUserMove played = game.PlayUserMove(move, TSide::Light);   // played.Text == "e2e4"
//   game.End();                                                // TGameEnd::None

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/game/maindefine.h"
#include "app/game/utility.h"

// How the game stands for the side to move: it goes on, or that side has no legal move
// and is checkmated (in check) or stalemated (not in check: the game is drawn).
enum class TGameEnd { None, Checkmate, Stalemate };

// The message of a stalemate, whoever made it.
inline constexpr char STALEMATE_TEXT[] = "Stalemate: the game is drawn";

class TGame {
public:
  // An empty board, light to move, no castle: what a game holds before a position is set.
  TGame() = default;

  const TBitBoards& Board() const { return FBoard; }
  const TGameRights& Rights() const { return FRights; }
  TSide SideToMove() const { return FRights.SideToMove; }

  // Sets the position from FEN text, as New Match does: its placement, and its side to
  // move and rights (ReadFen). A malformed text is reported on standard output, naming
  // what is wrong, and changes nothing.
  bool LoadFen(std::string_view text);
  // Sets the position as a whole, its rights and move counters with it, e.g. back to the
  // one before a move the engine refused.
  void SetPosition(const TBitBoards& board, const TGameRights& rights);

  // ApplyGameMove on this game: the move of `side` with the rights following it.
  TMoveResult Apply(const TBoardMove& move, TSide side, TMoveEffects* effects = nullptr);
  // PlayUserMove on this game: a legal move of `side` is applied; an illegal one, one
  // out of turn or one after the game's end changes nothing.
  TUserMove PlayUserMove(const TBoardMove& move, TSide side);
  // The move an engine's move word names ("e7e5", "e7e8q", "O-O", read by
  // EngineMoveOfText for `side`), when `side` may make it now (IsLegal); false for any
  // other word. Applied with Apply.
  bool ReadEngineMove(std::string_view text, TSide side, TBoardMove& move) const;
  // Whether `side` may make `move` now: it is that side's turn and the rules allow it
  // (IsLegalMove).
  bool IsLegal(const TBoardMove& move, TSide side) const {
    return side == SideToMove() && IsLegalMove(FBoard, FRights, move, side);
  }
  // True when `side` has no legal move, en passant included: checkmate or stalemate.
  bool IsMate(TSide side) const;
  // Whether the game has ended with `side` to move, and how.
  TGameEnd EndFor(TSide side) const;

  // The position as FEN text with the move counters the game has reached: the
  // clipboard's form, the position file's (with CR LF), and the lines that give it to a
  // Winboard engine (EnginePositionCommands).
  std::string ClipboardFen() const { return FenClipboardText(FBoard, FRights); }
  std::string FileFen() const { return FenFileText(FBoard, FRights); }
  std::vector<std::string> EngineCommands(bool editMode) const { return EnginePositionCommands(FBoard, FRights, editMode); }

  // How the rules have ended the game on the board, for its side to move: decided after
  // every change of the position (a move of either side, a position set as a whole) and
  // kept until the next one. None while the game goes on.
  TGameEnd End() const { return FEnd; }
  // The engine's own word that the game is over (its resignation or a result line), kept
  // only while the rules have not ended the game, and until the position next changes;
  // empty when there is none.
  const std::string& EngineResult() const { return FEngineResult; }
  // Takes the engine's result `line` as the game's end; false (nothing kept) when the
  // rules have ended the game already: their verdict stands.
  bool TakeEngineResult(const std::string& line);
  // True once the game has ended, by the rules or by the engine's word.
  bool IsOver() const { return FEnd != TGameEnd::None || !FEngineResult.empty(); }

  // `changed` (may be empty) runs after every change of the game: its position, its end
  // or the engine's result. What shows the game, or asks whether the user may move,
  // follows it from there.
  void SetOnChanged(std::function<void()> changed) { FOnChanged = std::move(changed); }

private:
  // The position changed: the end is decided anew, and the engine's word goes.
  void PositionChanged();
  void Changed() const {
    if (FOnChanged) FOnChanged();
  }

  TBitBoards FBoard{};
  TGameRights FRights;
  TGameEnd FEnd = TGameEnd::None;
  std::string FEngineResult;
  std::function<void()> FOnChanged;
};

// What the user is told of how the game has ended with `side` to move: `mateText` for
// a checkmate, STALEMATE_TEXT for a stalemate; null while it goes on.
const char* GameEndText(const TGame& game, TSide side, const char* mateText);
// Tells the user GameEndText, if any, at once.
void ReportGameEnd(const TGame& game, TSide side, const char* mateText);
