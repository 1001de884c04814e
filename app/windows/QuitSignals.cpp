#include "app/windows/QuitSignals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include "FormSupport.h"
#include "base/Exceptions.h"

namespace {

constexpr std::array<int, 3> QUIT_SIGNALS = {SIGTERM, SIGHUP, SIGINT};

// What the handler may touch: it runs on whatever thread the signal finds, between any
// two instructions, so it only writes the signal's number into a pipe that the event
// loop watches, and counts.
int SignalPipe[2] = {-1, -1};
std::atomic<int> SignalsCaught{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Per signal of QUIT_SIGNALS: handled by us, and how it was handled before.
std::array<bool, QUIT_SIGNALS.size()> Handled{};
std::array<struct sigaction, QUIT_SIGNALS.size()> Former{};

void HandleAsDefault() {
  for (std::size_t i = 0; i < QUIT_SIGNALS.size(); ++i) {
    if (!Handled[i]) continue;
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    ::sigaction(QUIT_SIGNALS[i], &action, nullptr);
  }
}

void OnQuitSignal(int signal) {
  const int savedErrno = errno;
  // From the second on the program is to end now: a further one must not wait for an
  // event loop that may be busy, and ends the program by the default action.
  if (++SignalsCaught >= 2) HandleAsDefault();
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] ssize_t ignored = ::write(SignalPipe[1], &number, 1);
  errno = savedErrno;
}

}  // namespace

TQuitSignals::TQuitSignals(QWidget& window, std::chrono::milliseconds closeWait)
    : FWindow(window), FCloseWait(closeWait) {
  BRV_ASSERT_MSG(SignalPipe[0] < 0, "TQuitSignals::TQuitSignals(): one object at a time");
  // Neither end blocks: the handler must never wait, and the reader reads what is there.
  if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    // Without the pipe the signals keep their default action: the program still ends,
    // and the engine with it where the launcher ties it to us.
    SignalPipe[0] = SignalPipe[1] = -1;
    return;
  }
  SignalsCaught = 0;
  FNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] { TakeSignals(); });
  FCloseTimer = new QTimer(this);
  FCloseTimer->setSingleShot(true);
  connect(FCloseTimer, &QTimer::timeout, this, [this] { EndLoop(); });
  FWindow.installEventFilter(this);
  for (std::size_t i = 0; i < QUIT_SIGNALS.size(); ++i) {
    if (::sigaction(QUIT_SIGNALS[i], nullptr, &Former[i]) != 0 || Former[i].sa_handler == SIG_IGN) continue;
    struct sigaction action{};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // A signal that interrupts a system call lets it go on.
    action.sa_flags = SA_RESTART;
    Handled[i] = ::sigaction(QUIT_SIGNALS[i], &action, nullptr) == 0;
  }
}

TQuitSignals::~TQuitSignals() {
  // The handlers go before the pipe they write into.
  for (std::size_t i = 0; i < QUIT_SIGNALS.size(); ++i) {
    if (Handled[i]) ::sigaction(QUIT_SIGNALS[i], &Former[i], nullptr);
    Handled[i] = false;
  }
  delete FNotifier;
  FNotifier = nullptr;
  for (int& fd : SignalPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool TQuitSignals::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &FWindow && event->type() == QEvent::Hide && FTaken > 0) EndLoop();
  return false;
}

void TQuitSignals::TakeSignals() {
  unsigned char numbers[16];
  for (;;) {
    const ssize_t count = ::read(SignalPipe[0], numbers, sizeof numbers);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    for (ssize_t i = 0; i < count; ++i) Take(numbers[i]);
  }
}

void TQuitSignals::Take(int signal) {
  if (++FTaken > 1) {
    EndLoop();
    return;
  }
  FReceived = signal;
  FCloseTimer->start(FCloseWait);
  // As the File menu's Exit. A close that waits for the engine is seen done when the
  // window is hidden (eventFilter).
  bool closed = false;
  RunGuarded([this, &closed] { closed = FWindow.close(); });
  if (closed) EndLoop();
}

void TQuitSignals::EndLoop() {
  FCloseTimer->stop();
  // Every event loop, a modal dialog's included.
  QCoreApplication::exit();
}
