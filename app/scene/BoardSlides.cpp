/*
 * Drives the timed slides of piece models when moves are shown: the engine's moving piece with the
 * piece it takes, then a castling rook, and a piece the user took. A Start method stores the
 * pieces in the pointer fields, builds a TPieceSlide from each model's drawn X and Z to its target
 * against FClock, and asks the host to run that slide's ticker. Each Step method then puts the
 * models where their slides are at the clock's time. When a slide ends, it rests the ticker, parks
 * victims, and either hands on to the rook or reports the engine move shown. Stop ends any mix of
 * slides at once.
 */
#include "app/scene/BoardSlides.h"

#include <algorithm>
#include <memory>

#include "base/Dialogs.h"
#include "meshes/GLVectorFileObjects.h"

namespace {

bool IsPawnLetter(char letter) { return letter == 'p' || letter == 'P'; }

}  // namespace

void TSlideHost::TellUser(const std::string& text) { Dialogs().ShowMessage(text); }

TBoardSlides::TBoardSlides(TBoardScene& scene, const TGame& game, TSlideHost& host)
    : FScene(scene), FGame(game), FHost(host) {}

// The start point is read from the model's drawn position, not from the record's square, so the
// slide begins where the piece is seen.
TPieceSlide TBoardSlides::SlideFrom(const TBoardPiece& piece, float toX, float toZ, double start, double seconds) {
  const TGLCoordinates& at = piece.Obj->Position();
  return TPieceSlide({at.X(), at.Z()}, {toX, toZ}, start, seconds);
}

// Only X and Z change; the model's height stays as placed.
void TBoardSlides::MoveAlong(TBoardPiece& piece, const TPieceSlide& slide, double now) {
  const TSlidePoint at = slide.At(now);
  piece.Obj->Position().SetZ(at.Z);
  piece.Obj->Position().SetX(at.X);
}

// The target square is looked up first, so the en passant square in effects counts only when the
// target is empty; with neither, the result is null.
TBoardPiece* TBoardSlides::VictimOf(const TBoardMove& move, const TMoveEffects& effects) const {
  if (TBoardPiece* taken = FScene.PieceAtSquare(move.To)) return taken;
  return effects.Taken.OnBoard() ? FScene.PieceAtSquare(effects.Taken) : nullptr;
}

void TBoardSlides::StartEngineMove(const TBoardMove& move, const TMoveEffects& effects) {
  // An engine move while the last one still slides: that one ends at once.
  if (FMovingPiece || FCastleRook) Stop();
  // Looked up before any record changes, so the piece found is the one still standing on From.
  FMovingPiece = FScene.PieceAtSquare(move.From);
  if (!FMovingPiece) {
    FHost.TellUser("The engine moved from " + move.From.Name() +
                          ", where the board shows no piece; the board is drawn again from the position.");
    FHost.RefreshPieces();
    FHost.EngineMoveShown();
    return;
  }
  // The victim is found and its Row set to CAPTURED_ROW before the mover's record takes To.
  // Otherwise the lookup could return the mover, and later PieceAtSquare(To) calls could still
  // find the victim.
  FEngineVictim = VictimOf(move, effects);
  if (FEngineVictim) FEngineVictim->Row = CAPTURED_ROW;
  // Castling: the rook slides once the king has arrived.
  FCastleRook = effects.RookFrom.OnBoard() ? FScene.PieceAtSquare(effects.RookFrom) : nullptr;
  // Read even without a rook; it is used only while FCastleRook is set.
  FCastleRookCol = effects.RookTo.Col;
  const double now = FClock();
  // For a castling the king takes 0.4 / 2 = 0.2 s and the rook another 0.2 s, so the whole move
  // still takes 0.4 s.
  const double seconds = FCastleRook ? ENGINE_SLIDE_SECONDS / 2 : ENGINE_SLIDE_SECONDS;
  FMovingSlide = SlideFrom(*FMovingPiece, FScene.SquareX(move.To.Col), FScene.SquareZ(move.To.Row), now, seconds);
  if (FEngineVictim) {
    const TGLCoordinates& at = FEngineVictim->Obj->Position();
    // The victim slides about 277.8 units in -X over the mover's start and length, so both end on
    // the same tick.
    FEngineVictimSlide = SlideFrom(*FEngineVictim, at.X() - ENGINE_VICTIM_DISTANCE, at.Z(), now, seconds);
  }
  // The record takes the target at once and only the model lags behind; Stop relies on this to
  // land the mover with Square().
  FMovingPiece->Row = move.To.Row;
  FMovingPiece->Col = move.To.Col;
  // Every piece gets SavedEmission back, which clears any earlier highlight, and then only the
  // mover is highlighted.
  for (const std::unique_ptr<TBoardPiece>& piece : FScene.PieceSlots)
    if (piece) TBoardScene::SetEmission(*piece, FScene.SavedEmission);
  TBoardScene::SetEmission(*FMovingPiece, TBoardScene::HIGHLIGHT_EMISSION);
  FHost.RunTicker(TSlideHost::TTicker::EngineSlide, true);
}

// Both an absent piece and an ended slide rest the ticker, but only the ended slide returns true.
// Callers clear their pointer after true, so a later tick finds null and does nothing more.
bool TBoardSlides::Step(TSlideHost::TTicker ticker, TBoardPiece* piece, const TPieceSlide& slide, double now) {
  // Nothing slides: the timer rests until the next slide.
  if (!piece) {
    FHost.RunTicker(ticker, false);
    return false;
  }
  MoveAlong(*piece, slide, now);
  if (!slide.Ended(now)) return false;
  FHost.RunTicker(ticker, false);
  return true;
}

void TBoardSlides::StepEngineSlide() {
  const double now = FClock();
  // Moved before Step, because Step may end the mover's slide on this same tick.
  if (FMovingPiece && FEngineVictim) MoveAlong(*FEngineVictim, FEngineVictimSlide, now);
  if (!Step(TSlideHost::TTicker::EngineSlide, FMovingPiece, FMovingSlide, now)) return;
  // The victim goes to its parking place only now, after it has finished sliding beside the board.
  if (FEngineVictim) {
    FScene.ParkPiece(*FEngineVictim);
    FEngineVictim = nullptr;
  }
  // FMovingPiece is cleared first, because StartCastleRookSlide reuses it and FMovingSlide for the
  // rook.
  TBoardPiece& moved = *FMovingPiece;
  FMovingPiece = nullptr;
  // ShowPromotion compares the pawn's letter with the game's piece on its square, so a pawn that
  // did not promote is left as it is.
  if (IsPawnLetter(moved.Letter)) FScene.ShowPromotion(moved, FGame.Board());
  // The rook's slide begins when the king's was to end, not at this later tick: the
  // move as a whole keeps its time.
  if (!StartCastleRookSlide(FMovingSlide.End())) FHost.EngineMoveShown();
}

// The rook then becomes FMovingPiece, so Stop and MovingPiece() see it. Example: a king slide from
// t=10.0 ends at 10.2, so the rook runs from 10.2 to 10.4, even when this tick comes at 10.23.
bool TBoardSlides::StartCastleRookSlide(double start) {
  if (!FCastleRook) return false;
  FMovingPiece = FCastleRook;
  FCastleRook = nullptr;
  FMovingSlide = SlideFrom(*FMovingPiece, FScene.SquareX(FCastleRookCol), FScene.SquareZ(FMovingPiece->Row), start,
                           ENGINE_SLIDE_SECONDS / 2);
  // Only the column changes: the rook keeps its row.
  FMovingPiece->Col = FCastleRookCol;
  FHost.RunTicker(TSlideHost::TTicker::CastleRookSlide, true);
  return true;
}

void TBoardSlides::StepCastleRookSlide() {
  // A null FMovingPiece rests the ticker without reporting the move shown.
  if (!Step(TSlideHost::TTicker::CastleRookSlide, FMovingPiece, FMovingSlide, FClock())) return;
  FMovingPiece = nullptr;
  FHost.EngineMoveShown();
}

// VictimOf may return the mover itself when its record already names To; that result starts no
// slide.
void TBoardSlides::StartUserCapture(const TBoardMove& move, const TMoveEffects& effects, const TBoardPiece& mover) {
  // A piece taken by the user's last move that is still sliding goes to its place now.
  if (FUserVictim) {
    FScene.ParkPiece(*FUserVictim);
    FUserVictim = nullptr;
  }
  TBoardPiece* victim = VictimOf(move, effects);
  if (victim && victim != &mover) StartUserVictimSlide(*victim);
}

void TBoardSlides::StartUserVictimSlide(TBoardPiece& victim) {
  // Once the Row is CAPTURED_ROW, PieceAtSquare no longer finds the victim on its old square.
  victim.Row = CAPTURED_ROW;
  FUserVictim = &victim;
  const TGLCoordinates& at = victim.Obj->Position();
  // Example: a victim at X 410 takes (410 − 210) / 1000 = 0.2 s; one already at or left of X 210
  // gets 0 s.
  const double seconds = std::max(0.0, double(at.X() - USER_VICTIM_END_X) / USER_VICTIM_SPEED);
  FUserVictimSlide = SlideFrom(victim, USER_VICTIM_END_X, at.Z(), FClock(), seconds);
  FHost.RunTicker(TSlideHost::TTicker::UserVictimSlide, true);
}

void TBoardSlides::StepUserVictimSlide() {
  if (!Step(TSlideHost::TTicker::UserVictimSlide, FUserVictim, FUserVictimSlide, FClock())) return;
  FScene.ParkPiece(*FUserVictim);
  FUserVictim = nullptr;
}

void TBoardSlides::Stop() {
  // Taken before the pointers are cleared below, which is when it is still known whether an engine
  // move was under way.
  const bool engineSliding = FMovingPiece || FCastleRook;
  for (TSlideHost::TTicker ticker : {TSlideHost::TTicker::EngineSlide, TSlideHost::TTicker::CastleRookSlide,
                                     TSlideHost::TTicker::UserVictimSlide})
    FHost.RunTicker(ticker, false);
  // What was on its way lands where it was going.
  if (FMovingPiece) FScene.MoveModelTo(*FMovingPiece, FMovingPiece->Square());
  if (FCastleRook) {
    // The rook's column is normally set only when its slide starts, so it is set here before
    // landing.
    FCastleRook->Col = FCastleRookCol;
    FScene.MoveModelTo(*FCastleRook, FCastleRook->Square());
  }
  for (TBoardPiece* victim : {FEngineVictim, FUserVictim})
    if (victim) FScene.ParkPiece(*victim);
  FMovingPiece = FEngineVictim = FUserVictim = FCastleRook = nullptr;
  // A Stop with only a user victim sliding reports no engine move.
  if (engineSliding) FHost.EngineMoveShown();
}
