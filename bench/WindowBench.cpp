// Frames a second of the board window as the program builds it, in its real top-level
// window on a virtual display, while a drag over the empty space above the board turns
// it: a thread of its own posts the mouse events at about 210 a second, as a user's
// mouse would send them, whatever the window is doing. At 800 x 600 and 1920 x 1080,
// each on a display of its own started for the run, with the move list's panel beside
// the view shown (the program's default) and hidden (View > Moves), side by side: the
// panel must cost the view no frames. Frames are counted twice: by the window (frames
// drawn each half second) and by Mesa's own HUD (GALLIUM_HUD fps, dumped each half
// second). What the window paints besides the view during the drag, and the layouts it
// runs, are counted too: the panel has nothing to show while the view turns. Each run
// has a settings folder of its own, so the user's settings neither steer nor take the
// choice, and a short drag unmeasured readies each display first. Beside the off-screen
// board_bench, which times the scene alone.
// Then the move list's work for one move, in the same real window at 800 x 600: a
// 300-ply game played move by move into the game the window shows, each move timed from
// the game's change through the list's update (the window's own handler) and, apart,
// the events that follow it (the panel's layout and paint), against a frame's 16 ms.
//   ./build/bench/window_bench [MOVES] [ROUNDS]   (1500 moves, one round by default;
//   each round runs both, in turns, which comes first alternating)

#include <QMouseEvent>
#include <QPointer>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ProgramWindows.h"
#include "tests/app/game/RandomGames.h"

namespace fs = std::filesystem;
using namespace bench;

namespace {

constexpr double MOVES_PER_SECOND = 210;
// The moves of the drag that readies a fresh display, not measured.
constexpr int WARM_UP_MOVES = 300;

// Where the view is and how big, read on the window's thread for the one that posts.
struct TViewPlace {
  QPointF Origin;
  int Width, Height;
};

// Posts a press, `moves` moves to and fro along a line above the board, and a release.
void PostDrag(QWidget* view, TViewPlace place, int moves, std::atomic<bool>& done) {
  const int width = place.Width;
  const QPointF start(width * 0.5, place.Height * 0.12);
  // The event is made on the window's thread: making a mouse event registers its point
  // with the pointing device, which the window's thread changes too, unguarded.
  auto post = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF global = place.Origin + at;
    QMetaObject::invokeMethod(
        view,
        [=] { QCoreApplication::postEvent(view, new QMouseEvent(type, at, global, button, buttons, Qt::NoModifier)); },
        Qt::QueuedConnection);
  };
  post(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  const auto step = std::chrono::duration<double>(1 / MOVES_PER_SECOND);
  auto next = TClock::now();
  for (int i = 1; i <= moves; ++i) {
    next += std::chrono::duration_cast<TClock::duration>(step);
    std::this_thread::sleep_until(next);
    // Three pixels a move, back and forth over a fifth of the width.
    const int span = std::max(1, width / 5 / 3);
    const int phase = i % (2 * span);
    const double x = start.x() + 3.0 * (phase < span ? phase : 2 * span - phase);
    post(QEvent::MouseMove, QPointF(x, start.y()), Qt::NoButton, Qt::LeftButton);
  }
  post(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
  done = true;
}

// Counts, while Counting, the paints of the window's widgets other than the view, those
// of the move list's panel apart, and the layouts asked for.
class TPaintCounter : public QObject {
public:
  TPaintCounter(QWidget* view, QWidget* panel) : FView(view), FPanel(panel) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!Counting || !watched->isWidgetType()) return false;
    if (event->type() == QEvent::LayoutRequest) ++Layouts;
    if (event->type() != QEvent::Paint || watched == FView) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (FPanel && (widget == FPanel || FPanel->isAncestorOf(widget)))
      ++PanelPaints;
    else
      ++OtherPaints;
    return false;
  }
  bool Counting = false;
  long PanelPaints = 0;
  long OtherPaints = 0;
  long Layouts = 0;

private:
  QWidget* FView;
  QPointer<QWidget> FPanel;
};

// The child: the program's windows on the display it was given, the move list's panel
// shown or not; prints the frames of each half second of the drag, and what else was
// painted meanwhile.
int Child(char* programName, int moves, bool movesShown) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  TProgramWindows windows(programName);
  TFormOpengl& board = windows.Board();
  TGLSceneBuffer& buffer = board.View().Buffer();
  board.SetMovesShown(movesShown);
  // Settled: nothing draws while nothing moves.
  RunFor(1.0);
  auto* panel = board.findChild<QWidget*>(QStringLiteral("MovesPanel"));
  if (!panel || panel->isVisible() != movesShown) Fail("the move list's panel is not as asked");
  TPaintCounter counter(&board.View(), panel);
  QCoreApplication::instance()->installEventFilter(&counter);
  counter.Counting = true;
  std::vector<double> frames;
  buffer.AfterRender = [&frames](TObject*) { frames.push_back(Seconds(TClock::now())); };
  std::atomic<bool> done{false};
  const double start = Seconds(TClock::now());
  QWidget* view = &board.View();
  const TViewPlace place{QPointF(view->mapToGlobal(QPoint(0, 0))), view->width(), view->height()};
  std::thread feeder(PostDrag, view, place, moves, std::ref(done));
  RunUntil([&] { return done.load(); }, 600, "the drag");
  feeder.join();
  RunFor(0.2);
  const double end = Seconds(TClock::now());
  buffer.AfterRender = nullptr;
  counter.Counting = false;
  QCoreApplication::instance()->removeEventFilter(&counter);
  std::vector<double> perHalfSecond(std::size_t(std::ceil((end - start) * 2)), 0);
  for (double t : frames)
    if (t >= start && t < end) ++perHalfSecond[std::size_t((t - start) * 2)];
  // The last half second is only partly the drag's.
  perHalfSecond.pop_back();
  std::printf("view %d %d\n", board.View().width(), board.View().height());
  std::printf("seconds %.3f frames %zu\n", end - start, frames.size());
  std::printf("halves");
  for (double n : perHalfSecond) std::printf(" %.0f", n);
  std::printf("\n");
  std::printf("painted %ld %ld %ld\n", counter.PanelPaints, counter.OtherPaints, counter.Layouts);
  return 0;
}

// The child of the move list's run: a long random game played into the window's game,
// one move at a time; prints the median and longest ms of the update and of the events
// after it.
int ListChild(char* programName) {
  constexpr int PLIES = 300;
  qputenv("QT_QPA_PLATFORM", "xcb");
  TProgramWindows windows(programName);
  TFormOpengl& board = windows.Board();
  board.SetMovesShown(true);
  RunFor(1.0);
  std::vector<TBoardMove> moves;
  for (unsigned seed = 1; seed < 1000 && moves.size() < PLIES; ++seed) {
    std::mt19937 random(seed);
    TBitBoards position;
    TGameRights rights;
    PositionOfFen(START_POSITION_FEN, position, rights);
    moves = PlayRandomMoves(position, rights, random, PLIES);
  }
  if (moves.size() < PLIES) Fail("no random game lasts 300 plies");
  TGame& game = windows.Form().Game;
  if (!game.LoadFen(START_POSITION_FEN)) Fail("the start position is not taken");
  RunFor(0.2);
  std::vector<double> updates, events;
  for (const TBoardMove& move : moves) {
    const auto before = TClock::now();
    if (!game.PlayUserMove(move, game.Rights().SideToMove).Legal) Fail("a move of the game is refused");
    const auto updated = TClock::now();
    QCoreApplication::processEvents();
    const auto after = TClock::now();
    updates.push_back(std::chrono::duration<double, std::milli>(updated - before).count());
    events.push_back(std::chrono::duration<double, std::milli>(after - updated).count());
  }
  std::printf("list %.3f %.3f %.3f %.3f\n", Median(updates), Max(updates), Median(events), Max(events));
  return 0;
}

std::vector<double> Numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// "a | b", the panel shown and hidden.
std::string Pair(const std::string& shown, const std::string& hidden) { return shown + " | " + hidden; }
std::string Pair(double shown, double hidden) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f | %.0f", shown, hidden);
  return text;
}

// What the runs of one screen and one state of the panel gave.
struct TMeasured {
  std::string View = "?";
  std::vector<double> Fps;     // the window's, each half second of the drags
  std::vector<double> HudFps;  // the HUD's
  double Seconds = 0;          // of the drags, added up
  double Painted[3] = {0, 0, 0};  // a second of the drags: the panel's paints, the others', layouts
};

// One drag in a child of its own on `display`, the panel `movesShown`, added to `into`.
void Measure(const fs::path& self, const TVirtualDisplay& display, int moves, bool movesShown, TMeasured& into) {
  const std::string run = std::to_string(getpid()) + (movesShown ? ".shown" : ".hidden");
  const fs::path hud = fs::temp_directory_path() / ("brv-hud." + run);
  const fs::path config = fs::temp_directory_path() / ("brv-config." + run);
  fs::create_directories(hud);
  fs::create_directories(config);
  const std::string output = RunForOutput(
      {self.string(), "--child", std::to_string(moves), movesShown ? "shown" : "hidden"},
      {"DISPLAY=" + display.Name(), "GALLIUM_HUD=simple,fps", "GALLIUM_HUD_PERIOD=0.5",
       "GALLIUM_HUD_DUMP_DIR=" + hud.string(), "XDG_CONFIG_HOME=" + config.string()});
  std::vector<double> halves, painted;
  double seconds = 0;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("view ", 0) == 0) {
      into.View = line.substr(5);
      std::replace(into.View.begin(), into.View.end(), ' ', 'x');
    }
    if (line.rfind("seconds ", 0) == 0) seconds = std::atof(line.c_str() + 8);
    if (line.rfind("halves", 0) == 0) halves = Numbers(line.substr(6));
    if (line.rfind("painted ", 0) == 0) painted = Numbers(line.substr(8));
  }
  // The HUD's values, one each half second in which frames were drawn: the drag's
  // fill the list, start-up adds one or two at its head.
  std::ifstream dump(hud / "fps");
  for (double v; dump >> v;) into.HudFps.push_back(v);
  fs::remove_all(hud);
  fs::remove_all(config);
  if (halves.empty() || painted.size() != 3 || seconds <= 0)
    Fail("the window reported nothing at " + display.Name() + ":\n" + output);
  for (double n : halves) into.Fps.push_back(n * 2);
  for (std::size_t i = 0; i < 3; ++i)
    into.Painted[i] = (into.Painted[i] * into.Seconds + painted[i]) / (into.Seconds + seconds);
  into.Seconds += seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--child")
    return Child(argv[0], std::atoi(argv[2]), std::string(argv[3]) == "shown");
  if (argc >= 2 && std::string(argv[1]) == "--list-child") return ListChild(argv[0]);
  const int moves = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 1500;
  const int rounds = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 1;
  const fs::path self = fs::canonical("/proc/self/exe");
  std::printf("the move list's panel shown | hidden: the view's size, frames a second (median, max), and a second of "
              "the drag the paints beside the view (the panel's, the rest's) and the layouts  (load average %.1f)\n",
              LoadAverage());
  std::printf("%-10s %-21s %-15s %-15s %-15s %-15s %-13s %s\n", "screen", "view", "window fps", "(max)", "HUD fps",
              "panel paints", "other paints", "layouts");
  for (auto [width, height] : {std::pair{800, 600}, std::pair{1920, 1080}}) {
    TVirtualDisplay display(width, height);
    // The first client a fresh Xvfb serves gets each image it sends in new pages of the
    // server's (≈1,600 page faults a frame at 1920 x 1080), all its life; the clients
    // after it do not. A short drag first takes that, so that the runs compared are alike.
    TMeasured warmUp;
    Measure(self, display, WARM_UP_MOVES, true, warmUp);
    TMeasured shown, hidden;
    for (int round = 0; round < rounds; ++round) {
      // Which comes first alternates, so that a drift of the machine's load falls on both.
      const bool shownFirst = round % 2 == 0;
      Measure(self, display, moves, shownFirst, shownFirst ? shown : hidden);
      Measure(self, display, moves, !shownFirst, shownFirst ? hidden : shown);
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height);
    std::printf("%-10s %-21s %-15s %-15s %-15s %-15s %-13s %s\n", screen.c_str(), Pair(shown.View, hidden.View).c_str(),
                Pair(Median(shown.Fps), Median(hidden.Fps)).c_str(), Pair(Max(shown.Fps), Max(hidden.Fps)).c_str(),
                Pair(Median(shown.HudFps), Median(hidden.HudFps)).c_str(),
                Pair(shown.Painted[0], hidden.Painted[0]).c_str(), Pair(shown.Painted[1], hidden.Painted[1]).c_str(),
                Pair(shown.Painted[2], hidden.Painted[2]).c_str());
    std::fflush(stdout);
  }
  TVirtualDisplay display(800, 600);
  const fs::path config = fs::temp_directory_path() / ("brv-config." + std::to_string(getpid()) + ".list");
  fs::create_directories(config);
  const std::string output =
      RunForOutput({self.string(), "--list-child"}, {"DISPLAY=" + display.Name(), "XDG_CONFIG_HOME=" + config.string()});
  fs::remove_all(config);
  const std::size_t at = output.find("list ");
  if (at == std::string::npos) Fail("the move list's run reported nothing:\n" + output);
  const std::vector<double> list = Numbers(output.substr(at + 5));
  if (list.size() != 4) Fail("the move list's run reported nothing:\n" + output);
  std::printf("\nthe move list's work for one move of a 300-ply game, ms (median, max): the update %.3f, %.3f; "
              "the events after it %.3f, %.3f\n",
              list[0], list[1], list[2], list[3]);
  return 0;
}
