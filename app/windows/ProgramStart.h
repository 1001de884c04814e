#pragma once
// What the program does between making its QApplication and making its main window,
// and undoes after: the file-size limit's signal ignored, the units' start-up
// registrations in unit order, the toolkit's side of the GL contexts and of the
// cadencer's ticks, and the EGL display opened on a thread of its own while the windows
// are built. The benchmarks start the program's windows the same way.
//
//   QApplication application(argc, argv);
//   TProgramStart start;
//   TForm1 form;

#include <chrono>
#include <functional>
#include <thread>

#include "app/windows/QuitSignals.h"

class TForm1;

class TProgramStart {
public:
  // Needs the QApplication.
  TProgramStart();
  // Waits for the display's opening, then removes the toolkit's side.
  ~TProgramStart();
  TProgramStart(const TProgramStart&) = delete;
  TProgramStart& operator=(const TProgramStart&) = delete;

private:
  std::thread FDisplayOpening;
};

// The program's main window from its making to its end: made, then run in the event
// loop until it closes, or until SIGTERM, SIGHUP or SIGINT closes it as Exit does
// (TQuitSignals, with `closeWait`). `made` (may be empty) runs once the window is made.
// Returns the event loop's result, or 128 + the number of the signal that ended it.
int RunMainWindow(const std::function<void(TForm1&)>& made = nullptr,
                  std::chrono::milliseconds closeWait = TQuitSignals::CLOSE_WAIT);
