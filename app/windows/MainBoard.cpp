// The board window's play: the user's move with the mouse, the slides of the
// engine's moves and of captured pieces, and the camera that the mouse turns and the
// wheel brings nearer.

#include "app/windows/Main.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>

#include "FormSupport.h"
#include "app/game/maindefine.h"
#include "app/game/utility.h"
#include "meshes/GLVectorFileObjects.h"
#include "scene/GLCadencer.h"
#include "scene/GLCamera.h"
#include "scene/objects/GLQuadrics.h"

// ---------------------------------------------------------------------------
// The user's move

void TFormOpengl::PutBack(TBoardPiece& piece) {
  piece.Obj->Position().SetX(FDrag.StartX);
  piece.Obj->Position().SetZ(FDrag.StartZ);
}

void TFormOpengl::PressOnBoard(TObject*, TMouseButton, TShiftState, int x, int y) {
  FDrag.HeldPiece = nullptr;
  FDrag.Refused = false;
  TGLBaseSceneObject* picked = BoardView->Buffer().ObjectAtPixel(x, y);
  TBoardPiece* piece = nullptr;
  if (picked && dynamic_cast<TGLCustomSceneObject*>(picked)) piece = FScene->PieceOfObject(picked);
  const TSide userSide = Owner ? Owner->UserSide() : TSide::Light;
  // Locked (MoveLock): no piece comes along. A press on one of the user's pieces then
  // learns why; once the game is over, or a past position is shown, the status line
  // keeps saying so.
  const TMoveLock lock = MoveLock();
  if (piece && piece->Row >= 0 && SideOfLetter(piece->Letter) == userSide && lock != TMoveLock::Free) {
    FDrag.Refused = true;
    if (lock != TMoveLock::GameOver && lock != TMoveLock::Reviewing) ShowStatusNote(TStatusNote::WaitForEngine);
    return;
  }
  if (lock != TMoveLock::Free) piece = nullptr;
  // Whatever is not held, the drag turns the camera from here.
  if (!piece || piece->Row < 0) {
    FDrag.StartOrbit(x, y);
    return;
  }
  if (FNoEngineYet) ShowStatusNote(TStatusNote::NoEngine);
  if (SideOfLetter(piece->Letter) != userSide) {
    FDrag.StartOrbit(x, y);
    Dialogs().ShowMessage(OTHER_SIDE_TEXT);
    return;
  }
  FDrag.HeldPiece = piece;
  // The piece gets its own emission back when put down. SavedEmission, which every
  // piece gets when the board is shown anew, stays a plain one: the engine's last
  // moved piece, still highlighted, is no pattern for the others.
  FDrag.HeldEmission = TBoardScene::Emission(*piece);
  if (FDrag.HeldEmission != TBoardScene::HIGHLIGHT_EMISSION) FScene->SavedEmission = FDrag.HeldEmission;
  TBoardScene::SetEmission(*piece, TBoardScene::HIGHLIGHT_EMISSION);
  FDrag.StartX = piece->Obj->Position().X();
  FDrag.StartZ = piece->Obj->Position().Z();
  // A release without a drag drops it where it stands.
  FDrag.Drop = piece->Square();
}

void TFormOpengl::DragOnBoard(TObject*, TShiftState shift, int x, int y) {
  if (!(shift & ssLeft) || FDrag.Refused) return;
  if (FDrag.HeldPiece) {
    // The board's point under the mouse, behind the held piece and any other: the
    // frame's depth there is the held piece's own, which would pull it towards the
    // viewer at every move and drop it on a square nobody pointed at.
    TVector w;
    if (!FScene->BoardPointAt(BoardView->Buffer(), x, y, w)) return;
    if (w.x < -200 || w.x > 200) return;
    FDrag.Drop = FScene->SquareOfBoardPoint(w);
    FScene->PlaceModelOnPoint(*FDrag.HeldPiece, w);
    TBoardScene& scene = *FScene;
    scene.DropMarker->Position().SetPoint(scene.SquareCentreX(FDrag.Drop.Col), 8, scene.SquareCentreZ(FDrag.Drop.Row));
    scene.DropMarker->SetVisible(FDrag.Drop.OnBoard());
  } else if (FScene->Camera->Position().Y() >= float(FScene->CameraMinHeight)) {
    FDrag.CurMouseX = x;
    FDrag.CurMouseY = y;
    // The cadencer's next step turns the camera by all the moves until then.
    if (FDrag.OrbitPending()) OrbitCadencer->SetEnabled(true);
  }
  ShowMouseStatus();
}

void TFormOpengl::ShowMouseStatus() {
  StatusBar->showMessage(QString::number(FDrag.CurMouseX) + QLatin1Char(' ') + QString::number(FDrag.CurMouseY) +
                          QLatin1Char(' ') + QString::number(FDrag.LastMouseX));
}

void TFormOpengl::ReleaseOnBoard(TObject*, TMouseButton, TShiftState, int, int) {
  FDrag.Refused = false;
  if (FDrag.HeldPiece) TBoardScene::SetEmission(*FDrag.HeldPiece, FDrag.HeldEmission);
  OrbitCadencer->SetEnabled(false);
  FScene->DropMarker->SetVisible(false);
  if (!FDrag.HeldPiece) return;
  TBoardPiece& piece = *FDrag.HeldPiece;
  FDrag.HeldPiece = nullptr;
  if (FDrag.Drop == piece.Square()) {
    PutBack(piece);
    return;
  }
  // The lock is asked again at the drop: the game may have ended during the drag (the
  // engine's resignation), and then the piece goes back.
  if (MoveLock() != TMoveLock::Free) {
    PutBack(piece);
    ShowStatus();
    return;
  }
  const TSide side = Owner ? Owner->UserSide() : TSide::Light;
  // The rules judge the move with the castling rights and en passant; a drop off the
  // board is no move.
  TBoardMove move{piece.Square(), FDrag.Drop};
  // A pawn reaching the last rank becomes a queen, or the piece the user chooses.
  const bool promotes = (piece.Letter == 'P' || piece.Letter == 'p') && FDrag.Drop.Row == (side == TSide::Light ? 8 : 1);
  if (promotes && Owner && !Owner->Settings().AlwaysPromoteToQueen && Game.IsLegal(move, side)) {
    const unsigned game = Game.GameNumber();
    const std::size_t plies = Game.Moves().size();
    char chosen = 'q';
    if (!Dialogs().ChoosePromotion(chosen)) {
      PutBack(piece);
      return;
    }
    // The question's own event loop ran the engine's lines: the move is made only on
    // the game it was chosen on, while the user may still move.
    if (Game.GameNumber() != game || Game.Moves().size() != plies || MoveLock() != TMoveLock::Free) {
      RefreshPieces();
      ShowStatus();
      return;
    }
    move.Promotion = chosen;
  }
  const TUserMove played = Game.PlayUserMove(move, side);
  if (!played.Legal) {
    PutBack(piece);
    Dialogs().ShowMessage(ILLEGAL_MOVE_TEXT);
    return;
  }
  FScene->MoveModelTo(piece, FDrag.Drop);
  FSlides.StartUserCapture(move, played.Effects, piece);
  if (played.Effects.RookFrom.OnBoard()) {
    if (TBoardPiece* rook = FScene->PieceAtSquare(played.Effects.RookFrom)) {
      FScene->MoveModelTo(*rook, played.Effects.RookTo);
      rook->Col = played.Effects.RookTo.Col;
    }
  }
  const std::string text = played.Text;
  piece.Row = FDrag.Drop.Row;
  piece.Col = FDrag.Drop.Col;
  if (played.Effects.Promoted != EMPTY_SQUARE) FScene->ShowPromotion(piece, Game.Board());
  ReportGameEnd(Game, OtherSide(side), USER_MATES_TEXT);
  // The engine searches from here until its move has been shown (MoveLock); without an
  // engine, or when the move could not reach it, nobody plays the other side.
  if (EngineObj && EngineObj->IsConnected() && SendUserMove(text)) ForgetStatusNotes();
  ShowStatus();
}

// ---------------------------------------------------------------------------
// Slides

void TFormOpengl::RunTicker(TTicker ticker, bool run) {
  QTimer* timer = ticker == TTicker::EngineSlide       ? EngineSlideTimer
                  : ticker == TTicker::CastleRookSlide ? CastleRookSlideTimer
                                                       : UserVictimSlideTimer;
  if (run)
    timer->start();
  else
    timer->stop();
}

void TFormOpengl::EngineMoveShown() {
  // A message the engine put there stays.
  ForgetStatusNotes(true);
  ShowStatus();
}

void TFormOpengl::RefreshPieces() {
  FSlides.Stop();
  if (FDrag.HeldPiece) TBoardScene::SetEmission(*FDrag.HeldPiece, FScene->SavedEmission);
  FDrag.HeldPiece = nullptr;
  FScene->DropMarker->SetVisible(false);
  TBitBoards shown;
  TGameRights rights;
  ShownPosition(shown, rights);
  FScene->ShowPosition(shown);
}

void TFormOpengl::PlaceFirstPieces() {
  if (!FirstPiecesTimer) return;
  FirstPiecesTimer->stop();
  // This window's own pieces: the tick may come in the event loop of a message box
  // that the window shows while it is being made, before the main window knows it.
  RefreshPieces();
  // It runs once in the window's life.
  FirstPiecesTimer->deleteLater();
  FirstPiecesTimer = nullptr;
}

// ---------------------------------------------------------------------------
// The camera

void TFormOpengl::OrbitCamera() {
  const TVector was = FScene->Camera->Position().AsVector();
  if (!FDrag.HeldPiece && FDrag.OrbitPending() && was.y >= float(FScene->CameraMinHeight)) {
    FScene->Camera->OrbitTarget(float(FDrag.LastMouseY - FDrag.CurMouseY), float(FDrag.LastMouseX - FDrag.CurMouseX));
    FDrag.OrbitDone();
  }
  // A step that would take the camera under the board is undone.
  if (FScene->Camera->Position().Y() < float(FScene->CameraMinHeight)) FScene->Camera->Position().SetAsVector(was);
  // The step has turned the camera as far as the mouse went: the cadencer rests until
  // the mouse moves again, and a button held still costs neither steps nor frames.
  OrbitCadencer->SetEnabled(false);
}

bool TFormOpengl::Orbiting() const { return OrbitCadencer->Enabled(); }

void TFormOpengl::ZoomCamera(int wheelDelta) {
  const float distance = FScene->Camera->TargetDistance();
  if (distance > 1800)
    FScene->Camera->ScaleDistanceToTarget(1 / 1.01f);
  else if (distance < 20)
    FScene->Camera->ScaleDistanceToTarget(1.01f);
  else
    FScene->Camera->ScaleDistanceToTarget(float(std::pow(1.1, wheelDelta / 1000.0)));
}

void TFormOpengl::wheelEvent(QWheelEvent* event) {
  // Over the engine page the board is hidden: the wheel is left to the page.
  if (Pages->currentWidget() != BoardPage) {
    event->ignore();
    return;
  }
  const int delta = event->angleDelta().y();
  RunGuarded([&] { ZoomCamera(delta); });
  event->accept();
}
