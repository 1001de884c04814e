/*
 * Keeps one game: the current board and rights, the start position, and each played move with the
 * board before it. Play is the single step that applies a move and records it. Apply, PlayUserMove
 * and LoadGame build on it, then call PositionChanged, which recomputes the end for the side to
 * move, drops any engine result and time loss, and calls Changed. A result comes from mate or
 * stalemate first, then a loss on time, then the code of an engine's result line. Snapshot and
 * Restore copy the whole data at once.
 */
#include "app/game/Game.h"

#include <ctime>

#include "app/game/EngineProtocol.h"
#include "app/game/Notation.h"
#include "app/game/Pgn.h"
#include "base/Dialogs.h"

namespace {

// "1-0", "0-1" or "1/2-1/2" at the start of an engine's result line; a resignation
// loses for the side that resigns.
std::string ResultCodeOf(const std::string& line, std::optional<TSide> engineSide) {
  for (const char* code : {"1-0", "0-1", "1/2-1/2"})
    if (line.rfind(code, 0) == 0) return code;
  // With no engine side a resignation gives an empty code, which ResultText reports as "*".
  if (line.rfind("resign", 0) == 0 && engineSide) return *engineSide == TSide::Light ? "0-1" : "1-0";
  return std::string();
}

// "2026.12.13": the date of a PGN tag, in local time.
std::string PgnDate(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[16];
  // "YYYY.MM.DD" is 10 characters plus its terminator, well within the 16-byte buffer.
  std::strftime(text, sizeof text, "%Y.%m.%d", &local);
  return text;
}

}  // namespace

bool TGame::LoadFen(std::string_view text) {
  TBitBoards board;
  TGameRights rights;
  // On a bad position the game is left as it was.
  if (const std::string error = ReadFen(text, board, rights); !error.empty()) {
    Dialogs().WriteLine("Bad FEN position format: " + error);
    return false;
  }
  SetPosition(board, rights);
  return true;
}

void TGame::SetPosition(const TBitBoards& board, const TGameRights& rights) {
  FData.Board = board;
  FData.Rights = rights;
  // NewGame makes the new board the start and clears the moves; PositionChanged must follow so the
  // end reflects that board.
  NewGame();
  PositionChanged();
}

void TGame::NewGame() {
  FData.StartBoard = FData.Board;
  FData.StartRights = FData.Rights;
  FData.Moves.clear();
  FData.Started = std::chrono::system_clock::now();
  ++FData.GameNumber;
}

void TGame::LoadGame(const TPgnGame& pgn) {
  FData.Board = pgn.StartBoard;
  FData.Rights = pgn.StartRights;
  NewGame();
  // Each move is played with Play rather than Apply, so PositionChanged runs once, after the last
  // move. The side to move after each move is the side of the next one.
  for (const TBoardMove& move : pgn.Moves) {
    // ReadPgn checked every move in turn: one refused here is a fault of the caller's.
    if (Play(move, FData.Rights.SideToMove, nullptr) != TMoveResult::Applied) break;
  }
  PositionChanged();
}

TMoveResult TGame::Play(const TBoardMove& move, TSide side, TMoveEffects* effects) {
  TPlayedMove played;
  played.Side = side;
  // The board and rights before the move are kept for TakeBack and PositionAfter. The SAN is also
  // taken now, since it needs the position before the move.
  played.BoardBefore = FData.Board;
  played.RightsBefore = FData.Rights;
  played.San = SanOfLegalMove(FData.Board, FData.Rights, move);
  const int target = PieceCodeOnSquare(FData.Board, move.To.Index());
  TMoveEffects done;
  const TMoveResult result = ApplyGameMove(FData.Board, FData.Rights, move, side, &done);
  // On a refused move nothing is recorded and the board is left to ApplyGameMove.
  if (result != TMoveResult::Applied) return result;
  played.Move = move;
  // The piece a pawn became, as the position made it.
  played.Move.Promotion = done.Promoted == EMPTY_SQUARE ? 0 : static_cast<char>(PieceToChar(done.Promoted) | 0x20);
  played.Text = MoveToText(played.Move);
  played.Effects = done;
  // When done.Taken names a square, the capture is counted as a pawn of the other side; otherwise
  // it is the piece that stood on the target square.
  played.Captured = done.Taken.OnBoard() ? DARK_PAWN + SideIndex(OtherSide(side)) : target;
  // A move SanOfMove did not know (one of a side out of turn, from a test): its squares.
  if (played.San.empty()) played.San = played.Text;
  FData.Moves.push_back(std::move(played));
  if (effects) *effects = done;
  return result;
}

TMoveResult TGame::Apply(const TBoardMove& move, TSide side, TMoveEffects* effects) {
  const TMoveResult result = Play(move, side, effects);
  if (result == TMoveResult::Applied) PositionChanged();
  return result;
}

TUserMove TGame::PlayUserMove(const TBoardMove& move, TSide side) {
  TUserMove played;
  // A move out of turn, after the end, or illegal returns `played` untouched.
  if (side != SideToMove() || IsOver() || !IsLegal(move, side)) return played;
  // A pawn reaching the last rank becomes the piece the move names, or a queen.
  TBoardMove chosen = move;
  const int mover = PieceCodeOnSquare(FData.Board, move.From.Index());
  const bool promotes = (mover == DARK_PAWN || mover == LIGHT_PAWN) && move.To.Row == (side == TSide::Light ? 8 : 1);
  // A promotion letter on any move other than a pawn reaching its last rank (row 8 for light, row
  // 1 for dark) is dropped, so it never reaches the recorded move.
  if (!promotes) chosen.Promotion = 0;
  if (Play(chosen, side, &played.Effects) != TMoveResult::Applied) return played;
  played.Legal = true;
  played.Text = FData.Moves.back().Text;
  PositionChanged();
  return played;
}

void TGame::PositionChanged() {
  // An engine's result and a time loss belonged to the previous position, so both are cleared.
  FData.End = EndFor(SideToMove());
  FData.EngineResult.clear();
  FData.EngineResultCode.clear();
  FData.TimeLoss.reset();
  Changed();
}

void TGame::LoseOnTime(TSide side) {
  if (IsOver()) return;
  FData.TimeLoss = side;
  Changed();
}

bool TGame::TakeEngineResult(const std::string& line, std::optional<TSide> engineSide) {
  // A mate, stalemate or time loss already decided stands. A later engine result replaces an
  // earlier one.
  if (FData.End != TGameEnd::None || FData.TimeLoss) return false;
  FData.EngineResult = line;
  FData.EngineResultCode = ResultCodeOf(line, engineSide);
  Changed();
  return true;
}

std::string TGame::ResultText() const {
  switch (FData.End) {
    case TGameEnd::Checkmate:
      // The side to move is the side mated, so the other side wins.
      return SideToMove() == TSide::Light ? "0-1" : "1-0";
    case TGameEnd::Stalemate:
      return "1/2-1/2";
    case TGameEnd::None:
      break;
  }
  if (FData.TimeLoss) return *FData.TimeLoss == TSide::Light ? "0-1" : "1-0";
  return FData.EngineResultCode.empty() ? "*" : FData.EngineResultCode;
}

bool TGame::IsSetUp() const {
  TBitBoards start;
  TGameRights rights;
  // The standard start is read again on each call to compare both board and rights.
  ReadFen(START_POSITION_FEN, start, rights);
  return FData.StartBoard != start || FData.StartRights != rights;
}

void TGame::PositionAfter(std::size_t plies, TBitBoards& board, TGameRights& rights) const {
  // plies 0 gives the start position, and any count from the number of moves upward gives the
  // current one.
  if (plies >= FData.Moves.size()) {
    board = FData.Board;
    rights = FData.Rights;
    return;
  }
  board = FData.Moves[plies].BoardBefore;
  rights = FData.Moves[plies].RightsBefore;
}

bool TGame::TakeBack(std::size_t plies) {
  // With 5 moves, TakeBack(2) keeps 3 and restores Moves[3]'s board before; 0 or more than 5 is
  // refused.
  if (plies == 0 || plies > FData.Moves.size()) return false;
  const std::size_t kept = FData.Moves.size() - plies;
  FData.Board = FData.Moves[kept].BoardBefore;
  FData.Rights = FData.Moves[kept].RightsBefore;
  FData.Moves.resize(kept);
  PositionChanged();
  return true;
}

TPgnGame TGame::AsPgn(const std::vector<std::pair<std::string, std::string>>& tags) const {
  TPgnGame pgn;
  bool dated = false;
  for (const auto& [name, value] : tags) {
    pgn.Tags.push_back({name, value});
    // A Date tag from the caller replaces the game's own start date.
    dated = dated || name == "Date";
  }
  if (!dated) pgn.Tags.push_back({"Date", PgnDate(FData.Started)});
  pgn.SetUp = IsSetUp();
  pgn.StartBoard = FData.StartBoard;
  pgn.StartRights = FData.StartRights;
  for (const TPlayedMove& move : FData.Moves) pgn.Moves.push_back(move.Move);
  pgn.Result = ResultText();
  return pgn;
}

TGame::TSnapshot TGame::Snapshot() const { return TSnapshot{FData}; }

void TGame::Restore(const TSnapshot& snapshot) {
  FData = snapshot.Data;
  // The data holds End and the results as they were, so only Changed is called, not
  // PositionChanged.
  Changed();
}

bool TGame::ReadEngineMove(std::string_view text, TSide side, TBoardMove& move) const {
  // An engine that lost track of the game, or a faulty one, may name any move: only one
  // the rules allow on the board, in its turn, is played.
  TBoardMove named;
  // On false `move` is left unchanged.
  if (!EngineMoveOfText(text, side, named) || !IsLegal(named, side)) return false;
  move = named;
  return true;
}

bool TGame::IsMate(TSide side) const { return ::IsMate(FData.Board, FData.Rights, side); }

TGameEnd TGame::EndFor(TSide side) const {
  if (!IsMate(side)) return TGameEnd::None;
  // IsMate without check is counted as stalemate.
  return InCheck(FData.Board, side) ? TGameEnd::Checkmate : TGameEnd::Stalemate;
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
