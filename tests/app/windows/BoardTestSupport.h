#pragma once
// The board window in a test, played as a user plays it: mouse events at the pixels
// where the squares are drawn, the stand-in engine on a script, and what the board
// shows checked against the game.

#include <QClipboard>
#include <QPlainTextEdit>
#include <QTimer>

#include <bit>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FormTestSupport.h"
#include "scene/GLzBuffer.h"
#include "scene/objects/GLObjects.h"
#include "scene/objects/GLQuadrics.h"

using namespace std::chrono_literals;

// Every question to the rules library, recorded on its way there (by the test program
// that puts itself between the program and the library).
struct TRulesCall {
  int Side, From, To;
  bool operator==(const TRulesCall&) const = default;
};
inline std::vector<TRulesCall> RulesCalls;

// Squares by name: column 1 is the h-file.
inline TSquare Sq(const char* name) { return {name[1] - '0', 8 - (name[0] - 'a')}; }

class BoardWindow : public MainWindow {
protected:
  void SetUp() override {
    MainWindow::SetUp();
    RulesCalls.clear();
    // The whole board in view from the start camera.
    Form->resize(1200, 1000);
    ASSERT_TRUE(WaitFor([this] { return Board->FirstPiecesPlaced(); }));
    Board->ShowClassicBoard();
    Board->Scene().SetClassicBoardPicture(1);
    NextFrame();
  }
  void TearDown() override {
    MainWindow::TearDown();
    if (!Folder.empty()) std::filesystem::remove_all(Folder);
  }

  TGLSceneBuffer& View() { return Board->View().Buffer(); }
  // Waits for a frame drawn from now on, and what comes right after it.
  void NextFrame() {
    const int frames = View().FrameCount();
    ASSERT_TRUE(WaitFor([&] { return View().FrameCount() > frames; }));
    QTest::qWait(10);
  }
  // A frame drawn after the last change, as the screen shows it.
  QImage Frame() { return ShownFrame(*&Board->View()); }
  void SetPosition(const char* fen) {
    ASSERT_TRUE(Form->Game.LoadFen(fen));
    Form->RefreshBoard();
    NextFrame();
  }

  // Where a point of AllObjects' frame is drawn, in the viewer's pixels.
  QPoint PixelOf(TVector local) {
    TGLzBuffer view;
    view.AttachToViewer(View());
    float x = 0, y = 0, depth = 0;
    view.WorldToPixel(Vec3Of(Board->Scene().AllObjects->LocalPointToWorld(local)), x, y, depth);
    return QPoint(int(x), View().Height() - 1 - int(y));
  }
  // The middle of a square on the board's surface, or `height` above it.
  QPoint SquarePixel(TSquare s, float height = 0) {
    return PixelOf({float(s.Col * 30 - 155), -25 + height, float(s.Row * 30 - 130), 1});
  }

  // A pixel where the piece on `s` is drawn: up its axis, the first height at which no
  // nearer piece hides it (in a game, pieces stand in front of each other); none when
  // nearer pieces hide it all the way up.
  std::optional<QPoint> ShownPiecePixel(TSquare s) {
    const TBoardPiece* piece = Board->Scene().PieceAtSquare(s);
    for (float height : {12.f, 8.f, 16.f, 20.f, 5.f, 25.f, 30.f}) {
      const QPoint p = SquarePixel(s, height);
      if (piece && Board->Scene().PieceOfObject(View().ObjectAtPixel(p.x(), p.y())) == piece) return p;
    }
    return std::nullopt;
  }
  QPoint PiecePixel(TSquare s) { return ShownPiecePixel(s).value_or(SquarePixel(s, 12)); }

  // Picks the piece on `from` and drags it to `to` in steps, each drawn before the next.
  void Drag(TSquare from, TSquare to) {
    QWidget* view = &Board->View();
    const QPoint start = PiecePixel(from), at = SquarePixel(to);
    QTest::mousePress(view, Qt::LeftButton, {}, start);
    ASSERT_NE(Board->Drag().HeldPiece, nullptr) << "nothing picked on " << from.Row << " " << from.Col;
    for (int i = 1; i <= 6; ++i) {
      QTest::mouseMove(view, start + (at - start) * i / 6);
      NextFrame();
    }
    // The marker stands on the square under the mouse.
    EXPECT_EQ(Board->Scene().DropMarker->Visible(), to.OnBoard());
    EXPECT_EQ(Board->Drag().Drop, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    NextFrame();
  }

  // The folder of the stand-in engine's script and log.
  static std::filesystem::path EngineFolder() { return std::filesystem::temp_directory_path() / ("brvboard." + std::to_string(::getpid())); }
  // Loads the stand-in engine on a script (one command a line); `featureWait` 0: it has
  // started once its opening is sent, the scripts say what they are to say.
  void LoadEngine(const std::string& script, std::chrono::milliseconds featureWait = 0ms) {
    Folder = EngineFolder();
    std::filesystem::create_directories(Folder);
    WriteBytes(Folder / "script", script);
    // The test's own delays stay, such as a longer wait for an owed move.
    TEngineDelays fast = Board->EngineDelays();
    fast.StartWait = fast.HandshakeWait = fast.LineGap = 0ms;
    fast.FeatureWait = featureWait;
    Board->EngineDelays() = fast;
    Board->LoadEngine(FAKE_ENGINE_PATH, (Folder / "script").string() + " " + (Folder / "log").string());
  }
  // The same, and waits until it has started.
  void StartEngine(const std::string& script) {
    LoadEngine(script);
    ASSERT_TRUE(WaitFor([this] { return Board->Engine() && Board->Engine()->HasStarted(); }));
  }
  std::string Received() { return ReadBytes(Folder / "log"); }

  // The game from `fen` (its side to move the engine's), given to the loaded engine as a
  // pasted position is: the engine is told "go", and answers with the move its script
  // says.
  void EngineToMoveFrom(const char* fen) {
    SetPosition(fen);
    Board->GivePositionToEngine();
  }
  bool Idle() {
    return !Child<QTimer>(Board, "movepezzo")->isActive() && !Child<QTimer>(Board, "movepezzoarrocco")->isActive() &&
           !Child<QTimer>(Board, "mangiapezzotimer")->isActive();
  }
  // The engine keeps the board: it starts, it searches, or its move still slides.
  bool EngineBusy() {
    const TMoveLock lock = Board->MoveLock();
    return lock == TMoveLock::EngineStarting || lock == TMoveLock::EngineSearching || lock == TMoveLock::EngineSliding;
  }
  void WaitIdle() { ASSERT_TRUE(WaitFor([this] { return Idle() && !EngineBusy(); }, 60000)); }

  // Every model on the board stands where its record says and the records are the
  // position; every captured model is parked.
  void ExpectBoardIsThePosition() {
    int onBoard = 0;
    for (const auto& piece : Board->Scene().PieceSlots) {
      if (!piece || piece->Row == UNPLACED_ROW) continue;
      if (piece->Row == CAPTURED_ROW) {
        EXPECT_LE(piece->Obj->Position().X(), 230);
        continue;
      }
      ++onBoard;
      EXPECT_EQ(PieceToChar(PieceCodeOnSquare(Form->Game.Board(), piece->Square().Index())), piece->Letter)
          << piece->Row << " " << piece->Col;
      EXPECT_EQ(piece->Obj->Position().X(), Board->Scene().SquareX(piece->Col));
      EXPECT_EQ(piece->Obj->Position().Z(), Board->Scene().SquareZ(piece->Row));
      EXPECT_TRUE(piece->Obj->Visible());
    }
    int occupied = 0;
    for (std::uint64_t bits : Form->Game.Board()) occupied += std::popcount(bits);
    EXPECT_EQ(onBoard, occupied);
  }
  // The engine's ...Kd7 from e8, the light king on e1, shown whole: the stand-in engine,
  // loaded the first time, answers each position given to it so.
  void EngineMovesItsKing() {
    if (!Board->Engine()) {
      std::string script;
      for (int i = 0; i < 20; ++i) script += "expect go\nsay move e8d7\n";
      StartEngine(script);
    }
    EngineToMoveFrom("4k3/8/8/8/8/8/8/4K3/ b - - 0 1");
    WaitIdle();
    ASSERT_EQ(At({7, 5}).Letter, 'k');  // d7
  }
  TBoardPiece& At(TSquare s) {
    TBoardPiece* piece = Board->Scene().PieceAtSquare(s);
    EXPECT_NE(piece, nullptr) << s.Row << " " << s.Col;
    return *piece;
  }

  std::filesystem::path Folder;
};
