// The program as the signal tests run it: its start and its main window as brovanel.cpp
// makes them (RunMainWindow), with recorded dialogs, and an engine loaded through the
// engine page as soon as the board window is there. Once the engine has started its
// process id is written to the file PID-FILE.
//   signal_child QUIT-WAIT-MS CLOSE-WAIT-MS PID-FILE ENGINE [PARAMETERS]
// QUIT-WAIT-MS is how long the engine may take to end after "quit" before it is
// terminated; CLOSE-WAIT-MS how long a signal's close may take.

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "app/windows/Main.h"
#include "app/windows/ProgramStart.h"
#include "app/windows/uchess.h"
#include "tests/app/EngineTestSupport.h"
#include "tests/base/RecordingDialogs.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: signal_child QUIT-WAIT-MS CLOSE-WAIT-MS PID-FILE ENGINE [PARAMETERS]\n";
    return 2;
  }
  TEngineDelays delays = FastEngineDelays();
  delays.QuitWait = std::chrono::milliseconds(std::atol(argv[1]));
  delays.TerminateWait = TEngineDelays().TerminateWait;
  const std::chrono::milliseconds closeWait(std::atol(argv[2]));
  const std::string pidFile = argv[3];
  const std::string engine = argv[4];
  const std::string parameters = argc > 5 ? argv[5] : "";

  qputenv("QT_QPA_PLATFORM", "xcb");
  // Our arguments are not the program's: its first would be taken for a look file.
  int count = 1;
  QApplication application(count, argv);
  TProgramStart start;
  TRecordingDialogs dialogs;
  bool loaded = false;
  return RunMainWindow(
      [&](TForm1& form) {
        auto* watch = new QTimer(&form);
        QObject::connect(watch, &QTimer::timeout, [&, watch] {
          TFormOpengl* board = form.FormOpengl;
          if (!board) return;
          if (!loaded) {
            loaded = true;
            board->EngineDelays() = delays;
            board->LoadEngine(engine, parameters);
          }
          if (!board->IsEngineLoaded()) {
            std::cerr << "the engine did not start\n";
            for (const std::string& message : dialogs.Messages) std::cerr << message << "\n";
            QCoreApplication::exit(3);
          } else if (board->Engine()->HasStarted()) {
            std::ofstream(pidFile) << board->Engine()->ProcessId() << "\n";
          } else {
            return;
          }
          watch->stop();
        });
        watch->start(10);
      },
      closeWait);
}
