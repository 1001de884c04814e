#include "app/windows/ProgramStart.h"

#include <QApplication>

#include "app/windows/uchess.h"
#include "base/PersistentClasses.h"
#include "base/VectorLists.h"
#include "meshes/GLVectorFileObjects.h"
#include "platform/UserFiles.h"
#include "scene/GLBehaviours.h"
#include "scene/gl/GLEGLContext.h"
#include "scene/objects/GLGraph.h"
#include "scene/objects/GLObjects.h"
#include "scene/qt/GLQtCadencer.h"
#include "scene/qt/GLQtPlatform.h"
#include "scene/texture/GLBitmapFont.h"

TProgramStart::TProgramStart() {
  // A save past the user's file-size limit fails and is reported, the old file kept,
  // rather than ending the program.
  IgnoreFileSizeLimitSignal();
  // Unit start-up, in unit order: the base layer's streamable classes, the scene's
  // objects and behaviours, the model formats, then the scene's window side and the
  // ticks of the cadencer.
  InitializePersistentClasses();
  InitializeVectorLists();
  InitializeGLObjects();
  InitializeGLGraph();
  InitializeGLBehaviours();
  InitializeGLBitmapFont();
  InitializeVectorFileObjects();
  InstallQtGLPlatform();
  InstallQtCadencerTicker();
  // Loading the GL driver and opening its display takes a good part of the time to
  // the first frame; it needs nothing of the windows, which are built meanwhile.
  FDisplayOpening = std::thread(OpenEGLDisplay);
}

TProgramStart::~TProgramStart() {
  FDisplayOpening.join();
  RemoveQtCadencerTicker();
  RemoveQtGLPlatform();
}

int RunMainWindow(const std::function<void(TForm1&)>& made, std::chrono::milliseconds closeWait) {
  // The window goes after the signals' handling: a signal while it is destroyed (and its
  // engines stopped) ends the program at once.
  TForm1 form;
  TQuitSignals quitSignals(form, closeWait);
  if (made) made(form);
  const int result = QApplication::exec();
  return quitSignals.Received() != 0 ? 128 + quitSignals.Received() : result;
}
