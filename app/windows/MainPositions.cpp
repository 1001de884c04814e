// The board window's position buttons: a position loaded from a FEN file or saved
// to one through the main window's current file, and New Match.

#include "app/windows/Main.h"

#include <QAction>
#include <QGuiApplication>
#include <QToolBar>

#include "FormSupport.h"
#include "app/game/maindefine.h"
#include "app/game/utility.h"

void TFormOpengl::LoadPosition() {
  // Shown on the board and given to a loaded engine.
  if (Owner) Owner->OpenPosition();
}

void TFormOpengl::SavePosition() {
  if (Owner && Owner->SavePosition()) SetCaption(std::string(PROGRAM_CAPTION) + " " + Owner->PositionFileName());
}

void TFormOpengl::NewMatch() {
  Game.LoadFen(START_POSITION_FEN);
  FUserMoveSent.reset();
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  ToolBar->setPalette(QPalette());
  // One that plays light plays its first move, and the board waits for it.
  if (EngineObj) EngineObj->NewGame();
  if (Owner) Owner->RefreshBoard();
  ForgetStatusNotes();
  ShowStatus();
}
