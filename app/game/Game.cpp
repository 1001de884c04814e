#include "app/game/Game.h"

#include "app/game/EngineProtocol.h"
#include "base/Dialogs.h"

bool TGame::LoadFen(std::string_view text) {
  if (const std::string error = ReadFen(text, FBoard, FRights); !error.empty()) {
    Dialogs().WriteLine("Bad FEN position format: " + error);
    return false;
  }
  PositionChanged();
  return true;
}

void TGame::SetPosition(const TBitBoards& board, const TGameRights& rights) {
  FBoard = board;
  FRights = rights;
  PositionChanged();
}

TMoveResult TGame::Apply(const TBoardMove& move, TSide side, TMoveEffects* effects) {
  const TMoveResult result = ApplyGameMove(FBoard, FRights, move, side, effects);
  PositionChanged();
  return result;
}

TUserMove TGame::PlayUserMove(const TBoardMove& move, TSide side) {
  if (side != SideToMove() || IsOver()) return TUserMove{};
  const TUserMove played = ::PlayUserMove(FBoard, FRights, move, side);
  if (played.Legal) PositionChanged();
  return played;
}

void TGame::PositionChanged() {
  FEnd = EndFor(SideToMove());
  FEngineResult.clear();
  Changed();
}

bool TGame::TakeEngineResult(const std::string& line) {
  if (FEnd != TGameEnd::None) return false;
  FEngineResult = line;
  Changed();
  return true;
}

bool TGame::ReadEngineMove(std::string_view text, TSide side, TBoardMove& move) const {
  // An engine that lost track of the game, or a faulty one, may name any move: only one
  // the rules allow on the board, in its turn, is played.
  TBoardMove named;
  if (!EngineMoveOfText(text, side, named) || !IsLegal(named, side)) return false;
  move = named;
  return true;
}

bool TGame::IsMate(TSide side) const { return ::IsMate(FBoard, FRights, side); }

TGameEnd TGame::EndFor(TSide side) const {
  if (!IsMate(side)) return TGameEnd::None;
  return InCheck(FBoard, side) ? TGameEnd::Checkmate : TGameEnd::Stalemate;
}

const char* GameEndText(const TGame& game, TSide side, const char* mateText) {
  switch (game.EndFor(side)) {
    case TGameEnd::Checkmate:
      return mateText;
    case TGameEnd::Stalemate:
      return STALEMATE_TEXT;
    case TGameEnd::None:
      break;
  }
  return nullptr;
}

void ReportGameEnd(const TGame& game, TSide side, const char* mateText) {
  if (const char* text = GameEndText(game, side, mateText)) Dialogs().ShowMessage(text);
}
