#pragma once
// The signals that ask the program to end, turned into the main window's Exit: SIGTERM
// (a desktop's log-out, a kill), SIGHUP (the terminal or the session goes) and SIGINT
// (the terminal's interrupt). Without them the program would end at once, and an
// engine that spins on its closed input would run on for good.
//
//   TForm1 form;
//   TQuitSignals quitSignals(form);
//   QApplication::exec();

#include <chrono>

#include <QObject>

class QSocketNotifier;
class QTimer;
class QWidget;

class TQuitSignals : public QObject {
public:
  // How long the first signal's close may take before the event loop is ended all the
  // same: well beyond an engine's quit, which ends in the kill after its bounded waits.
  static constexpr std::chrono::milliseconds CLOSE_WAIT{10000};

  // From now on the first of these signals closes `window` as its Exit does (its close
  // quits the engine, without blocking, and closes once the engine is gone), then ends
  // the event loop. A second one, or a close not done after `closeWait`, ends the event
  // loop at once (the windows' destructors then stop the engines, each within its
  // bounded waits); any signal after the second ends the program at once. A signal
  // ignored when the object is made (nohup's SIGHUP) stays ignored. One object at a time.
  explicit TQuitSignals(QWidget& window, std::chrono::milliseconds closeWait = CLOSE_WAIT);
  // The signals are handled as before again.
  ~TQuitSignals() override;
  TQuitSignals(const TQuitSignals&) = delete;
  TQuitSignals& operator=(const TQuitSignals&) = delete;

  // The first signal taken, 0 while none has come.
  int Received() const { return FReceived; }

protected:
  // Sees the window hidden by the close that a signal began.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Reads the signals that the handler has passed on, and acts on each.
  void TakeSignals();
  void Take(int signal);
  void EndLoop();

  QWidget& FWindow;
  std::chrono::milliseconds FCloseWait;
  QSocketNotifier* FNotifier = nullptr;
  QTimer* FCloseTimer = nullptr;
  int FReceived = 0;
  int FTaken = 0;
};
