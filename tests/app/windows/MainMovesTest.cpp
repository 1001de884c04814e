// The game as a record on the board window: the move list, review of past positions,
// take-back, games saved and read as PGN, promotion by choice and the menus' keys.

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSplitter>
#include <QTableWidget>
#include <QTabWidget>

#include "BoardTestSupport.h"
#include "app/game/Pgn.h"

namespace fs = std::filesystem;

namespace {

class MoveRecord : public BoardWindow {
protected:
  QTableWidget* List() { return Child<QTableWidget>(Board, "MoveList"); }
  // The list as a player reads it: "1. e4 e5 2. Nf3 1-0".
  std::string Listed() {
    std::string text;
    for (int row = 0; row < List()->rowCount(); ++row)
      for (int column = 0; column < List()->columnCount(); ++column)
        if (const QTableWidgetItem* item = List()->item(row, column); item && !item->text().isEmpty())
          text += (text.empty() ? "" : " ") + item->text().toStdString();
    return text;
  }
  // The text of the cell marked as the last move; empty when none is.
  std::string Marked() {
    std::string marked;
    for (int row = 0; row < List()->rowCount(); ++row)
      for (int column = 1; column < List()->columnCount(); ++column)
        if (const QTableWidgetItem* item = List()->item(row, column); item && item->font().bold())
          marked += item->text().toStdString();
    return marked;
  }
  void ClickCell(int row, int column) {
    const QRect cell = List()->visualItemRect(List()->item(row, column));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
  }
  void Key(int key) { QTest::keyClick(List(), static_cast<Qt::Key>(key)); }
  std::string Memo() { return Child<QPlainTextEdit>(Board, "Memoinput1")->toPlainText().toStdString(); }
  void TakeBack() {
    ASSERT_TRUE(Form->TakeBackItem->isEnabled());
    Form->TakeBackItem->trigger();
  }
};

// The list follows the game in SAN with move numbers, the last move marked. A move
// clicked, or the keys, show a past position without telling the engine; an engine
// move that lands meanwhile is shown on the return.
TEST_F(MoveRecord, TheListFollowsTheGameAndReviewLeavesTheEngineAlone) {
  const fs::path answer = EngineFolder() / "answer";
  StartEngine("expect e2e4\nsay move e7e5\nexpect g1f3\nawait " + answer.string() + "\nsay move b8c6\n");
  EXPECT_EQ(Listed(), "");
  EXPECT_FALSE(Form->TakeBackItem->isEnabled());
  Drag(Sq("e2"), Sq("e4"));
  WaitIdle();
  EXPECT_EQ(Listed(), "1. e4 e5");
  EXPECT_EQ(Marked(), "e5");
  Drag(Sq("g1"), Sq("f3"));
  ASSERT_TRUE(WaitFor([this] { return Received().ends_with("g1f3\n"); }));
  EXPECT_EQ(Listed(), "1. e4 e5 2. Nf3");
  const std::size_t sent = Received().size();
  ClickCell(0, 1);
  EXPECT_EQ(Board->ReviewedPly(), std::optional<std::size_t>(1));
  EXPECT_EQ(Board->MoveLock(), TMoveLock::Reviewing);
  EXPECT_EQ(Form->StatusText(), "After 1. e4 (move 1 of 3): End returns to the game");
  EXPECT_EQ(At(Sq("e4")).Letter, 'P');
  EXPECT_EQ(At(Sq("e7")).Letter, 'p');
  EXPECT_EQ(At(Sq("g1")).Letter, 'N');
  // No piece comes along.
  QTest::mousePress(&Board->View(), Qt::LeftButton, {}, PiecePixel(Sq("d2")));
  EXPECT_EQ(Board->Drag().HeldPiece, nullptr);
  QTest::mouseRelease(&Board->View(), Qt::LeftButton, {}, PiecePixel(Sq("d2")));
  // The engine's answer lands meanwhile: listed, not shown.
  WriteBytes(answer, "");
  ASSERT_TRUE(WaitFor([this] { return Form->Game.Moves().size() == 4; }));
  EXPECT_EQ(Listed(), "1. e4 e5 2. Nf3 Nc6");
  EXPECT_EQ(At(Sq("b8")).Letter, 'n');
  EXPECT_EQ(Form->StatusText(), "After 1. e4 (move 1 of 4): End returns to the game");
  Key(Qt::Key_Home);
  EXPECT_EQ(Form->StatusText(), "The start position (move 0 of 4): End returns to the game");
  EXPECT_EQ(At(Sq("e2")).Letter, 'P');
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);
  EXPECT_EQ(Form->StatusText(), "After 1... e5 (move 2 of 4): End returns to the game");
  Key(Qt::Key_Left);
  EXPECT_EQ(Board->ReviewedPly(), std::optional<std::size_t>(1));
  Key(Qt::Key_End);
  EXPECT_EQ(Board->ReviewedPly(), std::nullopt);
  EXPECT_EQ(At(Sq("c6")).Letter, 'n');
  EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
  EXPECT_EQ(Received().size(), sent);
  ExpectBoardIsThePosition();
  // Clicking the last move returns to the game too.
  ClickCell(0, 2);
  ClickCell(1, 2);
  EXPECT_EQ(Board->ReviewedPly(), std::nullopt);
}

// Take Back returns to the user's previous turn: the engine's answer and the user's move;
// while the engine searches, the user's move alone, and the move of that search is
// dropped when it comes. The engine is given the game as it stands and plays on in step.
TEST_F(MoveRecord, TakeBackAfterTheAnswerAndWhileTheEngineSearches) {
  const fs::path answer = EngineFolder() / "answer";
  StartEngine("expect e2e4\nsay move e7e5\nexpect d2d4\nexpect go\nawait " + answer.string() +
              "\nsay move d7d5\nexpect c2c4\nexpect go\nsay move c7c5\n");
  Drag(Sq("e2"), Sq("e4"));
  WaitIdle();
  TakeBack();
  EXPECT_EQ(Form->Game.ClipboardFen(), START_POSITION_FEN);
  EXPECT_EQ(Listed(), "");
  EXPECT_FALSE(Form->TakeBackItem->isEnabled());
  ASSERT_TRUE(WaitFor([this] { return Received().ends_with("e2e4\nnew\nforce\nsetboard " + std::string(START_POSITION_FEN) + "\nst 5\n"); }))
      << Received();
  ExpectBoardIsThePosition();
  Drag(Sq("d2"), Sq("d4"));
  ASSERT_TRUE(WaitFor([this] { return Received().ends_with("d2d4\ngo\n"); }));
  EXPECT_EQ(Board->MoveLock(), TMoveLock::EngineSearching);
  TakeBack();
  EXPECT_EQ(Form->Game.ClipboardFen(), START_POSITION_FEN);
  EXPECT_EQ(Board->MoveLock(), TMoveLock::Free);
  EXPECT_EQ(Form->StatusText(), YOUR_MOVE_TEXT);
  WriteBytes(answer, "");
  ASSERT_TRUE(WaitFor([this] { return Memo().find("[dropped, of the game left: move d7d5]") != std::string::npos; }));
  Drag(Sq("c2"), Sq("c4"));
  WaitIdle();
  EXPECT_EQ(FenPlacementText(Form->Game.Board()), "rnbqkbnr/pp1ppppp/8/2p5/2P5/8/PP1PPPPP/RNBQKBNR");
  EXPECT_EQ(Listed(), "1. c4 c5");
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
  ExpectBoardIsThePosition();
}

// The pieces go back to their squares: a pawn taken en passant, a castle's rook, a
// promoted pawn; and so do the rights (the FEN is the one before).
TEST_F(MoveRecord, TakeBackPutsEveryPieceAndRightBack) {
  const char* fen = "4k2r/P7/8/8/3p4/8/2P5/4K3 w k - 0 30";
  StartEngine("expect c2c4\nexpect go\nsay move d4c3\nexpect c2c3\nexpect go\nsay move e8g8\n"
              "expect a7a8q\nexpect go\nsay move e8e7\n");
  SetPosition(fen);
  Board->GivePositionToEngine();
  struct TStep {
    const char* From;
    const char* To;
    const char* After;  // the placement after the engine's answer
  };
  const TStep steps[] = {
      {"c2", "c4", "4k2r/P7/8/8/8/2p5/8/4K3"},
      {"c2", "c3", "5rk1/P7/8/8/3p4/2P5/8/4K3"},
      {"a7", "a8", "Q6r/4k3/8/8/3p4/8/2P5/4K3"},
  };
  for (const TStep& step : steps) {
    Drag(Sq(step.From), Sq(step.To));
    WaitIdle();
    EXPECT_EQ(FenPlacementText(Form->Game.Board()), step.After);
    ExpectBoardIsThePosition();
    TakeBack();
    EXPECT_EQ(Form->Game.ClipboardFen(), fen) << step.To;
    ExpectBoardIsThePosition();
    NextFrame();
  }
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
}

// Without an engine one move goes back; after a game's end the game is taken back into
// play, and the engine gets it.
TEST_F(MoveRecord, TakeBackWithoutAnEngineAndAfterTheGamesEnd) {
  Drag(Sq("e2"), Sq("e4"));
  EXPECT_EQ(Listed(), "1. e4");
  TakeBack();
  EXPECT_EQ(Form->Game.ClipboardFen(), START_POSITION_FEN);
  EXPECT_FALSE(Form->TakeBackItem->isEnabled());
  StartEngine("expect a1a8\nexpect setboard 7k/6pp/8/8/8/8/8/R5K1 w - - 0 1\nexpect b1b2\n");
  SetPosition("7k/6pp/8/8/8/8/8/R5K1 w - - 0 1");
  Drag(Sq("a1"), Sq("a8"));
  EXPECT_EQ(Board->MoveLock(), TMoveLock::GameOver);
  EXPECT_EQ(Listed(), "1. Ra8# 1-0");
  TakeBack();
  EXPECT_EQ(Board->MoveLock(), TMoveLock::Free);
  EXPECT_EQ(Listed(), "");
  ASSERT_TRUE(WaitFor([this] { return Received().ends_with("setboard 7k/6pp/8/8/8/8/8/R5K1 w - - 0 1\nst 5\n"); }))
      << Received();
}

// The keys of the menus work with the 3D board focused; a text field keeps its own.
// View > Moves hides the list, the view then takes the whole page, and the choice is
// kept for the next start.
TEST_F(MoveRecord, TheMenusKeysAndTheMovesPanel) {
  EXPECT_EQ(Form->TakeBackItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
  EXPECT_EQ(Form->NewGameItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
  EXPECT_EQ(Form->CopyGameItem->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  EXPECT_EQ(Form->ExitItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  Drag(Sq("e2"), Sq("e4"));
  // The keys go to the window the user works in.
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  Board->View().setFocus();
  QTest::keyClick(&Board->View(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Form->Game.ClipboardFen(), START_POSITION_FEN);
  Drag(Sq("d2"), Sq("d4"));
  // In the engine page's command field Ctrl+Z undoes the typing.
  Child<QTabWidget>(Board, "PageControl1")->setCurrentIndex(1);
  auto* command = Child<QComboBox>(Board, "edit1");
  command->setEnabled(true);
  command->lineEdit()->setFocus();
  QTest::keyClicks(command->lineEdit(), "post");
  QTest::keyClick(command->lineEdit(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Form->Game.Moves().size(), 1u);
  EXPECT_NE(command->currentText(), QStringLiteral("post"));
  Child<QTabWidget>(Board, "PageControl1")->setCurrentIndex(0);
  // The panel: shown from the start, hidden by Ctrl+M, the view then as wide as the page.
  QWidget* page = Child<QWidget>(Board, "TabSheet1");
  EXPECT_TRUE(Board->MovesShown());
  EXPECT_LT(Board->View().width(), page->width());
  Board->View().setFocus();
  QTest::keyClick(&Board->View(), Qt::Key_M, Qt::ControlModifier);
  EXPECT_FALSE(Board->MovesShown());
  EXPECT_FALSE(Form->MovesItem->isChecked());
  ASSERT_TRUE(WaitFor([&] { return Board->View().width() == page->width(); }));
  TUserSettings kept;
  EXPECT_EQ(ReadUserSettings(UserSettingsPath(), kept), "");
  EXPECT_FALSE(kept.MovesShown);
  // The next start keeps it.
  Form.reset();
  Form = std::make_unique<TForm1>();
  ASSERT_TRUE(WaitFor([this] { return Form->FormOpengl != nullptr; }));
  Board = Form->FormOpengl;
  EXPECT_FALSE(Board->MovesShown());
  Form->MovesItem->trigger();
  EXPECT_TRUE(Board->MovesShown());
}

// A game saved as PGN, loaded from a file and pasted from the clipboard: the board and
// the list show it, the engine gets it; one that cannot be played is refused and the
// game on the board is kept.
TEST_F(MoveRecord, GamesAreSavedAndReadAsPgn) {
  StartEngine("expect e2e4\nsay move e7e5\nexpect setboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\n");
  Drag(Sq("e2"), Sq("e4"));
  WaitIdle();
  const fs::path folder = TestFolder("pgn");
  Recorded.Chosen = (folder / "game").string();
  Form->SaveGameAsItem->trigger();
  const std::string saved = ReadBytes(folder / "game.pgn");
  EXPECT_NE(saved.find("[Event \"Brovanel game\"]\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[Black \"fake_engine\"]\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\n1. e4 e5 *\n"), std::string::npos) << saved;
  Form->CopyGameItem->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), saved);
  // A game as other programs write it.
  WriteBytes(folder / "other.pgn", "\xEF\xBB\xBF[Event \"Club\"]\r\n[White \"A\"]\r\n\r\n1. e4 {best} e5 2. Nf3 $1 (2. f4 exf4) Nc6 *\r\n");
  Recorded.Chosen = (folder / "other.pgn").string();
  Form->LoadGameItem->trigger();
  EXPECT_EQ(Listed(), "1. e4 e5 2. Nf3 Nc6");
  EXPECT_EQ(FenPlacementText(Form->Game.Board()), "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R");
  ExpectBoardIsThePosition();
  ASSERT_TRUE(WaitFor([this] { return Received().ends_with("setboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\nst 5\n"); }))
      << Received();
  // Refused: the game stays.
  WriteBytes(folder / "bad.pgn", "1. e4 e5 2. Ke3 *\n");
  Recorded.Chosen = (folder / "bad.pgn").string();
  Recorded.Messages.clear();
  Form->LoadGameItem->trigger();
  EXPECT_EQ(Recorded.Messages, std::vector<std::string>{"The file " + Recorded.Chosen +
                                                        " holds no game that can be played: Move 2 for light, Ke3, is "
                                                        "not legal in this game"});
  EXPECT_EQ(Listed(), "1. e4 e5 2. Nf3 Nc6");
  // Pasted, from a set-up position with dark to move.
  QGuiApplication::clipboard()->setText(
      QStringLiteral("[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 12\"]\n\n12... Kd7 13. e4 *\n"));
  Form->PasteGameItem->trigger();
  EXPECT_EQ(Listed(), "12. ... Kd7 13. e4");
  EXPECT_TRUE(Form->Game.IsSetUp());
  ExpectBoardIsThePosition();
  fs::remove_all(folder);
}

// With Always Promote to Queen unchecked, a pawn reaching the last rank asks what it
// becomes, and the engine is told; cancelled, the move is not made.
TEST_F(MoveRecord, APromotionAsksWhichPieceWhenNotAlwaysAQueen) {
  EXPECT_TRUE(Form->PromoteToQueenItem->isChecked());
  Form->PromoteToQueenItem->trigger();
  EXPECT_FALSE(Form->UserSettings.AlwaysPromoteToQueen);
  StartEngine("expect a7a8n\nexpect go\nsay move e8e7\n");
  SetPosition("4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
  Board->GivePositionToEngine();
  ASSERT_TRUE(WaitFor([this] { return Received().ends_with("setboard 4k3/P7/8/8/8/8/8/4K3 w - - 0 1\nst 5\n"); }));
  // Cancelled: the pawn stays, nothing is sent.
  const std::size_t sent = Received().size();
  Drag(Sq("a7"), Sq("a8"));
  EXPECT_EQ(At(Sq("a7")).Letter, 'P');
  EXPECT_EQ(Received().size(), sent);
  Recorded.Promotions = {'n'};
  Drag(Sq("a7"), Sq("a8"));
  WaitIdle();
  EXPECT_EQ(At(Sq("a8")).Letter, 'N');
  EXPECT_EQ(Listed(), "1. a8=N Ke7");
  EXPECT_NE(Received().find("a7a8n\n"), std::string::npos) << Received();
  ExpectBoardIsThePosition();
  Form->PromoteToQueenItem->trigger();
  EXPECT_TRUE(Form->UserSettings.AlwaysPromoteToQueen);
}

}  // namespace
