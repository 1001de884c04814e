// The board window's side of the engine dialogue: the user's move sent to the engine,
// a position given to it as a whole, and what the engine front end hands the board
// (TEngineBoard): the engine's move to slide, its output for the engine page's logs,
// its words for the status line, and its refusal that takes the user's move back.
//
// A user's move: PressOnBoard, DragOnBoard, ReleaseOnBoard (MainBoard.cpp), SendUserMove
// (here), tloadengine::SendCommand (uloadengine.cpp). The engine's line: the reader
// thread and tloadengine::HandleChunk (uloadengine.cpp), EngineMoveArrived and
// StartEngineMoveAnimation (here), TBoardSlides (BoardSlides.cpp), EngineMoveShown
// (MainBoard.cpp).

#include "app/windows/Main.h"

#include <utility>
#include <vector>

#include <QPlainTextEdit>
#include <QTextCursor>

#include "FormSupport.h"
#include "app/game/utility.h"

void TFormOpengl::GivePositionToEngine() {
  FUserMoveSent.reset();
  ForgetStatusNotes();
  // The engine plays the side it was loaded for (the Game menu), whoever the position
  // has to move, unless the position has no move left; else it waits for the user's
  // move.
  if (EngineObj) EngineObj->GiveGame();
  ShowStatus();
}

bool TFormOpengl::SendUserMove(const std::string& text) {
  FUserMoveSent.reset();
  if (!EngineObj) return false;
  bool withGo = false;
  if (!EngineObj->UserMoved(text, withGo)) return false;
  FUserMoveSent = TUserMoveSent{text, withGo};
  return true;
}

bool TFormOpengl::TakeBackUserMove(const std::string& refusal) {
  // Engines name the move they refuse ("Illegal move: e7e8q", "Illegal move:e7e8q",
  // "Invalid move: e7e8q"), and some word their answer to a command they do not know
  // the same way ("Illegal move: sd 2"): that one leaves the user's move standing.
  if (!FUserMoveSent || refusal.find(FUserMoveSent->Text) == std::string::npos) return false;
  const TUserMoveSent sent = std::move(*FUserMoveSent);
  FUserMoveSent.reset();
  // The move waits for the engine's answer: it is the game's last.
  if (Game.Moves().empty() || Game.Moves().back().Text != sent.Text) return false;
  Game.TakeBack(1);
  RefreshPieces();
  // The engine refused the move and kept its position, but the "go" after the move made
  // it play the side to move, the user's: it gets the position anew, leaving the search
  // it is on, and waits in force mode for the user's move.
  if (sent.WithGo) GivePositionToEngine();
  return true;
}

void TFormOpengl::EngineMoveArrived() {
  FUserMoveSent.reset();
  // Its thinking was of the move that has come.
  FThinking.reset();
  ShowThinking();
}

void TFormOpengl::StartEngineMoveAnimation(const TBoardMove& move, const TMoveEffects& effects) {
  // While a past position is shown the move waits for the return to the game, which
  // shows it.
  if (FReviewPly) return;
  FSlides.StartEngineMove(move, effects);
  // The board is locked while the move slides (MoveLock).
  ShowStatus();
}

void TFormOpengl::AppendEngineOutput(const std::string& text) {
  // The line ends of engines built for Windows go.
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  shown.remove(QLatin1Char('\r'));
  if (shown.isEmpty()) return;
  // A line that arrived in two pieces is shown as one: the first goes on with the last
  // line shown, which had not ended.
  if (FReceivedLineOpen) {
    const qsizetype end = shown.indexOf(QLatin1Char('\n'));
    QTextCursor last(ReceivedMemo->document());
    last.movePosition(QTextCursor::End);
    last.insertText(shown.left(end));
    shown = end < 0 ? QString() : shown.mid(end + 1);
    FReceivedLineOpen = end < 0;
    if (shown.isEmpty()) return;
  }
  FReceivedLineOpen = !shown.endsWith(QLatin1Char('\n'));
  if (!FReceivedLineOpen) shown.chop(1);
  ReceivedMemo->appendPlainText(shown);
}

void TFormOpengl::AppendSentCommand(const std::string& text) { SentMemo->appendPlainText(ToQString(text)); }

void TFormOpengl::AppendEngineNote(const std::string& text) {
  // On a line of its own, also when the engine's last line has not ended yet.
  ReceivedMemo->appendPlainText(ToQString(text));
  FReceivedLineOpen = false;
}

void TFormOpengl::ShowEngineWords(const std::string& text, bool outlastMove) {
  FStatus.Note = TStatusNote::None;
  FStatus.EngineWords = text;
  FStatus.WordsOutlastMove = outlastMove;
  ShowStatus();
}

void TFormOpengl::ShowEngineStatus(const std::string& text) { ShowEngineWords(text, true); }

void TFormOpengl::ShowEngineNotice(const std::string& text) { ShowEngineWords(text, false); }
