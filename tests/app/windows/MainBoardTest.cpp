// The board window played as a user plays it: mouse events at the pixels where the
// squares are drawn, the engine's moves from a scripted engine, from the engine
// front end and from a real engine, and frames read back from the window.

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <dlfcn.h>

#include "BoardTestSupport.h"
#include "meshes/GLVectorFileObjects.h"
#include "tests/base/ProcessMemory.h"
#include "scene/GLCadencer.h"
#include "scene/GLCamera.h"
#include "scene/GLzBuffer.h"
#include "scene/objects/GLGraph.h"
#include "scene/objects/GLObjects.h"
#include "scene/objects/GLQuadrics.h"

namespace fs = std::filesystem;

#define BRV_BITBOARD_ARGS(n) bb##n##Low, bb##n##High
extern "C" int32_t controlla_mossa(int32_t side, int32_t from, int32_t to, BRV_CHECK_BITBOARDS) {
  using TRules = int32_t (*)(int32_t, int32_t, int32_t, BRV_CHECK_BITBOARDS);
  static const auto rules = reinterpret_cast<TRules>(dlsym(RTLD_NEXT, "controlla_mossa"));
  RulesCalls.push_back({side, from, to});
  return rules(side, from, to, BRV_BITBOARD_ARGS(0), BRV_BITBOARD_ARGS(1), BRV_BITBOARD_ARGS(2),
               BRV_BITBOARD_ARGS(3), BRV_BITBOARD_ARGS(4), BRV_BITBOARD_ARGS(5), BRV_BITBOARD_ARGS(6),
               BRV_BITBOARD_ARGS(7), BRV_BITBOARD_ARGS(8), BRV_BITBOARD_ARGS(9), BRV_BITBOARD_ARGS(10),
               BRV_BITBOARD_ARGS(11));
}

namespace {


// Every legal move of `side`.
std::vector<TBoardMove> LegalMoves(const TBitBoards& board, const TGameRights& rights, TSide side) {
  std::vector<TBoardMove> moves;
  for (int from = 0; from < 64; ++from) {
    if (PieceOfSide(board, side, from) == EMPTY_SQUARE) continue;
    for (int to = 0; to < 64; ++to) {
      const TBoardMove move{{from / 8 + 1, from % 8 + 1}, {to / 8 + 1, to % 8 + 1}, 0};
      if (IsLegalMove(board, rights, move, side)) moves.push_back(move);
    }
  }
  return moves;
}

// Light's material less dark's, a pawn 1, a knight or bishop 3, a rook 5, a queen 9.
int Material(const TBitBoards& board) {
  // By piece code: p P r R b B n N k K q Q.
  constexpr int VALUES[] = {1, 5, 3, 3, 0, 9};
  int total = 0;
  for (int code = 0; code < 12; ++code)
    total += (code % 2 ? 1 : -1) * VALUES[code / 2] * std::popcount(board[code]);
  return total;
}


// On either board every piece stands on its square and changes the pixels there.
TEST_F(BoardWindow, StartShowsEveryPieceOnItsSquare) {
  ExpectBoardIsThePosition();
  TBoardPiece& king = At(Sq("e1"));
  EXPECT_EQ(king.Letter, 'K');
  EXPECT_TRUE(Vec4Equal(king.Obj->Position().AsVector(), {410, -170, -30, 1}));
  EXPECT_EQ(king.Obj->Name(), "a28");
  for (const bool artistic : {true, false}) {
    if (artistic) {
      ASSERT_TRUE(Board->LoadArtisticBoard());
    } else {
      Board->ShowClassicBoard();
    }
    EXPECT_EQ(Board->Scene().LightBoardMesh != nullptr, artistic);
    EXPECT_EQ(Board->Scene().DarkBoardMesh != nullptr, artistic);
    EXPECT_EQ(Board->Scene().ClassicBoard->Visible(), !artistic);
    for (const auto& piece : Board->Scene().PieceSlots)
      if (piece) piece->Obj->SetVisible(true);
    const QImage pieces = Frame();
    for (const auto& piece : Board->Scene().PieceSlots)
      if (piece) piece->Obj->SetVisible(false);
    const QImage empty = Frame();
    ASSERT_EQ(pieces.size(), empty.size());
    int shown = 0;
    for (const auto& piece : Board->Scene().PieceSlots) {
      if (!piece) continue;
      const QPoint at = SquarePixel({piece->Row, piece->Col}, 8);
      int changed = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (empty.rect().contains(at + QPoint(dx, dy)))
            changed += pieces.pixel(at + QPoint(dx, dy)) != empty.pixel(at + QPoint(dx, dy));
      EXPECT_GE(changed, 20) << piece->Letter << " on " << piece->Row << " " << piece->Col;
      shown += changed >= 20;
    }
    EXPECT_EQ(shown, 32) << (artistic ? "artistic" : "classic");
  }
  // Nothing runs while nothing moves.
  EXPECT_FALSE(Board->Orbiting());
  EXPECT_TRUE(Idle());
}

// An engine that says nothing after its opening is still starting: the board stays
// locked and says so, until the engine speaks.
TEST_F(BoardWindow, WhileTheEngineStartsTheBoardSaysSoAndStaysLocked) {
  const fs::path speak = EngineFolder() / "speak";
  // Its silence would end its start only far beyond the test.
  LoadEngine("expect protover 2\nawait " + speak.string() + "\nsay feature done=1\nexpect e2e4\n", 600s);
  EXPECT_EQ(Form->StatusText(), ENGINE_STARTING_TEXT);
  ASSERT_TRUE(WaitFor([this] { return Board->Engine()->IsReady(); }));
  EXPECT_FALSE(Board->Engine()->HasStarted());
  EXPECT_EQ(Form->StatusText(), ENGINE_STARTING_TEXT);
  // Also after New Match, which gives the board back to the user.
  for (bool newMatch : {false, true}) {
    if (newMatch) Child<QAction>(Board, "ToolButton12")->trigger();
    QTest::mousePress(&Board->View(), Qt::LeftButton, {}, PiecePixel(Sq("e2")));
    EXPECT_EQ(Board->Drag().HeldPiece, nullptr);
    QTest::mouseRelease(&Board->View(), Qt::LeftButton, {}, PiecePixel(Sq("e2")));
    EXPECT_EQ(Form->StatusText(), WAIT_STARTING_TEXT);
  }
  WriteBytes(speak, "");
  ASSERT_TRUE(WaitFor([this] { return Board->Engine()->HasStarted(); }));
  EXPECT_EQ(Form->StatusText(), "Ready");
  EXPECT_EQ(Board->MoveLock(), TMoveLock::Free);
  Drag(Sq("e2"), Sq("e4"));
  EXPECT_EQ(Form->StatusText(), THINKING_TEXT);
  ASSERT_TRUE(WaitFor([this] { return Received().ends_with("e2e4\n"); }));
  EXPECT_EQ(Board->MoveLock(), TMoveLock::EngineSearching);
}

// e2-e4 goes to the rules, the engine and the status line; the board stays locked
// until the engine's e7-e5 has slid onto its square. The engine answers once the test
// has seen the lock.
TEST_F(BoardWindow, UserMoveGoesToTheEngineAndItsAnswerSlides) {
  StartEngine("expect e2e4\nawait " + (EngineFolder() / "answer").string() + "\nsay move e7e5\n");
  RulesCalls.clear();
  Drag(Sq("e2"), Sq("e4"));
  EXPECT_EQ(RulesCalls, (std::vector<TRulesCall>{{1, 11, 27}}));
  EXPECT_EQ(At(Sq("e4")).Letter, 'P');
  EXPECT_EQ(Board->MoveLock(), TMoveLock::EngineSearching);
  EXPECT_EQ(Form->StatusText(), "Thinking...");
  ASSERT_TRUE(WaitFor([this] { return Received().find("e2e4\n") != std::string::npos; }));
  EXPECT_EQ(Received().substr(Received().find("e2e4")), "e2e4\n");
  // Locked: a press on the engine's piece says nothing ...
  QTest::mousePress(&Board->View(), Qt::LeftButton, {}, PiecePixel(Sq("d7")));
  QTest::mouseRelease(&Board->View(), Qt::LeftButton, {}, PiecePixel(Sq("d7")));
  EXPECT_EQ(Form->StatusText(), "Thinking...");
  // ... one on the user's picks nothing and says why (its drag turns nothing either:
  // ARefusedPressLeavesTheView).
  QTest::mousePress(&Board->View(), Qt::LeftButton, {}, SquarePixel(Sq("d2"), 12));
  EXPECT_EQ(Board->Drag().HeldPiece, nullptr);
  QTest::mouseRelease(&Board->View(), Qt::LeftButton, {}, SquarePixel(Sq("d2"), 12));
  EXPECT_EQ(Form->StatusText(), "Wait: the engine is thinking");
  WriteBytes(Folder / "answer", "");
  // It slides: seen on its way, then on e5.
  ASSERT_TRUE(WaitFor([this] { return Board->Slides().MovingPiece() != nullptr; }));
  const TGLCoordinates& pawn = Board->Slides().MovingPiece()->Obj->Position();
  EXPECT_EQ(pawn.X(), 410);
  ASSERT_TRUE(WaitFor([this] { return !EngineBusy(); }));
  EXPECT_EQ(pawn.X(), 410);
  EXPECT_EQ(pawn.Z(), 90);
  EXPECT_EQ(At(Sq("e5")).Letter, 'p');
  // Shown: the board is the user's again, and the status line says so.
  EXPECT_EQ(Form->StatusText(), "Your move");
  EXPECT_TRUE(Recorded.Messages.empty());
  ExpectBoardIsThePosition();
}

// An engine move that cannot be applied is named with the engine's line; the position
// stays as it was, the engine gets it anew and plays on from it, and so does the user.
TEST_F(BoardWindow, EngineMovesThatCannotBeAppliedAreReportedAndTheEngineGetsTheBoardBack) {
  StartEngine("expect e2e4\nsay move zz99\nexpect go\nsay move e2e4\nexpect go\nsay move e7e5\nexpect g1f3\n"
              "say move b8c6\n");
  Drag(Sq("e2"), Sq("e4"));
  // The position, not the scene: the pawn's model is on e5 only once its slide began.
  ASSERT_TRUE(WaitFor(
      [this] { return PieceCodeOnSquare(Form->Game.Board(), Sq("e5").Index()) == DARK_PAWN && Idle(); }, 60000));
  EXPECT_EQ(Recorded.Messages, (std::vector<std::string>{"Illegal move from host engine: move zz99",
                                                        "Illegal move from host engine: move e2e4"}));
  EXPECT_EQ(FenPlacementText(Form->Game.Board()), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR");
  ExpectBoardIsThePosition();
  Recorded.Messages.clear();
  Drag(Sq("g1"), Sq("f3"));
  ASSERT_TRUE(WaitFor([this] { return PieceCodeOnSquare(Form->Game.Board(), Sq("c6").Index()) == DARK_KNIGHT; }));
  WaitIdle();
  EXPECT_EQ(Form->StatusText(), "Your move");
  EXPECT_TRUE(Recorded.Messages.empty());
  ExpectBoardIsThePosition();
}

// The engine refuses the user's moves, each in its own words: a castle, a capture that
// promotes, an en passant capture and a check. Each is taken back with its side effects
// and rights, the board is the user's again at once, and the next move is answered.
TEST_F(BoardWindow, RefusedUserMovesAreTakenBackAndTheGameGoesOn) {
  StartEngine("expect e1g1\nsay Illegal move: e1g1\nexpect b7a8q\nsay Illegal move (no such move): b7a8q\n"
              "expect e5d6\nsay Invalid move: e5d6\nexpect h1h8\nwrite Illegal move:h1h8\\r\\n\n"
              "expect e1d1\nsay move e8d7\n");
  const std::string fen = "r3k3/1P6/8/3pP3/8/8/8/4K2R w Kq d6 0 31";
  SetPosition(fen.c_str());
  const std::size_t sent = Received().size();
  const std::pair<const char*, const char*> refused[] = {{"e1g1", "Illegal move: e1g1"},
                                                         {"b7a8", "Illegal move (no such move): b7a8q"},
                                                         {"e5d6", "Invalid move: e5d6"},
                                                         {"h1h8", "Illegal move:h1h8"}};
  for (const auto& [move, answer] : refused) {
    Recorded.Messages.clear();
    Drag(Sq(std::string(move, 2).c_str()), Sq(move + 2));
    ASSERT_TRUE(WaitFor([this] { return !Recorded.Messages.empty(); }, 60000)) << move;
    const std::string report = std::string("Illegal move from host engine: ") + answer;
    EXPECT_EQ(Recorded.Messages, std::vector<std::string>{report});
    EXPECT_EQ(Form->StatusText(), report);
    EXPECT_EQ(Board->MoveLock(), TMoveLock::Free) << move;
    EXPECT_TRUE(Idle()) << move;
    EXPECT_EQ(FenClipboardText(Form->Game.Board(), Form->Game.Rights()), fen) << move;
    ExpectBoardIsThePosition();
  }
  EXPECT_EQ(At(Sq("b7")).Letter, 'P');
  EXPECT_EQ(At(Sq("a8")).Letter, 'r');
  EXPECT_EQ(At(Sq("d5")).Letter, 'p');
  Recorded.Messages.clear();
  Drag(Sq("e1"), Sq("d1"));
  WaitIdle();
  EXPECT_EQ(At(Sq("d7")).Letter, 'k');
  EXPECT_EQ(Form->StatusText(), "Your move");
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
  ExpectBoardIsThePosition();
  // The engine had each move once and nothing besides.
  EXPECT_EQ(Received().substr(sent), "e1g1\nb7a8q\ne5d6\nh1h8\ne1d1\n");
}

// Refusals of lines that are not the user's move waiting for its answer, here lines
// typed on the engine page, change nothing but say so: with the board the user's, and
// while the user's move waits, which the engine then answers.
TEST_F(BoardWindow, RefusalsOfOtherLinesLeaveTheGameAsItIs) {
  StartEngine("expect sd 2\nsay Illegal move: sd 2\nexpect e2e4\nexpect st 1\nsay Invalid move: st 1\nawait " +
              (EngineFolder() / "answer").string() + "\nsay move e7e5\n");
  auto type = [this](const char* line) {
    Child<QTabWidget>(Board, "PageControl1")->setCurrentWidget(Child<QWidget>(Board, "TabSheet2"));
    Child<QComboBox>(Board, "edit1")->lineEdit()->clear();
    QTest::keyClicks(Child<QComboBox>(Board, "edit1")->lineEdit(), QString::fromLatin1(line));
    QTest::mouseClick(Child<QPushButton>(Board, "send"), Qt::LeftButton);
    Child<QTabWidget>(Board, "PageControl1")->setCurrentWidget(Child<QWidget>(Board, "TabSheet1"));
  };
  // No move was refused: the engine's answer is shown on the status line and in the
  // engine page's log, without a message box.
  type("sd 2");
  ASSERT_TRUE(WaitFor([this] { return Form->StatusText() == "Illegal move: sd 2"; }, 60000));
  EXPECT_NE(Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText().indexOf(QStringLiteral("Illegal move: sd 2")), -1);
  EXPECT_EQ(FenClipboardText(Form->Game.Board(), Form->Game.Rights()), START_POSITION_FEN);
  EXPECT_EQ(Board->MoveLock(), TMoveLock::Free);
  ExpectBoardIsThePosition();
  Drag(Sq("e2"), Sq("e4"));
  EXPECT_EQ(Form->StatusText(), THINKING_TEXT);
  type("st 1");
  // While the user's move waits: the notice goes when the engine's answer is shown.
  ASSERT_TRUE(WaitFor([this] { return Form->StatusText() == "Invalid move: st 1"; }, 60000));
  WriteBytes(Folder / "answer", "");
  WaitIdle();
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
  EXPECT_EQ(At(Sq("e4")).Letter, 'P');
  EXPECT_EQ(At(Sq("e5")).Letter, 'p');
  EXPECT_EQ(Form->StatusText(), "Your move");
  ExpectBoardIsThePosition();
}

// A pasted or loaded position goes to the engine, here one whose features ask for edit
// mode, and the game goes on from it: the engine moves at once when the position has
// its side to move, else after the user's move.
TEST_F(BoardWindow, PositionsGoToTheEngineAndTheGameGoesOnFromThem) {
  StartEngine("expect protover 2\nsay feature setboard=0 done=1\nexpect e7e8q\nexpect go\nsay move a8b7\n"
              "expect go\nsay move b7a7\n");
  // Its opening ends with the pace; the engine may read it after its features.
  ASSERT_TRUE(WaitFor([this] { return Board->Engine()->EditsPositions() && Received().ends_with("st 5\n"); }));
  const std::size_t first = Received().size();
  QGuiApplication::clipboard()->setText("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
  Form->PastePositionItem->trigger();
  EXPECT_EQ(Board->MoveLock(), TMoveLock::Free);
  EXPECT_EQ(Form->StatusText(), "Your move");
  NextFrame();
  Drag(Sq("e7"), Sq("e8"));
  EXPECT_TRUE(EngineBusy());
  WaitIdle();
  EXPECT_EQ(Received().substr(first), "new\nforce\nedit\n#\nPe7\nKe1\nc\nKa8\n.\nst 5\ne7e8q\ngo\n");
  EXPECT_EQ(FenPlacementText(Form->Game.Board()), "4Q3/1k6/8/8/8/8/8/4K3");
  EXPECT_EQ(Form->StatusText(), "Your move");
  ExpectBoardIsThePosition();
  // From a file, with the engine's side to move.
  const std::size_t second = Received().size();
  WriteBytes(Folder / "dark.fen", "4Q3/1k6/8/8/8/8/8/4K3/ b - - 0 1\r\n");
  Recorded.Chosen = (Folder / "dark.fen").string();
  Form->LoadPositionItem->trigger();
  EXPECT_EQ(Board->MoveLock(), TMoveLock::EngineSearching);
  EXPECT_EQ(Form->StatusText(), "Thinking...");
  WaitIdle();
  EXPECT_EQ(Received().substr(second), "new\nforce\na2a3\nedit\n#\nQe8\nKe1\nc\nKb7\n.\nst 5\ngo\n");
  EXPECT_EQ(FenPlacementText(Form->Game.Board()), "4Q3/k7/8/8/8/8/8/4K3");
  EXPECT_EQ(Form->Game.SideToMove(), TSide::Light);
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
  ExpectBoardIsThePosition();
}

// Real engines take a pasted position, each as its features ask ("setboard" or edit
// mode), and answer from it with a legal move: after the user's move, or at once when
// the position has the engine to move.
TEST_F(BoardWindow, RealEnginesAnswerFromAPastedPosition) {
  struct TCase {
    const char* Engine;
    const char* Limit;  // sent after the position: "new" lifts a search limit
    bool EditMode;
  };
  const TCase cases[] = {{"fairymax", "sd 2", true}, {"gnuchess", "st 1", false}};
  int played = 0;
  for (const TCase& c : cases) {
    const fs::path launcher = fs::path(ENGINE_FOLDER) / c.Engine;
    if (!fs::exists(launcher)) continue;
    ++played;
    Board->LoadEngine(launcher.string(), std::string());
    ASSERT_TRUE(WaitFor([this] { return Board->Engine() && Board->Engine()->HasStarted(); }, 60000)) << c.Engine;
    // Loaded for the first time, it was found a Winboard engine.
    EXPECT_EQ(Board->Engine()->Protocol(), TEngineProtocol::Winboard) << c.Engine;
    EXPECT_TRUE(Board->Engine()->ProtocolFound()) << c.Engine;
    const std::size_t opening = Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText().size();
    if (c.EditMode) {
      ASSERT_TRUE(WaitFor([this] { return Board->Engine()->EditsPositions(); }, 60000)) << c.Engine;
    }
    for (const char* fen : {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "k7/8/8/8/8/8/4P3/4K3 b - - 0 1"}) {
      QGuiApplication::clipboard()->setText(QString::fromLatin1(fen));
      Form->PastePositionItem->trigger();
      Board->SendToEngine(c.Limit);
      // The engine moves from here, whichever move it chooses (it may answer the user's
      // move before the drag is over).
      TBitBoards before = Form->Game.Board();
      TGameRights rights = Form->Game.Rights();
      if (!EngineBusy()) {
        ASSERT_TRUE(PlayUserMove(before, rights, TBoardMove{{7, 4}, {8, 4}}, TSide::Light).Legal);
        NextFrame();
        Drag(Sq("e7"), Sq("e8"));
      }
      ASSERT_TRUE(WaitFor([this] { return !EngineBusy() && Idle(); }, 60000))
          << c.Engine << " " << fen << "\nsent:\n" << Child<QPlainTextEdit>(Board, "Memoout")->toPlainText().toStdString() << "\nreceived:\n"
          << Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText().toStdString();
      bool legal = false;
      for (const TBoardMove& move : LegalMoves(before, rights, TSide::Dark)) {
        TBitBoards board = before;
        TGameRights next = rights;
        legal = legal || (PlayUserMove(board, next, move, TSide::Dark).Legal && board == Form->Game.Board());
      }
      EXPECT_TRUE(legal) << c.Engine << " " << fen << ": " << FenPlacementText(Form->Game.Board());
      EXPECT_TRUE(Recorded.Messages.empty()) << c.Engine << ": " << Recorded.Messages.front();
      ExpectBoardIsThePosition();
    }
    EXPECT_EQ(Board->Engine()->EditsPositions(), c.EditMode) << c.Engine;
    // Nothing refused after its opening.
    const std::string log = Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText().mid(opening).toStdString();
    EXPECT_EQ(log.find("Illegal"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    QTest::mouseClick(Child<QPushButton>(Board, "unload"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return Board->QuittingEngines() == 0; }));
  }
  if (played == 0) GTEST_SKIP() << "no engine is installed";
}

// A real engine that takes positions in edit mode knows no en passant square there, and
// refuses the user's en passant capture; "go" followed it. The move is taken back, and
// afterwards the engine and the board agree: the engine answers the user's moves from
// the board's position with legal moves.
TEST_F(BoardWindow, RealEngineRefusingTheUsersMoveStaysInStepWithTheBoard) {
  const fs::path launcher = fs::path(ENGINE_FOLDER) / "fairymax";
  if (!fs::exists(launcher)) GTEST_SKIP() << "fairymax is not installed";
  Board->LoadEngine(launcher.string(), std::string());
  ASSERT_TRUE(WaitFor([this] { return Board->Engine() && Board->Engine()->HasStarted(); }, 60000));
  ASSERT_TRUE(WaitFor([this] { return Board->Engine()->EditsPositions(); }, 60000));
  const std::string fen = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
  QGuiApplication::clipboard()->setText(QString::fromStdString(fen));
  Form->PastePositionItem->trigger();
  Board->SendToEngine("sd 2");
  NextFrame();
  Drag(Sq("e5"), Sq("d6"));
  ASSERT_TRUE(WaitFor([this] { return !Recorded.Messages.empty(); }, 60000));
  EXPECT_EQ(Recorded.Messages, std::vector<std::string>{"Illegal move from host engine: Illegal move:e5d6"});
  EXPECT_EQ(Board->MoveLock(), TMoveLock::Free);
  EXPECT_EQ(FenClipboardText(Form->Game.Board(), Form->Game.Rights()), fen);
  ExpectBoardIsThePosition();
  // The position went to the engine anew, which lifted its depth limit.
  Board->SendToEngine("sd 2");
  // Two moves of the user's king, which are legal for the engine too.
  for (int turn = 0; turn < 2; ++turn) {
    std::vector<TBoardMove> kingMoves;
    for (const TBoardMove& move : LegalMoves(Form->Game.Board(), Form->Game.Rights(), TSide::Light))
      if (At(move.From).Letter == 'K') kingMoves.push_back(move);
    ASSERT_FALSE(kingMoves.empty()) << FenPlacementText(Form->Game.Board());
    const TBoardMove user = kingMoves.front();
    TBitBoards before = Form->Game.Board();
    TGameRights rights = Form->Game.Rights();
    ASSERT_TRUE(PlayUserMove(before, rights, user, TSide::Light).Legal);
    Drag(user.From, user.To);
    const std::string move = MoveToText(user);
    ASSERT_TRUE(WaitFor([this] { return !EngineBusy() && Idle(); }, 60000)) << move;
    bool legal = false;
    for (const TBoardMove& answer : LegalMoves(before, rights, TSide::Dark)) {
      TBitBoards board = before;
      TGameRights next = rights;
      legal = legal || (PlayUserMove(board, next, answer, TSide::Dark).Legal && board == Form->Game.Board());
    }
    EXPECT_TRUE(legal) << "the answer to " << move << ": " << FenPlacementText(Form->Game.Board());
    ExpectBoardIsThePosition();
  }
  EXPECT_EQ(Recorded.Messages.size(), 1u) << Recorded.Messages.back();
  const QString log = Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText();
  EXPECT_EQ(log.count(QStringLiteral("Illegal")), 1) << log.toStdString();
}

// New Match pressed on the tool bar, or a position pasted, while the engine thinks on
// its answer: the engine finishes that search first, and its move belongs to the game
// left. It never lands: the board shows the new game, nobody is told anything, the
// engine page's log names the move dropped, and the engine's answer after its pong to
// the user's next move is played.
TEST_F(BoardWindow, AMoveOfTheGameLeftNeverLandsOnTheNewOne) {
  struct TCase {
    bool Pasted;
    const char* Fen;     // the new game
    const char* Answer;  // the engine's answer there to d2-d4
  };
  const TCase cases[] = {{false, START_POSITION_FEN, "g8f6"}, {true, "4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", "e8d7"}};
  for (const TCase& c : cases) {
    // A pasted position leaves the engine in force mode: it answers the user's move only
    // after the "go" that follows it, as an engine does.
    const fs::path searched = EngineFolder() / "searched";
    fs::remove(searched);
    SetPosition(START_POSITION_FEN);
    StartEngine("expect protover 2\nsay feature ping=1 setboard=1 done=1\nexpect e2e4\nawait " + searched.string() +
                "\nsay move d7d5\nexpect ping 1\nsay pong 1\nexpect d2d4\n" + (c.Pasted ? "expect go\n" : "") +
                "say move " + c.Answer + "\n");
    ASSERT_TRUE(WaitFor([this] { return Board->Engine()->TakesPing(); }));
    Drag(Sq("e2"), Sq("e4"));
    ASSERT_EQ(Board->MoveLock(), TMoveLock::EngineSearching);
    if (c.Pasted) {
      QGuiApplication::clipboard()->setText(QString::fromLatin1(c.Fen));
      Form->PastePositionItem->trigger();
    } else {
      QTest::mouseClick(Child<QToolBar>(Board, "ToolBar1")->widgetForAction(Child<QAction>(Board, "ToolButton12")), Qt::LeftButton);
    }
    const TBitBoards newGame = Form->Game.Board();
    TBitBoards fenBoard;
    TGameRights fenRights;
    ASSERT_EQ(ReadFen(c.Fen, fenBoard, fenRights), "");
    EXPECT_EQ(newGame, fenBoard);
    EXPECT_EQ(Board->MoveLock(), TMoveLock::Free);
    EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
    WriteBytes(searched, "");
    ASSERT_TRUE(WaitFor([this] {
      return Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText().contains(QStringLiteral("[dropped, of the game left: move d7d5]"));
    }));
    EXPECT_EQ(Form->Game.Board(), newGame) << c.Fen;
    EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
    ExpectBoardIsThePosition();
    Drag(Sq("d2"), Sq("d4"));
    WaitIdle();
    TBitBoards expected = newGame;
    TGameRights rights = RightsOfFen(c.Fen, expected);
    ASSERT_TRUE(PlayUserMove(expected, rights, {Sq("d2"), Sq("d4")}, TSide::Light).Legal);
    TBoardMove answer;
    ASSERT_TRUE(ParseMoveText(c.Answer, answer));
    ASSERT_TRUE(PlayUserMove(expected, rights, answer, TSide::Dark).Legal);
    EXPECT_EQ(Form->Game.Board(), expected) << c.Fen;
    EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
    EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
    ExpectBoardIsThePosition();
    Board->UnloadEngine();
    ASSERT_TRUE(WaitFor([this] { return Board->QuittingEngines() == 0; }));
  }
}

// After a position given as a whole the engine waits in force mode, and "go" follows
// the user's first move. An engine that refuses that move still goes, and plays the
// user's side in the same breath: the position goes to it anew, and that move, of the
// game it left, never lands.
TEST_F(BoardWindow, TheMoveAfterARefusalThatGoFollowedNeverLands) {
  StartEngine("expect protover 2\nsay feature ping=1 setboard=1 done=1\nexpect ping 1\nsay pong 1\nexpect go\n"
              "write Illegal move: e2e4\\nmove d2d4\\n\nexpect ping 2\nsay pong 2\nexpect go\nsay move e8d7\n");
  ASSERT_TRUE(WaitFor([this] { return Board->Engine()->TakesPing(); }));
  const char* fen = "4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1";
  QGuiApplication::clipboard()->setText(QString::fromLatin1(fen));
  Form->PastePositionItem->trigger();
  const TBitBoards pasted = Form->Game.Board();
  NextFrame();
  Drag(Sq("e2"), Sq("e4"));
  ASSERT_TRUE(WaitFor([this] {
    return Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText().contains(QStringLiteral("[dropped, of the game left: move d2d4]"));
  }));
  EXPECT_EQ(Recorded.Messages, std::vector<std::string>{"Illegal move from host engine: Illegal move: e2e4"});
  EXPECT_EQ(Form->Game.Board(), pasted);
  EXPECT_EQ(Board->MoveLock(), TMoveLock::Free);
  ExpectBoardIsThePosition();
  Recorded.Messages.clear();
  Drag(Sq("e1"), Sq("f1"));
  WaitIdle();
  EXPECT_EQ(At(Sq("d7")).Letter, 'k');
  EXPECT_EQ(At(Sq("d2")).Letter, 'P');
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
  ExpectBoardIsThePosition();
}

// The status line as the user sees it: a hint while one is shown, else the game's state.
std::string ShownStatus(TForm1& form) {
  const QString hint = form.statusBar()->currentMessage();
  if (!hint.isEmpty()) return hint.toStdString();
  return form.StatusLabel->isVisible() ? form.StatusLabel->text().toStdString() : std::string();
}

// A hint of the tool bar or of a menu covers the game's state only while the mouse is
// on its item: "Thinking..." and "Your move" are shown again once it has left.
TEST_F(BoardWindow, HintsCoverTheGameStateOnlyWhileShown) {
  StartEngine("expect e2e4\nawait " + (EngineFolder() / "answer").string() + "\nsay move e7e5\n");
  QWidget* button = Child<QToolBar>(Board, "ToolBar1")->widgetForAction(Child<QAction>(Board, "ToolButton12"));
  QWidget* away = &Board->View();
  auto hover = [&](const std::string& state) {
    ASSERT_EQ(ShownStatus(*Form), state);
    QTest::mouseMove(button, button->rect().center());
    ASSERT_TRUE(WaitFor([&] { return ShownStatus(*Form) == "New Match"; })) << state;
    QTest::mouseMove(away, away->rect().center());
    ASSERT_TRUE(WaitFor([&] { return ShownStatus(*Form) == state; })) << ShownStatus(*Form);
    // A menu's items, in the menu opened from the menu bar as the user opens it.
    QMenu* menu = Form->FileMenu;
    QMenuBar* bar = Form->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
    for (QAction* item : {Form->CopyPositionItem, Form->PastePositionItem}) {
      QTest::mouseMove(menu, menu->actionGeometry(item).center());
      const std::string hint = item->statusTip().toStdString();
      ASSERT_TRUE(WaitFor([&] { return ShownStatus(*Form) == hint; })) << state << ": " << ShownStatus(*Form);
    }
    menu->hide();
    QTest::mouseMove(away, away->rect().center() + QPoint(5, 5));
    ASSERT_TRUE(WaitFor([&] { return ShownStatus(*Form) == state; })) << ShownStatus(*Form);
  };
  // The program's menu items have no hints of their own: these two get one here.
  Form->CopyPositionItem->setStatusTip(QStringLiteral("Copy hint"));
  Form->PastePositionItem->setStatusTip(QStringLiteral("Paste hint"));
  Drag(Sq("e2"), Sq("e4"));
  hover(THINKING_TEXT);
  WriteBytes(Folder / "answer", "");
  WaitIdle();
  hover(YOUR_MOVE_TEXT);
}

// The status line says whose move it is: after an engine playing light has made its
// first move, after New Match, and after its first move there.
TEST_F(BoardWindow, StatusLineSaysWhoseMoveItIs) {
  Form->PlayDark();
  const fs::path answer = EngineFolder() / "answer";
  LoadEngine("expect go\nsay move e2e4\nexpect go\nawait " + answer.string() + "\nsay move d2d4\n");
  ASSERT_TRUE(WaitFor([this] { return Board->Engine()->HasStarted() && !EngineBusy() && Idle(); }));
  EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
  Child<QAction>(Board, "ToolButton12")->trigger();
  EXPECT_EQ(Form->StatusText(), THINKING_TEXT);
  WriteBytes(answer, "");
  WaitIdle();
  EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
  // With the user playing light, New Match gives them the board.
  Board->UnloadEngine();
  ASSERT_TRUE(WaitFor([this] { return Board->QuittingEngines() == 0; }));
  Form->PlayLight();
  Child<QAction>(Board, "ToolButton12")->trigger();
  StartEngine("expect e2e4\nsay move e7e5\n");
  EXPECT_EQ(Form->StatusText(), READY_TEXT);
  Drag(Sq("e2"), Sq("e4"));
  WaitIdle();
  EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
  Child<QAction>(Board, "ToolButton12")->trigger();
  EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
  // A game that has ended says so.
  SetPosition("6k1/5ppp/8/8/8/8/8/K2R4 w - - 0 1");
  Drag(Sq("d1"), Sq("d8"));
  EXPECT_EQ(Form->StatusText(), "Checkmate: light wins");
}

// Once the game is over the status line says so, whatever the user presses after: a
// mate or a stalemate pasted with either side to move; the engine is given the position
// but told to play nothing from it.
TEST_F(BoardWindow, AfterTheGamesEndTheStatusLineKeepsSayingIt) {
  struct TCase {
    const char* Fen;
    std::string End;
    const char* Pressed;  // a light piece
  };
  const TCase cases[] = {
      {"3R2k1/5ppp/8/8/8/8/8/K7 b - - 0 1", std::string(CHECKMATE_TEXT) + "light wins", "a1"},
      {"k7/8/8/8/8/8/5PPP/3r3K w - - 0 1", std::string(CHECKMATE_TEXT) + "dark wins", "g2"},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", STALEMATE_TEXT, "g6"},
      {"8/8/8/8/8/6k1/5q2/7K w - - 0 1", STALEMATE_TEXT, "h1"},
  };
  StartEngine("");
  for (const TCase& c : cases) {
    QGuiApplication::clipboard()->setText(QString::fromLatin1(c.Fen));
    Form->PastePositionItem->trigger();
    EXPECT_EQ(Form->StatusText(), c.End) << c.Fen;
    NextFrame();
    QTest::mousePress(&Board->View(), Qt::LeftButton, {}, PiecePixel(Sq(c.Pressed)));
    EXPECT_EQ(Board->Drag().HeldPiece, nullptr) << c.Fen;
    QTest::mouseRelease(&Board->View(), Qt::LeftButton, {}, PiecePixel(Sq(c.Pressed)));
    EXPECT_EQ(Form->StatusText(), c.End) << c.Fen;
  }
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
}

// Nobody plays the other side: the status line says so, and a press on one of the
// user's pieces is refused in the same words, never with "Your move" that no move can
// follow. With no engine and the user on the dark side after New Match; and after the
// engine was unloaded while it thought on its answer.
TEST_F(BoardWindow, WhenNobodyPlaysTheOtherSideTheBoardSaysSo) {
  auto pressRefused = [this](const char* square) {
    QTest::mousePress(&Board->View(), Qt::LeftButton, {}, PiecePixel(Sq(square)));
    EXPECT_EQ(Board->Drag().HeldPiece, nullptr) << square;
    QTest::mouseRelease(&Board->View(), Qt::LeftButton, {}, PiecePixel(Sq(square)));
    EXPECT_EQ(Form->StatusText(), NO_ENGINE_CAPTION) << square;
  };
  Form->PlayDarkItem->trigger();
  Child<QAction>(Board, "ToolButton12")->trigger();
  EXPECT_EQ(Board->MoveLock(), TMoveLock::NoPlayer);
  EXPECT_EQ(Form->StatusText(), NO_ENGINE_CAPTION);
  NextFrame();
  pressRefused("e7");
  Form->PlayLightItem->trigger();
  StartEngine("expect e2e4\n");
  Drag(Sq("e2"), Sq("e4"));
  EXPECT_EQ(Form->StatusText(), THINKING_TEXT);
  Board->UnloadEngine();
  EXPECT_EQ(Board->MoveLock(), TMoveLock::NoPlayer);
  EXPECT_EQ(Form->StatusText(), NO_ENGINE_CAPTION);
  pressRefused("d2");
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
  Child<QAction>(Board, "ToolButton12")->trigger();
  EXPECT_EQ(Board->MoveLock(), TMoveLock::Free);
  EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
}

// New Match while the engine's first move still slides, the user playing dark: the
// engine, told to play light again, searches, and the board stays locked though the
// slide was cut short; its answer is shown and the board is the user's.
TEST_F(BoardWindow, NewMatchDuringTheEnginesSlideKeepsTheBoardLockedWhileItSearches) {
  double now = 1000;
  Board->Slides().SetClock([&now] { return now; });
  Form->PlayDarkItem->trigger();
  const fs::path answer = EngineFolder() / "answer";
  LoadEngine("expect go\nsay move e2e4\nexpect go\nawait " + answer.string() + "\nsay move d2d4\n");
  ASSERT_TRUE(WaitFor([this] { return Board->Slides().MovingPiece() != nullptr; }));
  EXPECT_EQ(Board->MoveLock(), TMoveLock::EngineSliding);
  Child<QAction>(Board, "ToolButton12")->trigger();
  EXPECT_EQ(Board->Slides().MovingPiece(), nullptr);
  EXPECT_EQ(Board->MoveLock(), TMoveLock::EngineSearching);
  EXPECT_EQ(Form->StatusText(), THINKING_TEXT);
  NextFrame();
  QTest::mousePress(&Board->View(), Qt::LeftButton, {}, PiecePixel(Sq("e7")));
  EXPECT_EQ(Board->Drag().HeldPiece, nullptr);
  QTest::mouseRelease(&Board->View(), Qt::LeftButton, {}, PiecePixel(Sq("e7")));
  EXPECT_EQ(Form->StatusText(), WAIT_TEXT);
  WriteBytes(answer, "");
  ASSERT_TRUE(WaitFor([this] { return Board->Slides().MovingPiece() != nullptr; }));
  now += 10;
  Board->Slides().StepEngineSlide();
  WaitIdle();
  EXPECT_EQ(FenPlacementText(Form->Game.Board()), "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR");
  EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
  ExpectBoardIsThePosition();
}

// The user's mate or stalemate ends the game on the board: the engine gets the move
// without "go", in force mode so that it does not search from a position without a move;
// the board's verdict stays on the status line, and an engine's word against it goes
// to the engine page's log only. A move it names anyway is dropped there too: the game
// is not restarted on the engine, and nothing more is sent.
TEST_F(BoardWindow, TheUsersMateOrStalemateEndsTheGameForTheEngineToo) {
  struct TCase {
    const char* Fen;
    bool Pasted;  // given to the engine; else the engine plays on from its own game
    const char* Move;
    const char* EngineSays;
    const char* Told;
    const char* Status;
    const char* Sent;
  };
  const TCase cases[] = {
      {"7k/6pp/8/8/8/8/8/R5K1 w - - 0 1", false, "a1a8", "1/2-1/2 {Draw}", USER_MATES_TEXT, "Checkmate: light wins",
       "force\na1a8\n"},
      {"7k/5Q2/6K1/8/8/8/8/8 w - - 0 1", true, "g6g5", "resign { refuses own move }", STALEMATE_TEXT, STALEMATE_TEXT,
       "g6g5\n"},
      {"7k/6pp/8/8/8/8/8/R5K1 w - - 0 1", false, "a1a8", "move g7g6", USER_MATES_TEXT, "Checkmate: light wins",
       "a1a8\n"},
  };
  std::string script;
  for (const TCase& c : cases) script += "expect " + std::string(c.Move) + "\nsay " + c.EngineSays + "\n";
  StartEngine(script);
  for (const TCase& c : cases) {
    if (c.Pasted) {
      QGuiApplication::clipboard()->setText(QString::fromLatin1(c.Fen));
      Form->PastePositionItem->trigger();
      NextFrame();
    } else {
      SetPosition(c.Fen);
    }
    Recorded.Messages.clear();
    const std::size_t sent = Received().size();
    const std::string move = c.Move;
    Drag(Sq(move.substr(0, 2).c_str()), Sq(move.substr(2, 2).c_str()));
    EXPECT_EQ(Recorded.Messages, std::vector<std::string>{c.Told}) << c.Fen;
    EXPECT_EQ(Form->StatusText(), c.Status) << c.Fen;
    const QString note = QString::fromStdString(
        (std::string_view(c.EngineSays).starts_with("move ") ? "[dropped, the game has ended: "
                                                             : "[the board's verdict stands over: ") +
        std::string(c.EngineSays) + "]");
    ASSERT_TRUE(WaitFor([&] { return Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText().contains(note); }))
        << c.Fen;
    EXPECT_EQ(Form->StatusText(), c.Status) << c.Fen;
    EXPECT_EQ(Board->MoveLock(), TMoveLock::GameOver) << c.Fen;
    EXPECT_EQ(Received().substr(sent), c.Sent) << c.Fen;
    EXPECT_EQ(Recorded.Messages.size(), 1u) << c.Fen;
  }
}

// An engine without ping refuses the user's move after New Match was pressed: the
// refusal belongs to the game left. The new game's status line never shows it, and the
// new game's lines and the user's next move go at once, not after the wait for a move
// the engine no longer owes.
TEST_F(BoardWindow, ARefusalFromTheGameLeftNeverLandsInTheNewOne) {
  // Far beyond the test's own waits: only the refusal can end it.
  Board->EngineDelays().OwedMoveWait = 600s;
  const fs::path refuse = EngineFolder() / "refuse";
  StartEngine("expect e2e4\nawait " + refuse.string() + "\nsay Illegal move: e2e4\nexpect d2d4\nsay move d7d5\n");
  Drag(Sq("e2"), Sq("e4"));
  EXPECT_EQ(Board->MoveLock(), TMoveLock::EngineSearching);
  QTest::mouseClick(Child<QToolBar>(Board, "ToolBar1")->widgetForAction(Child<QAction>(Board, "ToolButton12")),
                    Qt::LeftButton);
  EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
  WriteBytes(refuse, "");
  ASSERT_TRUE(WaitFor([this] {
    return Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText().contains(QStringLiteral("[dropped, of the game left: Illegal move: e2e4]"));
  }));
  EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
  ASSERT_TRUE(WaitFor([this] { return Received().ends_with("e2e4\nforce\nnew\nst 5\n"); })) << Received();
  Drag(Sq("d2"), Sq("d4"));
  WaitIdle();
  EXPECT_EQ(At(Sq("d5")).Letter, 'p');
  EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
  ExpectBoardIsThePosition();
}

// The engine's lines that bring a message box while more of its lines follow: the box
// opens without an event loop of its own, the engine's next lines are handled in order
// while it is open, and their boxes follow once it is closed. Here the engine mates the
// user ("mate3") and, in a later read, says so ("Mate4").
TEST_F(BoardWindow, AnEnginesLinesGoOnWhileItsMessageBoxIsOpen) {
  const fs::path boxShown = EngineFolder() / "box shown";
  StartEngine("expect g2g4\nsay move d8h4\nawait " + boxShown.string() + "\nsay 0-1 {Black mates}\n");
  SetPosition("rnbqkbnr/pppp1ppp/8/4p3/8/5P2/PPPPP1PP/RNBQKBNR w KQkq e6 0 2");
  TMessageBoxes boxes(Recorded, [&] {
    // The first box stays open until the engine's next line has been handled.
    if (boxes.Shown.size() == 1) {
      WriteBytes(boxShown, "");
      EXPECT_TRUE(WaitFor([this] {
        return Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText().contains(QStringLiteral("0-1 {Black mates}"));
      }));
    }
  });
  Drag(Sq("g2"), Sq("g4"));
  ASSERT_TRUE(WaitFor([&] { return boxes.Shown.size() == 2; }));
  WaitIdle();
  ASSERT_EQ(boxes.Shown.size(), 2u);
  EXPECT_EQ(boxes.Shown[0].Text, USER_MATED_TEXT);
  EXPECT_EQ(boxes.Shown[1].Text, ENGINE_MATES_TEXT);
  EXPECT_EQ(Form->StatusText(), "Checkmate: dark wins");
  ExpectBoardIsThePosition();
}

// New Match while an engine without ping owes a move, and a message box left open
// longer than the wait for that move: the engine's lines and its deadlines run on one
// clock, so the stale move is dropped as of the game left when it comes, and the new
// game goes on with the engine playing either side.
TEST_F(BoardWindow, AStaleMoveThatComesWhileABoxIsOpenIsDroppedForEitherSide) {
  for (const bool enginePlaysLight : {false, true}) {
    SCOPED_TRACE(enginePlaysLight ? "the engine plays light" : "the engine plays dark");
    const fs::path stale = EngineFolder() / ("stale" + std::to_string(enginePlaysLight));
    if (enginePlaysLight) {
      Board->UnloadEngine();
      Form->PlayDarkItem->trigger();
      LoadEngine("expect go\nsay move e2e4\nexpect e7e5\nawait " + stale.string() +
                 "\nsay move g1f3\nexpect go\nsay move d2d4\n");
      WaitIdle();
      Drag(Sq("e7"), Sq("e5"));
    } else {
      StartEngine("expect e2e4\nawait " + stale.string() + "\nsay move e7e5\nexpect d2d4\nsay move d7d5\n");
      Drag(Sq("e2"), Sq("e4"));
    }
    ASSERT_TRUE(WaitFor([this] { return Received().ends_with(Board->Engine()->EngineSide() == TSide::Light ? "e7e5\n" : "e2e4\n"); }));
    EXPECT_EQ(Board->MoveLock(), TMoveLock::EngineSearching);
    Child<QAction>(Board, "ToolButton12")->trigger();
    // A box the user leaves open for 40 s, longer than the 30 s wait for the owed move;
    // the engine names its stale move meanwhile.
    TMessageBoxes boxes(Recorded, [&] {
      WriteBytes(stale, "");
      QTest::qWait(40000);
    });
    QGuiApplication::clipboard()->setText(QStringLiteral("no position"));
    Form->PastePositionItem->trigger();
    ASSERT_TRUE(WaitFor([&] { return boxes.Shown.size() == 1 && !QApplication::activeModalWidget(); }, 120000));
    const QString dropped = enginePlaysLight ? QStringLiteral("[dropped, of the game left: move g1f3]")
                                             : QStringLiteral("[dropped, of the game left: move e7e5]");
    EXPECT_TRUE(Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText().contains(dropped));
    if (enginePlaysLight) {
      WaitIdle();
      EXPECT_EQ(FenPlacementText(Form->Game.Board()), "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR");
    } else {
      Drag(Sq("d2"), Sq("d4"));
      WaitIdle();
      EXPECT_EQ(FenPlacementText(Form->Game.Board()), "rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR");
    }
    EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
    EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_TRUE(boxes.Shown[0].Text.starts_with("The clipboard holds no position")) << boxes.Shown[0].Text;
    ExpectBoardIsThePosition();
  }
}

// Every change that can change whether the user may move refreshes the status line:
// the side chosen with no engine, and an engine's resignation that comes in a read of
// its own after its move has been shown.
TEST_F(BoardWindow, TheStatusLineFollowsTheSideChosenAndALateResignation) {
  EXPECT_EQ(Form->StatusText(), WHEEL_HINT_TEXT);
  Form->PlayDarkItem->trigger();
  EXPECT_EQ(Board->MoveLock(), TMoveLock::NoPlayer);
  EXPECT_EQ(Form->StatusText(), NO_ENGINE_CAPTION);
  Form->PlayLightItem->trigger();
  EXPECT_EQ(Board->MoveLock(), TMoveLock::Free);
  EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
  const fs::path resign = EngineFolder() / "resign";
  StartEngine("expect e2e4\nsay move e7e5\nawait " + resign.string() + "\nsay resign\n");
  Drag(Sq("e2"), Sq("e4"));
  WaitIdle();
  EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
  WriteBytes(resign, "");
  ASSERT_TRUE(WaitFor([this] { return Board->MoveLock() == TMoveLock::GameOver; }));
  EXPECT_EQ(Form->StatusText(), "resign");
}

// The lock is asked again when a dragged piece is dropped: an engine's resignation that
// comes during the drag ends the game, and the drop puts the piece back instead of
// playing a move after the game's end.
TEST_F(BoardWindow, AResignationDuringADragSendsThePieceBack) {
  const fs::path resign = EngineFolder() / "resign";
  StartEngine("expect e2e4\nsay move e7e5\nawait " + resign.string() + "\nsay resign\n");
  Drag(Sq("e2"), Sq("e4"));
  WaitIdle();
  const std::string before = FenPlacementText(Form->Game.Board());
  const std::size_t sent = Received().size();
  QWidget* view = &Board->View();
  const QPoint from = PiecePixel(Sq("d2")), to = SquarePixel(Sq("d4"));
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  ASSERT_NE(Board->Drag().HeldPiece, nullptr);
  QTest::mouseMove(view, (from + to) / 2);
  NextFrame();
  WriteBytes(resign, "");
  ASSERT_TRUE(WaitFor([this] { return Board->MoveLock() == TMoveLock::GameOver; }));
  QTest::mouseMove(view, to);
  NextFrame();
  QTest::mouseRelease(view, Qt::LeftButton, {}, to);
  NextFrame();
  EXPECT_EQ(FenPlacementText(Form->Game.Board()), before);
  EXPECT_EQ(At(Sq("d2")).Letter, 'P');
  EXPECT_EQ(Form->StatusText(), "resign");
  EXPECT_EQ(Received().size(), sent);
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
  ExpectBoardIsThePosition();
}

// An engine that refuses the user's move in the protocol's error form ("Error (command
// not legal now): e2e4") has refused it as one saying "Illegal move" has: the move is
// taken back with the engine's line, the engine no longer counts as searching, and New
// Match goes to it at once rather than after the wait for a move it does not owe.
TEST_F(BoardWindow, AnErrorNamingTheUsersMoveIsItsRefusal) {
  Board->EngineDelays().OwedMoveWait = 600s;
  StartEngine("expect e2e4\nsay Error (command not legal now): e2e4\nexpect new\nexpect d2d4\nsay move d7d5\n");
  Drag(Sq("e2"), Sq("e4"));
  ASSERT_TRUE(WaitFor([this] { return Board->MoveLock() == TMoveLock::Free; }));
  EXPECT_EQ(FenPlacementText(Form->Game.Board()), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
  EXPECT_EQ(Recorded.Messages,
            std::vector<std::string>{std::string(ILLEGAL_ENGINE_MOVE_TEXT) + ": Error (command not legal now): e2e4"});
  EXPECT_FALSE(Board->Engine()->IsSearching());
  Child<QAction>(Board, "ToolButton12")->trigger();
  ASSERT_TRUE(WaitFor([this] { return Received().ends_with("e2e4\nforce\nnew\nst 5\n"); })) << Received();
  Drag(Sq("d2"), Sq("d4"));
  WaitIdle();
  EXPECT_EQ(At(Sq("d5")).Letter, 'p');
  EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
  ExpectBoardIsThePosition();
}

// An engine that says nothing after its opening, as one of the protocol's first version
// does until it is given a move, has started once the wait for its features is over,
// with the program's own waits: it is sent nothing more, and plays.
TEST_F(BoardWindow, AnEngineSilentAtItsStartIsPlayableAfterTheFeatureWait) {
  Folder = EngineFolder();
  fs::create_directories(Folder);
  WriteBytes(Folder / "script", "expect e2e4\nsay move e7e5\n");
  Board->LoadEngine(FAKE_ENGINE_PATH, (Folder / "script").string() + " " + (Folder / "log").string());
  EXPECT_EQ(Form->StatusText(), ENGINE_STARTING_TEXT);
  ASSERT_TRUE(WaitFor([this] { return Board->Engine()->HasStarted(); }));
  EXPECT_EQ(Form->StatusText(), READY_TEXT);
  EXPECT_EQ(Child<QPlainTextEdit>(Board, "Memoout")->toPlainText().toStdString(),
            "xboard\nnew\nrandom\npost\nhard\nprotover 2\nst 5");
  Drag(Sq("e2"), Sq("e4"));
  WaitIdle();
  EXPECT_EQ(At(Sq("e5")).Letter, 'p');
  EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
}

// An engine with ping that never answers the ping of a New Match: the board does not
// wait for it for good. Once it has been silent for the pong's wait the user is told,
// the engine is unloaded, and the board is the user's.
TEST_F(BoardWindow, AnEngineThatDoesNotAnswerItsPingIsUnloaded) {
  Board->EngineDelays().PongWait = 300ms;
  StartEngine("expect protover 2\nsay feature ping=1 done=1\nexpect ping 1\nhang\n");
  ASSERT_TRUE(WaitFor([this] { return Board->Engine()->TakesPing(); }));
  Child<QAction>(Board, "ToolButton12")->trigger();
  ASSERT_TRUE(WaitFor([this] { return !Board->IsEngineLoaded() && !Recorded.Messages.empty(); }));
  EXPECT_EQ(Recorded.Messages, std::vector<std::string>{ENGINE_NOT_ANSWERING_TEXT});
  EXPECT_EQ(Form->StatusText(), ENGINE_NOT_ANSWERING_TEXT);
  EXPECT_EQ(Board->MoveLock(), TMoveLock::Free);
  Drag(Sq("e2"), Sq("e4"));
  EXPECT_EQ(At(Sq("e4")).Letter, 'P');
}

// A write to the engine that fails: the status line says at once that the engine
// cannot be written to, the board waits for no answer, and the user is told.
TEST_F(BoardWindow, AFailedWriteIsShownAtOnceAndNothingWaitsForTheEngine) {
  StartEngine("expect protover 2\ncloseinput\nsay closed\nhang\n");
  ASSERT_TRUE(WaitFor([this] { return Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText().contains(QStringLiteral("closed")); }));
  Drag(Sq("e2"), Sq("e4"));
  EXPECT_TRUE(Form->StatusText().starts_with(ENGINE_WRITE_FAILED_TEXT)) << Form->StatusText();
  EXPECT_FALSE(EngineBusy());
  ASSERT_TRUE(WaitFor([this] { return !Recorded.Messages.empty(); }));
  EXPECT_EQ(Recorded.Messages, std::vector<std::string>{ENGINE_WRITE_ERROR_TEXT});
  ASSERT_TRUE(WaitFor([this] { return !Board->IsEngineLoaded(); }));
  EXPECT_TRUE(Form->StatusText().starts_with(ENGINE_WRITE_FAILED_TEXT)) << Form->StatusText();
}

// The status line says what the window is doing, each in turn: starting, the hint of
// the wheel; an engine file chosen; a piece pressed with no engine; the engine starting,
// ready, thinking; a press while it thinks; its move shown.
TEST_F(BoardWindow, TheStatusLineFollowsTheWindowsState) {
  EXPECT_EQ(Form->StatusText(), WHEEL_HINT_TEXT);
  QTest::mousePress(&Board->View(), Qt::LeftButton, {}, PiecePixel(Sq("e2")));
  QTest::mouseRelease(&Board->View(), Qt::LeftButton, {}, PiecePixel(Sq("e2")));
  EXPECT_EQ(Form->StatusText(), NO_ENGINE_CAPTION);
  Recorded.Chosen = FAKE_ENGINE_PATH;
  Board->ChooseEngineFile();
  EXPECT_EQ(Form->StatusText(), ENGINE_PARAMETERS_TEXT);
  const fs::path answer = EngineFolder() / "answer";
  StartEngine("expect e2e4\nawait " + answer.string() + "\nsay move e7e5\n");
  EXPECT_EQ(Form->StatusText(), READY_TEXT);
  Drag(Sq("e2"), Sq("e4"));
  EXPECT_EQ(Form->StatusText(), THINKING_TEXT);
  QTest::mousePress(&Board->View(), Qt::LeftButton, {}, PiecePixel(Sq("d2")));
  QTest::mouseRelease(&Board->View(), Qt::LeftButton, {}, PiecePixel(Sq("d2")));
  EXPECT_EQ(Form->StatusText(), WAIT_TEXT);
  WriteBytes(answer, "");
  WaitIdle();
  EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
}

// The wheel over the engine page is the page's: the hidden board keeps its distance.
TEST_F(BoardWindow, WheelOverTheEnginePageLeavesTheBoardAlone) {
  TGLCamera& camera = *Board->Scene().Camera;
  const float distance = camera.TargetDistance();
  auto wheel = [](QWidget* widget) {
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
  };
  Child<QTabWidget>(Board, "PageControl1")->setCurrentWidget(Child<QWidget>(Board, "TabSheet2"));
  Child<QTabWidget>(Board, "PageControl2")->setCurrentWidget(Child<QWidget>(Board, "TabSheet3"));
  wheel(Child<QLabel>(Board, "label5"));
  Child<QTabWidget>(Board, "PageControl2")->setCurrentWidget(Child<QWidget>(Board, "TabSheet4"));
  wheel(Child<QWidget>(Board, "TabSheet4"));
  EXPECT_EQ(camera.TargetDistance(), distance);
  Child<QTabWidget>(Board, "PageControl1")->setCurrentWidget(Child<QWidget>(Board, "TabSheet1"));
  wheel(Board);
  EXPECT_NE(camera.TargetDistance(), distance);
}

// No engine can answer the user's move, none loaded or one that has ended by itself:
// the board says that nobody plays the other side instead of waiting at "Thinking..."
// for good.
TEST_F(BoardWindow, UserMoveWithoutAnEngineSaysNobodyPlaysTheOtherSide) {
  Drag(Sq("e2"), Sq("e4"));
  EXPECT_EQ(At(Sq("e4")).Letter, 'P');
  EXPECT_EQ(Board->MoveLock(), TMoveLock::NoPlayer);
  EXPECT_EQ(Form->StatusText(), NO_ENGINE_CAPTION);

  LoadEngine("expect hard\nexit 0\n");
  ASSERT_TRUE(WaitFor([this] { return !Board->IsEngineLoaded(); }, 60000));
  EXPECT_EQ(Recorded.Messages, (std::vector<std::string>{"The engine has ended: exit code 0"}));
  SetPosition(START_POSITION_FEN);
  Drag(Sq("d2"), Sq("d4"));
  EXPECT_EQ(At(Sq("d4")).Letter, 'P');
  EXPECT_EQ(Board->MoveLock(), TMoveLock::NoPlayer);
  EXPECT_NE(Form->StatusText(), THINKING_TEXT);
  ExpectBoardIsThePosition();
}

// Drops that are no move: an illegal one says "no", one on the own square says
// nothing; both leave the piece where it was and the position as it was, and a click
// without a drag after them plays nothing.
TEST_F(BoardWindow, DropsThatAreNoMoveLeaveEverythingAsItWas) {
  struct TCase {
    const char* From;
    const char* To;
    std::vector<std::string> Messages;
  };
  const TCase cases[] = {{"e2", "e5", {"no"}}, {"g1", "g1", {}}, {"b1", "b3", {"no"}}};
  for (const TCase& c : cases) {
    Recorded.Messages.clear();
    const TGLCoordinates& piece = At(Sq(c.From)).Obj->Position();
    const TVector before = piece.AsVector();
    Drag(Sq(c.From), Sq(c.To));
    EXPECT_EQ(Recorded.Messages, c.Messages) << c.From << c.To;
    EXPECT_TRUE(Vec4Equal(piece.AsVector(), before)) << c.From << c.To;
    EXPECT_EQ(FenPlacementText(Form->Game.Board()), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
    EXPECT_EQ(Board->MoveLock(), TMoveLock::Free);
  }
  QTest::mouseClick(&Board->View(), Qt::LeftButton, {}, SquarePixel(Sq("d2"), 12));
  EXPECT_EQ(FenPlacementText(Form->Game.Board()), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
  EXPECT_EQ(Board->MoveLock(), TMoveLock::Free);
  // A dark piece is not the user's: a message, and the drag turns the camera from the
  // press, not from where an earlier drag ended.
  Recorded.Messages.clear();
  const QPoint press = SquarePixel(Sq("d7"), 12);
  QTest::mousePress(&Board->View(), Qt::LeftButton, {}, press);
  EXPECT_EQ(Recorded.Messages, (std::vector<std::string>{"You are playing with other side."}));
  EXPECT_EQ(Board->Drag().HeldPiece, nullptr);
  EXPECT_EQ(QPoint(Board->Drag().LastMouseX, Board->Drag().LastMouseY), press);
  EXPECT_EQ(QPoint(Board->Drag().CurMouseX, Board->Drag().CurMouseY), press);
  QTest::mouseRelease(&Board->View(), Qt::LeftButton, {}, press);
  EXPECT_FALSE(Board->Orbiting());
}

// A side left without a legal move is checkmated when in check and stalemated when
// not: the user is told which, after the user's move and after the engine's.
TEST_F(BoardWindow, MateAndStalemateAreToldApartAfterEitherSidesMove) {
  struct TCase {
    const char* Fen;
    const char* UserMove;
    const char* EngineMove;  // nullptr: the user's move ends the game
    const char* Told;
  };
  const TCase cases[] = {
      {"k7/8/1K6/8/8/8/8/7Q w - - 0 1", "h1h8", nullptr, USER_MATES_TEXT},
      {"k7/8/8/8/8/8/8/1Q5K w - - 0 1", "b1b6", nullptr, STALEMATE_TEXT},
      {"1r5k/6pp/8/8/8/8/P5PP/7K w - - 0 1", "a2a3", "b8b1", USER_MATED_TEXT},
      {"7k/8/8/8/8/3q4/K7/8 w - - 0 1", "a2a1", "d3b3", STALEMATE_TEXT},
  };
  for (const TCase& c : cases) {
    const std::string user = c.UserMove;
    StartEngine("expect " + user + (c.EngineMove ? std::string("\nsay move ") + c.EngineMove : "") + "\n");
    SetPosition(c.Fen);
    Recorded.Messages.clear();
    Drag(Sq(user.substr(0, 2).c_str()), Sq(user.substr(2, 2).c_str()));
    if (c.EngineMove) WaitIdle();
    EXPECT_EQ(Recorded.Messages, std::vector<std::string>{c.Told}) << c.Fen;
    Board->UnloadEngine();
  }
}

// The user's and the engine's special moves, through the mouse and from the engine:
// captures parked beside the board in the order they were made, castling rooks,
// promotions and en passant.
TEST_F(BoardWindow, CapturesCastlingPromotionAndEnPassantOfBothSides) {
  struct TMove {
    bool User;
    const char* Text;
    char Lands;  // the letter on the target square afterwards
  };
  struct TGame {
    const char* Fen;
    std::vector<TMove> Moves;
    const char* Moved[2];  // a piece that went along: the castling rooks' squares
    int Parked[2];         // captured dark and light pieces, in places 0, 1, ...
  };
  const TGame games[] = {
      {"r3k3/3q2P1/4p3/3p4/4P3/2N5/p7/4K2R/ w Kq - 0 1",
       {{true, "e4d5", 'P'}, {false, "e6d5", 'p'}, {true, "c3d5", 'N'}, {false, "d7d5", 'q'},
        {true, "e1g1", 'K'}, {false, "e8c8", 'k'}, {true, "g7g8", 'Q'}, {false, "a2a1q", 'q'}},
       {"f1", "d8"},
       {2, 2}},
      {"4k3/3p4/8/4P3/5p2/8/6P1/4K3/ w - - 0 1",
       {{true, "g2g4", 'P'}, {false, "f4g3", 'p'}, {true, "e1d1", 'K'}, {false, "d7d5", 'p'}, {true, "e5d6", 'P'}},
       {"d1", "d6"},
       {1, 1}},
  };
  // The engine answers each of the user's moves with the next of its own, once the test
  // lets it (the file "answerN" exists), so that the user's move is seen first.
  std::string script;
  int answers = 0;
  for (const TGame& game : games)
    for (const TMove& m : game.Moves) {
      const std::string text = m.Text;
      if (m.User)
        script += "expect " + text + (text == "g7g8" ? "q" : "") + "\n";
      else
        script += "await " + (EngineFolder() / ("answer" + std::to_string(answers++))).string() + "\nsay move " +
                  text + "\n";
    }
  StartEngine(script);
  answers = 0;
  for (const TGame& game : games) {
    SetPosition(game.Fen);
    for (const TMove& m : game.Moves) {
      const std::string text = m.Text;
      if (m.User)
        Drag(Sq(text.substr(0, 2).c_str()), Sq(text.substr(2, 2).c_str()));
      else
        WriteBytes(Folder / ("answer" + std::to_string(answers++)), "");
      // Locked after the user's move until the engine's has slid home.
      EXPECT_TRUE(EngineBusy()) << text;
      ASSERT_TRUE(WaitFor([&] { return Idle() && EngineBusy() == m.User; })) << text;
      EXPECT_EQ(At(Sq(text.substr(2, 2).c_str())).Letter, m.Lands) << text;
      ExpectBoardIsThePosition();
    }
    EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
    for (const char* square : game.Moved) EXPECT_NE(Board->Scene().PieceAtSquare(Sq(square)), nullptr);
    // The places taken are the first ones of each colour's table, in order.
    int parked[2] = {0, 0};
    for (const auto& piece : Board->Scene().PieceSlots) {
      if (!piece || piece->Row != CAPTURED_ROW) continue;
      const int table = IsLightLetter(piece->Letter) ? 1 : 0;
      const TVector at = piece->Obj->Position().AsVector();
      const auto& places = Board->Scene().CapturedSlot[table];
      const auto place = std::find_if(places.begin(), places.end(), [&](const TCapturedSlot& p) {
        return p.Used && p.X == at.x && p.Z == at.z;
      });
      EXPECT_NE(place, places.end()) << piece->Letter;
      EXPECT_LT(place - places.begin(), game.Parked[table]);
      ++parked[table];
    }
    for (int table = 0; table < 2; ++table) {
      EXPECT_EQ(parked[table], game.Parked[table]);
      EXPECT_FALSE(Board->Scene().CapturedSlot[table][game.Parked[table]].Used);
    }
  }
}

// The engine's moves that the board must still show whatever happens around them.
TEST_F(BoardWindow, EngineMovesAlwaysEndOnTheBoardAsThePositionHasIt) {
  struct TCase {
    const char* What;
    const char* Shown;     // the position the board shows
    const char* Position;  // the position the engine moves in (null: the one shown)
    const char* Said;      // the engine's answer to "go"
    bool RefreshAtOnce;
    std::vector<std::string> Messages;
  };
  const TCase cases[] = {
      // Rank 3 to rank 1: Z 30 to Z -30, the same distance from Z 0 on either side.
      {"no step", "4k3/8/8/8/8/7r/8/K7/ b - - 0 1", nullptr, "say move h3h1", false, {}},
      // A second move in the same read is out of turn: refused, the first slides home.
      {"two moves", "4k3/8/8/8/8/7r/8/K7/ b - - 0 1", nullptr, "write move h3h1\\nmove h1h2\\n", false,
       {"Illegal move from host engine: move h1h2"}},
      {"refresh", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", nullptr, "say move e7e5", true, {}},
      {"no piece", START_POSITION_FEN, "4k3/8/8/8/8/7r/8/K7/ b - - 0 1", "say move h3h1", false,
       {"The engine moved from h3, where the board shows no piece; the board is drawn again from the position."}},
  };
  std::string script;
  for (const TCase& c : cases) script += std::string("expect go\n") + c.Said + "\n";
  StartEngine(script);
  for (const TCase& c : cases) {
    SetPosition(c.Shown);
    if (c.Position) {
      ASSERT_TRUE(Form->Game.LoadFen(c.Position));
    }
    Recorded.Messages.clear();
    // A slide cut short is held on its way until the board is shown anew: a busy
    // machine could otherwise end it first.
    double now = 0;
    if (c.RefreshAtOnce) Board->Slides().SetClock([&now] { return now; });
    Board->GivePositionToEngine();
    if (c.RefreshAtOnce) {
      ASSERT_TRUE(WaitFor([this] { return Child<QTimer>(Board, "movepezzo")->isActive(); })) << c.What;
      Form->RefreshBoard();
      Board->Slides().SetClock(SteadySeconds);
    }
    ASSERT_TRUE(WaitFor([this] { return Idle() && !EngineBusy(); }, 60000)) << c.What;
    EXPECT_EQ(Board->Slides().MovingPiece(), nullptr) << c.What;
    EXPECT_EQ(Recorded.Messages, c.Messages) << c.What;
    ExpectBoardIsThePosition();
  }
}

// The slides run on a clock the test sets, and each tick is a call: where every piece
// stands after each tick is the clock's doing alone, however many ticks come.
TEST_F(BoardWindow, SlidesFollowTheClockStraightToTheirSquares) {
  double now = 1000;
  Board->Slides().SetClock([&now] { return now; });
  const double half = TBoardSlides::ENGINE_SLIDE_SECONDS / 2, quarter = half / 2;
  struct TPoint {
    float X, Z;
  };
  // Within a thousandth: the clock's sums round.
  auto expectAt = [](const TBoardPiece& piece, TPoint p, const char* what) {
    EXPECT_NEAR(piece.Obj->Position().X(), p.X, 1e-3) << what;
    EXPECT_NEAR(piece.Obj->Position().Z(), p.Z, 1e-3) << what;
  };

  // The engine's moves, each an answer to the position given to it.
  StartEngine("expect go\nsay move f3g1\nexpect go\nsay move d5e4\nexpect go\nsay move e8g8\n");
  auto engineMovesFrom = [this](const char* fen) {
    EngineToMoveFrom(fen);
    ASSERT_TRUE(WaitFor([this] { return Board->Slides().MovingPiece() != nullptr; })) << fen;
  };

  // A knight of the engine from rank 3 across Z 0 to rank 1: the same distance from Z 0
  // on either side, and still a straight way at a steady speed.
  engineMovesFrom("4k3/8/8/8/8/5n2/8/K7/ b - - 0 1");
  TBoardPiece& knight = *Board->Slides().MovingPiece();
  for (int tick = 0; tick < 5; ++tick) Board->Slides().StepEngineSlide();
  expectAt(knight, {380, 30}, "frozen clock");
  EXPECT_EQ(Board->MoveLock(), TMoveLock::EngineSliding);
  now += half;
  Board->Slides().StepEngineSlide();
  expectAt(knight, {365, 0}, "half way");
  now += half;
  Board->Slides().StepEngineSlide();
  expectAt(knight, {350, -30}, "arrived");
  EXPECT_EQ(Board->Slides().MovingPiece(), nullptr);
  EXPECT_EQ(Board->MoveLock(), TMoveLock::Free);
  EXPECT_TRUE(Idle());

  // The engine's capture: its victim slides off in -X beside the mover and is parked
  // when the mover arrives, not before.
  engineMovesFrom("4k3/8/8/3p4/4P3/8/8/4K3/ b - - 0 1");
  TBoardPiece& taker = *Board->Slides().MovingPiece();
  TBoardPiece& taken = *Board->Slides().EngineVictim();
  now += half;
  Board->Slides().StepEngineSlide();
  expectAt(taker, {425, 75}, "taker half way");
  expectAt(taken, {410 - TBoardSlides::ENGINE_VICTIM_DISTANCE / 2, 60}, "victim half way");
  EXPECT_FALSE(Board->Scene().CapturedSlot[1][0].Used);
  now += half;
  Board->Slides().StepEngineSlide();
  expectAt(taker, {410, 60}, "taker arrived");
  expectAt(taken, {230, 200}, "victim parked");
  EXPECT_TRUE(Board->Scene().CapturedSlot[1][0].Used);
  EXPECT_EQ(Board->MoveLock(), TMoveLock::Free);

  // Castling: the king slides, then the rook; the rook's slide starts when the king's
  // was due to end, so a late tick of the king's costs the move no time.
  engineMovesFrom("4k2r/8/8/8/8/8/8/4K3/ b k - 0 1");
  TBoardPiece& king = *Board->Slides().MovingPiece();
  TBoardPiece& rook = At(Sq("h8"));
  now += quarter;
  Board->Slides().StepEngineSlide();
  expectAt(king, {380, 180}, "king half way");
  expectAt(rook, {320, 180}, "rook waits");
  now += half;
  Board->Slides().StepEngineSlide();
  expectAt(king, {350, 180}, "king arrived");
  EXPECT_EQ(Board->Slides().MovingPiece(), &rook);
  EXPECT_TRUE(Child<QTimer>(Board, "movepezzoarrocco")->isActive());
  EXPECT_EQ(Board->MoveLock(), TMoveLock::EngineSliding);
  Board->Slides().StepCastleRookSlide();
  expectAt(rook, {350, 180}, "rook half way");
  now += quarter;
  Board->Slides().StepCastleRookSlide();
  expectAt(rook, {380, 180}, "rook arrived");
  EXPECT_EQ(Board->Slides().MovingPiece(), nullptr);
  EXPECT_EQ(Board->MoveLock(), TMoveLock::Free);
  EXPECT_TRUE(Idle());
  ExpectBoardIsThePosition();

  // The piece the user takes slides to X 210 at a steady speed, then is parked.
  SetPosition("4k3/8/8/3p4/4P3/8/8/4K3/ w - - 0 1");
  TBoardPiece& pawn = At(Sq("d5"));
  Drag(Sq("e4"), Sq("d5"));
  ASSERT_EQ(Board->Slides().UserVictim(), &pawn);
  Board->Slides().StepUserVictimSlide();
  expectAt(pawn, {440, 90}, "frozen clock");
  const double slide = (440 - 210) / TBoardSlides::USER_VICTIM_SPEED;
  now += slide / 2;
  Board->Slides().StepUserVictimSlide();
  expectAt(pawn, {325, 90}, "user's victim half way");
  now += slide / 2;
  Board->Slides().StepUserVictimSlide();
  expectAt(pawn, {210, 200}, "user's victim parked");
  EXPECT_EQ(Board->Slides().UserVictim(), nullptr);
  EXPECT_FALSE(Child<QTimer>(Board, "mangiapezzotimer")->isActive());
}

// Each model file is read once a load: a piece made later, for a position with more
// pieces of its kind, still gets its model when the file has gone since; the next load
// reads the files anew.
TEST_F(BoardWindow, ModelFilesAreReadOnceALoadAndAnewAtTheNext) {
  Folder = fs::temp_directory_path() / ("brvmodels." + std::to_string(::getpid()));
  const fs::path models = Folder / "models";
  fs::create_directories(models);
  for (const auto& entry : fs::directory_iterator(Form->Folders.Models))
    fs::copy_file(entry.path(), models / entry.path().filename());
  Form->Folders.Models = models.string() + "/";
  ASSERT_TRUE(Board->Scene().LoadClassicPieces());
  auto triangles = [this](char letter) {
    for (const auto& piece : Board->Scene().PieceSlots)
      if (piece && piece->Letter == letter) return piece->Obj->MeshObjects().TriangleCount();
    return -1;
  };
  const int pawn = triangles('P'), queen = triangles('Q');
  ASSERT_NE(pawn, queen);

  fs::remove(models / "pedone.3ds");
  Recorded.Messages.clear();
  SetPosition("4k3/8/8/8/1P6/8/PPPPPPPP/4K3/");
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
  int pawns = 0;
  for (const auto& piece : Board->Scene().PieceSlots)
    if (piece && piece->Letter == 'P' && piece->Row >= 1) {
      ++pawns;
      EXPECT_EQ(piece->Obj->MeshObjects().TriangleCount(), pawn);
    }
  EXPECT_EQ(pawns, 9);
  ExpectBoardIsThePosition();

  fs::copy_file(models / "regina.3ds", models / "pedone.3ds");
  ASSERT_TRUE(Board->Scene().LoadClassicPieces());
  EXPECT_EQ(triangles('P'), queen);
}

// Positions with more pieces of a kind than the start has get models of their own
// while there is room; beyond it the pieces left out are named.
TEST_F(BoardWindow, ExtraPiecesGetModelsInTheSpareSlots) {
  struct TCase {
    const char* Fen;
    int Queens;  // light queens shown
    std::vector<std::string> Messages;
  };
  const TCase cases[] = {
      {"QQQk4/8/8/8/8/8/8/K7/", 3, {}},
      // The start's one queen and the nine spare slots.
      {"QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/K6k/", 10,
       {"The position has more pieces than the board has room for (41); not shown: QQQQQQ"}},
      {START_POSITION_FEN, 1, {}},
  };
  for (const TCase& c : cases) {
    Recorded.Messages.clear();
    SetPosition(c.Fen);
    EXPECT_EQ(Recorded.Messages, c.Messages);
    int queens = 0;
    for (const auto& piece : Board->Scene().PieceSlots) {
      if (!piece || piece->Row < 1) continue;
      queens += piece->Letter == 'Q';
      if (piece->Letter == 'Q') {
        EXPECT_EQ(piece->ModelFile, Board->Scene().QueenModel);
      }
    }
    EXPECT_EQ(queens, c.Queens) << c.Fen;
    if (c.Messages.empty()) ExpectBoardIsThePosition();
  }
}

// The wheel's steps: one percent nearer beyond 1800, one percent farther within 20,
// 1.1 to the power of a notch's 120 / 1000 in between.
TEST_F(BoardWindow, WheelStepsAndOrbitStopsAtTheLowestHeight) {
  TGLCamera& camera = *Board->Scene().Camera;
  struct TCase {
    float Distance;
    int Delta;
    double Factor;
  };
  const TCase cases[] = {{10, 120, 1.01},          {10, -120, 1.01},        {100, 120, std::pow(1.1, 0.12)},
                         {100, -120, std::pow(1.1, -0.12)}, {1900, 120, 1 / 1.01}, {1900, -120, 1 / 1.01}};
  for (const TCase& c : cases) {
    camera.ScaleDistanceToTarget(c.Distance / camera.TargetDistance());
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, c.Delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Board, &wheel);
    EXPECT_NEAR(camera.TargetDistance(), c.Distance * c.Factor, c.Distance * 1e-4) << c.Distance << " " << c.Delta;
  }
  // A drag where no piece is: the camera turns round the board, never below Y 15.
  camera.Position().SetPoint(200, 15, 0);
  struct TDrag {
    QPoint By;
    bool Lower;  // the step would take the camera under Y 15
  };
  const QPoint press(5, 5);
  for (const TDrag& d : {TDrag{{40, 0}, false}, TDrag{{0, -3}, true}, TDrag{{0, 3}, false}}) {
    const float y = camera.Position().Y();
    QTest::mousePress(&Board->View(), Qt::LeftButton, {}, press);
    QTest::mouseMove(&Board->View(), press + d.By);
    ASSERT_TRUE(WaitFor([&] {
      return Board->Drag().LastMouseX == Board->Drag().CurMouseX && Board->Drag().LastMouseY == Board->Drag().CurMouseY;
    }));
    QTest::mouseRelease(&Board->View(), Qt::LeftButton, {}, press + d.By);
    EXPECT_FALSE(Board->Orbiting());
    if (d.Lower) {
      EXPECT_EQ(camera.Position().Y(), y);
    } else {
      EXPECT_GE(camera.Position().Y(), 15);
    }
  }
  EXPECT_GT(camera.Position().Y(), 15);
}

// A mouse button held still on the board, where it turns the view and where it holds a
// piece, costs no processor time and draws no frame: the process uses less than a
// tenth of the 2 s. The drag goes on as usual once the mouse moves.
TEST_F(BoardWindow, AButtonHeldStillOnTheBoardDrawsNothing) {
  struct TCase {
    const char* Where;
    const char* Square;  // null: the background
    bool HoldsPiece;
  };
  // Each press where the view shows it now: a drag where no piece is turns the view.
  const TCase cases[] = {
      {"a light piece", "e2", true}, {"an empty square", "e4", false}, {"the background", nullptr, false}};
  QWidget* view = &Board->View();
  for (const TCase& c : cases) {
    const QPoint at = !c.Square ? QPoint(5, 5) : c.HoldsPiece ? PiecePixel(Sq(c.Square)) : SquarePixel(Sq(c.Square));
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    ASSERT_EQ(Board->Drag().HeldPiece != nullptr, c.HoldsPiece) << c.Where;
    // The frame that shows the press (a held piece is highlighted); none after it.
    view->update();
    NextFrame();
    const int frames = View().FrameCount();
    const double cpu = ProcessCpuSeconds();
    QTest::qWait(2000);
    EXPECT_LT(ProcessCpuSeconds() - cpu, 0.2) << c.Where;
    EXPECT_EQ(View().FrameCount(), frames) << c.Where;

    const TVector camera = Board->Scene().Camera->Position().AsVector();
    QTest::mouseMove(view, at + QPoint(40, 0));
    if (c.HoldsPiece) {
      EXPECT_TRUE(WaitFor([&] { return Board->Drag().Drop != Sq(c.Square); })) << "the piece follows the mouse";
      QTest::mouseMove(view, at);
    } else {
      EXPECT_TRUE(WaitFor([&] { return !Vec4Equal(Board->Scene().Camera->Position().AsVector(), camera); })) << c.Where;
      EXPECT_TRUE(WaitFor([&] { return !Board->Orbiting(); })) << c.Where;
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    view->update();
    NextFrame();
  }
  EXPECT_EQ(FenPlacementText(Form->Game.Board()), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
}

// A press on one of the user's pieces that the board refuses, while the engine thinks
// or after the game's end, holds nothing, and the drag that follows leaves the view as
// it was. The same drag from the background turns it.
TEST_F(BoardWindow, ARefusedPressLeavesTheView) {
  struct TCase {
    const char* When;
    bool GameEnded;
    const char* Piece;  // the light piece pressed; null: the background
  };
  const TCase cases[] = {{"while the engine thinks", false, "a2"},
                         {"after the game's end", true, "a1"},
                         {"from the background while the engine thinks", false, nullptr}};
  QWidget* view = &Board->View();
  for (const TCase& c : cases) {
    if (c.GameEnded) {
      StartEngine("expect d1d8\nsay 1-0 {White mates}\n");
      SetPosition("6k1/5ppp/8/8/8/8/8/K2R4 w - - 0 1");
      Drag(Sq("d1"), Sq("d8"));
      ASSERT_TRUE(WaitFor([&] { return Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText().contains(QStringLiteral("1-0")); }));
    } else {
      StartEngine("expect e2e4\n");
      Drag(Sq("e2"), Sq("e4"));
    }
    ASSERT_EQ(Board->MoveLock(), c.GameEnded ? TMoveLock::GameOver : TMoveLock::EngineSearching) << c.When;
    const QPoint press = c.Piece ? PiecePixel(Sq(c.Piece)) : QPoint(5, 5);
    const TVector camera = Board->Scene().Camera->Position().AsVector();
    QTest::mousePress(view, Qt::LeftButton, {}, press);
    EXPECT_EQ(Board->Drag().HeldPiece, nullptr) << c.When;
    // Before the end the user learns why; after it the line keeps the board's verdict,
    // which the engine's result does not replace.
    if (c.Piece) {
      EXPECT_EQ(Form->StatusText(), c.GameEnded ? "Checkmate: light wins" : WAIT_TEXT) << c.When;
    }
    // A quarter of the view's width, in steps that each give the cadencer its turn:
    // until it rests, or until the view has turned.
    auto turned = [&] { return !Vec4Equal(Board->Scene().Camera->Position().AsVector(), camera); };
    for (int i = 1; i <= 6; ++i) {
      QTest::mouseMove(view, press + QPoint(view->width() / 4 * i / 6, 0));
      ASSERT_TRUE(WaitFor([&] { return !Board->Orbiting() || turned(); })) << c.When;
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, press + QPoint(view->width() / 4, 0));
    EXPECT_EQ(turned(), c.Piece == nullptr) << c.When;
    Board->UnloadEngine();
    ASSERT_TRUE(WaitFor([this] { return Board->QuittingEngines() == 0; }));
    SetPosition(START_POSITION_FEN);
  }
}

// ---------------------------------------------------------------------------
// The highlight of the engine's moved piece and of the piece the user holds

using TMeanColour = std::array<double, 3>;

// The pixels where two frames of the same view differ.
std::vector<QPoint> PixelsThatDiffer(const QImage& a, const QImage& b) {
  std::vector<QPoint> pixels;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) pixels.emplace_back(x, y);
  return pixels;
}

TMeanColour MeanColour(const QImage& frame, const std::vector<QPoint>& pixels) {
  TMeanColour sum{};
  for (const QPoint& p : pixels) {
    const QColor c = frame.pixelColor(p);
    sum[0] += c.red();
    sum[1] += c.green();
    sum[2] += c.blue();
  }
  for (double& channel : sum) channel /= double(std::max<std::size_t>(pixels.size(), 1));
  return sum;
}

double Distance(const TMeanColour& a, const TMeanColour& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

double Brightness(const TMeanColour& c) { return c[0] + c[1] + c[2]; }

// A highlighted piece still reads as its side's: the dark king that the engine moved
// and the light king that the user holds are each nearer, in their mean colour over
// the pixels they cover, to themselves unhighlighted than to themselves in the other
// side's look, and clearly brighter than unhighlighted; on both boards, coloured and
// with pictures, the darkest and the lightest among them.
TEST_F(BoardWindow, HighlightedPiecesStillReadAsTheirSide) {
  const std::string textures = Board->StartFolder() + "/res/textures/";
  struct TCase {
    const char* Look;
    std::string LightPicture, DarkPicture;  // none: the look's colours
  };
  const TCase cases[] = {{"artistic1", "", ""},
                         {"artistic1", textures + "boxwood.jpg", textures + "rosewood.jpg"},
                         {"classic4", "", ""},
                         {"classic4", textures + "white-marble.jpg", textures + "ebony.jpg"}};
  for (const TCase& c : cases) {
    const bool pictures = !c.LightPicture.empty();
    SCOPED_TRACE(std::string(c.Look) + (pictures ? " with pictures" : " in colours"));
    Board->LoadStartLook(Board->StartFolder() + "/conf/" + c.Look + ".bvl");
    if (pictures) {
      Board->ApplyPieceTexture(TSide::Light, c.LightPicture);
      Board->ApplyPieceTexture(TSide::Dark, c.DarkPicture);
    }
    EngineMovesItsKing();
    TBoardPiece& dark = At(Sq("d7"));
    TBoardPiece& light = At(Sq("e1"));
    const QPoint held = PiecePixel(Sq("e1"));
    QTest::mousePress(&Board->View(), Qt::LeftButton, {}, held);
    ASSERT_EQ(Board->Drag().HeldPiece, &light);
    const QImage highlighted = Frame();
    QTest::mouseRelease(&Board->View(), Qt::LeftButton, {}, held);
    // As the engine's next move leaves it.
    TBoardScene::SetEmission(dark, Board->Scene().SavedEmission);
    const QImage plain = Frame();
    // Each side in the other's look.
    if (pictures) {
      Board->ApplyPieceTexture(TSide::Light, c.DarkPicture);
      Board->ApplyPieceTexture(TSide::Dark, c.LightPicture);
    } else {
      Board->ApplyPieceColours(Board->Look().LightPieceColour, Board->Look().DarkPieceColour);
    }
    const QImage swapped = Frame();
    dark.Obj->SetVisible(false);
    const QImage withoutDark = Frame();
    light.Obj->SetVisible(false);
    const QImage withoutKings = Frame();
    const std::pair<const char*, std::vector<QPoint>> kings[] = {{"dark", PixelsThatDiffer(swapped, withoutDark)},
                                                                {"light", PixelsThatDiffer(withoutDark, withoutKings)}};
    for (const auto& [side, pixels] : kings) {
      SCOPED_TRACE(side);
      ASSERT_GT(pixels.size(), 1000u);
      const TMeanColour lit = MeanColour(highlighted, pixels), own = MeanColour(plain, pixels),
                        other = MeanColour(swapped, pixels);
      EXPECT_LT(Distance(lit, own), Distance(lit, other));
      // The screen's gamma makes equal ratios equal steps to the eye: a dark piece's
      // lift is as plain as a light one's in fewer levels.
      EXPECT_GT(Brightness(lit), 1.25 * Brightness(own));
    }
  }
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
}

// A look chosen while pieces are highlighted shows on them as if it had been chosen
// first, and a piece put down has the emission it had when it was picked: the light
// king held while the light pieces get a colour and the dark ones, with the engine's
// king, a picture. (The engine's highlighted piece is never the user's to pick: the
// user's side cannot change while an engine is loaded.)
TEST_F(BoardWindow, HighlightsFollowALookChosenMeanwhile) {
  const std::string ebony = Board->StartFolder() + "/res/textures/ebony.jpg";
  struct TCase {
    const char* What;
    const char* Held;
    std::function<void()> Choose;
    bool HighlightedWhenPutDown;
  };
  const TCase cases[] = {
      {"the user's king", "e1",
       [&] {
         Recorded.Colours = {0xC05030};
         Child<QAction>(Board, "ToolButton6")->trigger();
         Recorded.Chosen = ebony;
         Child<QAction>(Board, "ToolButton2")->trigger();
       },
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The frames with the piece held and put down again, the look chosen before the
    // engine's move or while the piece is held.
    auto play = [&](bool chooseFirst) {
      Board->LoadStartLook(Board->StartFolder() + "/conf/classic1.bvl");
      if (chooseFirst) c.Choose();
      EngineMovesItsKing();
      TBoardPiece& piece = At(Sq(c.Held));
      const TColorValue before = TBoardScene::Emission(piece);
      const QPoint at = PiecePixel(Sq(c.Held));
      QTest::mousePress(&Board->View(), Qt::LeftButton, {}, at);
      EXPECT_EQ(Board->Drag().HeldPiece, &piece);
      if (!chooseFirst) c.Choose();
      const QImage held = Frame();
      QTest::mouseRelease(&Board->View(), Qt::LeftButton, {}, at);
      EXPECT_EQ(TBoardScene::Emission(piece), before);
      return std::make_pair(held, Frame());
    };
    const auto meanwhile = play(false), first = play(true);
    EXPECT_TRUE(meanwhile.first == first.first);
    EXPECT_TRUE(meanwhile.second == first.second);
    EXPECT_EQ(meanwhile.first == meanwhile.second, c.HighlightedWhenPutDown);
  }
  // The engine's king leaves no highlight to the others: shown anew, no piece glows.
  Board->RefreshPieces();
  for (const std::unique_ptr<TBoardPiece>& piece : Board->Scene().PieceSlots)
    if (piece) {
      EXPECT_NE(TBoardScene::Emission(*piece), TBoardScene::HIGHLIGHT_EMISSION) << piece->Letter;
    }
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
}

// A game against a real engine through the windows: the test plays legal moves with
// the mouse, the engine answers, and afterwards the board, the bitboards and the
// engine agree.
TEST_F(BoardWindow, RealGameAgainstFairymax) {
  const fs::path launcher = fs::path(ENGINE_FOLDER) / "fairymax";
  if (!fs::exists(launcher)) GTEST_SKIP() << "fairymax is not installed";
  Board->LoadEngine(launcher.string(), std::string());
  ASSERT_TRUE(WaitFor([this] { return Board->Engine() && Board->Engine()->HasStarted(); }));
  // What it said of its opening.
  const qsizetype opening = Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText().size();
  Board->SendToEngine("sd 2");
  // On the board the program starts with, in a smaller window seen from twice as far:
  // the same board in a quarter of the pixels, so each slide's frames come sooner.
  ASSERT_TRUE(Board->LoadArtisticBoard());
  Form->resize(600, 500);
  Board->Scene().Camera->ScaleDistanceToTarget(2);
  NextFrame();
  std::mt19937 random(7);
  int played = 0;
  bool over = false;
  for (; played < 20 && !over; ++played) {
    // The move whose worst answer leaves the most material, any of them drawn with a
    // fixed seed: a player that sees one move ahead keeps the game going.
    std::vector<TBoardMove> choice;
    int best = -100000;
    for (const TBoardMove& move : LegalMoves(Form->Game.Board(), Form->Game.Rights(), TSide::Light)) {
      TBitBoards board = Form->Game.Board();
      TGameRights rights = Form->Game.Rights();
      ASSERT_TRUE(PlayUserMove(board, rights, move, TSide::Light).Legal);
      int worst = Material(board);
      for (const TBoardMove& reply : LegalMoves(board, rights, TSide::Dark)) {
        TBitBoards next = board;
        TGameRights nextRights = rights;
        ASSERT_TRUE(PlayUserMove(next, nextRights, reply, TSide::Dark).Legal);
        worst = std::min(worst, IsMate(next, nextRights, TSide::Light) ? -10000 : Material(next));
      }
      if (worst > best) choice.clear();
      if (worst >= best) {
        best = worst;
        choice.push_back(move);
      }
    }
    ASSERT_FALSE(choice.empty()) << "no move left after " << played << ": " << FenPlacementText(Form->Game.Board());
    // A user picks a piece they see: one that nearer pieces hide is left where it is,
    // and when no best move's piece is in sight, any legal move's that is will do.
    std::vector<TBoardMove> seen;
    for (const TBoardMove& move : choice)
      if (ShownPiecePixel(move.From)) seen.push_back(move);
    if (seen.empty())
      for (const TBoardMove& move : LegalMoves(Form->Game.Board(), Form->Game.Rights(), TSide::Light))
        if (ShownPiecePixel(move.From)) seen.push_back(move);
    ASSERT_FALSE(seen.empty()) << "no piece to move in sight after " << played;
    const TBoardMove chosen = seen[random() % seen.size()];
    // The position the engine gets (it may answer before the drag is over).
    TBitBoards afterUser = Form->Game.Board();
    TGameRights rightsAfterUser = Form->Game.Rights();
    ASSERT_TRUE(PlayUserMove(afterUser, rightsAfterUser, chosen, TSide::Light).Legal);
    const TBitBoards before = Form->Game.Board();
    Drag(chosen.From, chosen.To);
    ASSERT_NE(Form->Game.Board(), before) << "move " << played;
    // Once, New Match while the engine thinks on its answer, which must never land.
    if (played == 3) {
      QTest::mouseClick(Child<QToolBar>(Board, "ToolBar1")->widgetForAction(Child<QAction>(Board, "ToolButton12")), Qt::LeftButton);
      EXPECT_EQ(Form->Game.ClipboardFen(), START_POSITION_FEN);
      continue;
    }
    // The engine was told "random", so the games differ, and now and then one side
    // mates: the player sees one move ahead only. The game ends there.
    if (IsMate(Form->Game.Board(), Form->Game.Rights(), TSide::Dark)) {
      const bool check = InCheck(Form->Game.Board(), TSide::Dark);
      EXPECT_EQ(Recorded.Messages, std::vector<std::string>{check ? USER_MATES_TEXT : STALEMATE_TEXT});
      over = true;
      break;
    }
    // The engine answers, or ends the game in its own words (a draw by repetition, say).
    auto result = [this] {
      const std::string status = Form->StatusText();
      return status.starts_with("1-0") || status.starts_with("0-1") || status.starts_with("1/2-1/2");
    };
    ASSERT_TRUE(WaitFor([&] { return (!EngineBusy() && Idle()) || result(); }))
        << Form->StatusText() << "\nsent:\n" << Child<QPlainTextEdit>(Board, "Memoout")->toPlainText().toStdString() << "\nreceived:\n"
        << Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText().toStdString();
    if (!Form->Game.EngineResult().empty()) {
      over = true;
      break;
    }
    over = IsMate(Form->Game.Board(), Form->Game.Rights(), TSide::Light);
    for (const std::string& message : Recorded.Messages)
      ASSERT_TRUE(over && (message == USER_MATED_TEXT || message == ENGINE_MATES_TEXT || message == STALEMATE_TEXT))
          << message;
    // The engine's answer is one of the legal moves in the position we gave it.
    bool legal = false;
    for (const TBoardMove& move : LegalMoves(afterUser, rightsAfterUser, TSide::Dark)) {
      TBitBoards board = afterUser;
      TGameRights rights = rightsAfterUser;
      legal = PlayUserMove(board, rights, move, TSide::Dark).Legal && board == Form->Game.Board();
      if (legal) break;
    }
    EXPECT_TRUE(legal) << "the engine's answer to move " << played << ": " << FenPlacementText(Form->Game.Board());
    ExpectBoardIsThePosition();
  }
  EXPECT_TRUE(played >= 20 || over) << played;
  // The engine took every move without a word of protest.
  const std::string log = Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText().mid(opening).toStdString();
  EXPECT_EQ(log.find("Illegal"), std::string::npos) << log;
  EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

}  // namespace

namespace {

// A UCI engine, found at its first load, plays as a Winboard engine does: the user's
// move goes with the game's moves and the pace, its best move slides, its thinking is
// shown, and the move it expects of the user is its hint.
TEST_F(BoardWindow, AUciEnginePlaysFromTheBoard) {
  Form->UserSettings.EngineProtocols.erase(FAKE_ENGINE_PATH);
  // Its protocol is found after the wait for a Winboard engine's features.
  LoadEngine("say Stand-in UCI 1.0\nexpect uci\nsay id name Stand-in UCI\nsay uciok\nexpect isready\n"
              "say readyok\nexpect go movetime 5000\nsay info depth 2 score cp 15 nodes 40 pv e7e5 g1f3\n"
              "await " + (EngineFolder() / "answer").string() + "\nsay bestmove e7e5 ponder g1f3\n"
              "expect go movetime 5000\nsay bestmove b8c6\n",
             2s);
  ASSERT_TRUE(WaitFor([this] { return Board->Engine() && Board->Engine()->HasStarted(); }));
  EXPECT_EQ(Board->Engine()->Protocol(), TEngineProtocol::Uci);
  EXPECT_EQ(Form->UserSettings.EngineProtocols.at(FAKE_ENGINE_PATH), TEngineProtocol::Uci);
  Drag(Sq("e2"), Sq("e4"));
  ASSERT_TRUE(WaitFor([this] { return Received().ends_with("position startpos moves e2e4\ngo movetime 5000\n"); }))
      << Received();
  ASSERT_TRUE(WaitFor([this] { return Child<QLabel>(Board, "ThinkingLine")->text() == QStringLiteral("Depth\u00a02  -0.15  40\u00a0nodes\n1... e5 2. Nf3"); }))
      << Child<QLabel>(Board, "ThinkingLine")->text().toStdString();
  WriteBytes(EngineFolder() / "answer", "");
  WaitIdle();
  EXPECT_EQ(At(Sq("e5")).Letter, 'p');
  Form->HintItem->trigger();
  ASSERT_TRUE(WaitFor([this] { return Board->Hint().has_value(); }));
  EXPECT_EQ(Form->StatusText(), "Hint: Nf3");
  Drag(Sq("g1"), Sq("f3"));
  WaitIdle();
  EXPECT_NE(Received().find("position startpos moves e2e4 e7e5 g1f3\n"), std::string::npos) << Received();
  EXPECT_EQ(At(Sq("c6")).Letter, 'n');
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
  ExpectBoardIsThePosition();
}

}  // namespace
