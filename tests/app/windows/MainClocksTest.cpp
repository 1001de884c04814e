// The engine's pace, the game's clocks, the engine's thinking and its hints, on the
// board window.

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>

#include "BoardTestSupport.h"

namespace fs = std::filesystem;

namespace {

class EnginePace : public BoardWindow {
protected:
  std::string LabelText(const char* name) { return Child<QLabel>(Board, name)->text().toStdString(); }
  // The clocks follow the test's time.
  void OwnTime() {
    Board->Clocks().SetSource([this] { return Now; });
  }
  std::chrono::steady_clock::time_point Now{};
};

// With clocks the user's clock runs while the user may move and the engine's while it
// searches, each gets its increment after its move, and the engine is told both before
// it searches. A flag that falls ends the game, said as any end and told to the engine;
// a take-back puts the clocks back, and New Match starts them afresh.
TEST_F(EnginePace, TheClocksRunAsTheGameGoesAndAFlagEndsIt) {
  OwnTime();
  Board->SetEnginePace({TEnginePace::TKind::Clocks, 5, 1, 2});
  EXPECT_TRUE(Child<QWidget>(Board, "ClocksRow")->isVisible());
  const fs::path answer = EngineFolder() / "answer";
  StartEngine("expect e2e4\nawait " + answer.string() + "\nsay move e7e5\nexpect result 0-1 {Light loses on time}\n");
  ASSERT_TRUE(WaitFor([this] { return Received().find("level 0 1 2\n") != std::string::npos; })) << Received();
  EXPECT_EQ(Board->Clocks().Running(), TSide::Light);
  Now += 5s;
  Board->TickClocks();
  EXPECT_EQ(LabelText("LightClock"), "\u25B6 Light 0:55");
  EXPECT_EQ(LabelText("DarkClock"), "Dark 1:00");
  Drag(Sq("e2"), Sq("e4"));
  ASSERT_TRUE(WaitFor([this] { return Received().ends_with("time 6000\notim 5700\ne2e4\n"); })) << Received();
  EXPECT_EQ(Board->Clocks().Running(), TSide::Dark);
  Now += 3s;
  Board->TickClocks();
  EXPECT_EQ(LabelText("DarkClock"), "\u25B6 Dark 0:57");
  WriteBytes(answer, "");
  WaitIdle();
  EXPECT_EQ(Board->Clocks().Left(TSide::Dark), 59s);
  EXPECT_EQ(Board->Clocks().Running(), TSide::Light);
  // Light's flag: 60 s, less 5 s, and 2 s for its move.
  EXPECT_EQ(Board->Clocks().Left(TSide::Light), 57s);
  Now += 56s;
  Board->TickClocks();
  EXPECT_FALSE(Form->Game.IsOver());
  Now += 1s;
  Board->TickClocks();
  EXPECT_EQ(Form->Game.TimeLoss(), TSide::Light);
  EXPECT_EQ(Form->StatusText(), "Light loses on time");
  EXPECT_EQ(Recorded.Messages, std::vector<std::string>{"Light loses on time"});
  EXPECT_EQ(Board->Clocks().Running(), std::nullopt);
  ASSERT_TRUE(WaitFor([this] { return Received().ends_with("result 0-1 {Light loses on time}\n"); })) << Received();
  // Taken back into the game, the clocks as they were at its start.
  Form->TakeBackItem->trigger();
  EXPECT_FALSE(Form->Game.IsOver());
  EXPECT_EQ(Board->Clocks().Left(TSide::Light), 60s);
  EXPECT_EQ(Board->Clocks().Left(TSide::Dark), 60s);
  EXPECT_EQ(Board->Clocks().Running(), TSide::Light);
  Now += 30s;
  Child<QAction>(Board, "ToolButton12")->trigger();
  EXPECT_EQ(Board->Clocks().Left(TSide::Light), 60s);
}

// While the engine searches its thinking is shown beside the list, the score from
// light's side and the variation in SAN; in the status bar, in the engine's words, while
// the list is hidden; and it goes when the move lands. A hint lights its squares and is
// named until the next move; an engine that gives none is said to.
TEST_F(EnginePace, TheEnginesThinkingAndItsHints) {
  const fs::path answer = EngineFolder() / "answer";
  StartEngine("expect e2e4\nsay 5 35 120 4000 e7e5 g1f3 b8c6 zz99 a1a1\nawait " + answer.string() +
              "\nsay move e7e5\nexpect hint\nsay Hint: g1f3\nexpect g1f3\nsay move b8c6\nexpect hint\n");
  Drag(Sq("e2"), Sq("e4"));
  const std::string thinking = "Depth\u00a05  -0.35  1.2\u00a0s  4000\u00a0nodes\n1... e5 2. Nf3 Nc6";
  ASSERT_TRUE(WaitFor([&] { return LabelText("ThinkingLine") == thinking; })) << LabelText("ThinkingLine");
  Board->SetMovesShown(false);
  EXPECT_EQ(LabelText("ThinkingLine"), "Depth 5  -0.35  1.2 s  4000 nodes  e7e5 g1f3 b8c6 zz99 a1a1");
  EXPECT_EQ(Child<QLabel>(Board, "ThinkingLine")->parentWidget(), Child<QStatusBar>(Board, "StatusBar1"));
  Board->SetMovesShown(true);
  WriteBytes(answer, "");
  WaitIdle();
  EXPECT_EQ(LabelText("ThinkingLine"), "");
  ASSERT_TRUE(Form->HintItem->isEnabled());
  Form->HintItem->trigger();
  ASSERT_TRUE(WaitFor([this] { return Board->Hint().has_value(); }));
  EXPECT_EQ(Form->StatusText(), "Hint: Nf3");
  EXPECT_TRUE(Board->Scene().HintFromMarker->Visible());
  EXPECT_TRUE(Board->Scene().HintToMarker->Visible());
  Drag(Sq("g1"), Sq("f3"));
  EXPECT_FALSE(Board->Hint().has_value());
  EXPECT_FALSE(Board->Scene().HintToMarker->Visible());
  WaitIdle();
  // This time it says nothing.
  Form->HintItem->trigger();
  ASSERT_TRUE(WaitFor([this] { return Form->StatusText() == NO_HINT_TEXT; }));
  EXPECT_FALSE(Board->Hint().has_value());
  ExpectBoardIsThePosition();
}

// Game > Engine Pace... keeps the choice for the next start and tells a loaded engine at
// once; a settings file that holds nonsense gives the defaults and a note on the status
// line, never a box.
TEST_F(EnginePace, ThePaceIsChosenKeptAndToldAndBadSettingsGiveANote) {
  StartEngine("expect sd 6\n");
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || dialog->objectName() != QStringLiteral("EnginePaceDialog")) return;
    dialog->findChild<QRadioButton*>(QStringLiteral("ClocksButton"))->setChecked(true);
    dialog->findChild<QSpinBox*>(QStringLiteral("MinutesBox"))->setValue(3);
    dialog->findChild<QSpinBox*>(QStringLiteral("IncrementBox"))->setValue(2);
    dialog->findChild<QCheckBox*>(QStringLiteral("DepthLimitBox"))->setChecked(true);
    dialog->findChild<QSpinBox*>(QStringLiteral("DepthBox"))->setValue(6);
    dialog->accept();
  });
  answer.start(10);
  Form->EnginePaceItem->trigger();
  answer.stop();
  const TEnginePace chosen{TEnginePace::TKind::Clocks, 5, 3, 2, 0, 6};
  EXPECT_EQ(Form->UserSettings.Pace, chosen);
  ASSERT_TRUE(WaitFor([this] { return Received().ends_with("level 0 3 2\nsd 6\n"); })) << Received();
  TUserSettings kept;
  EXPECT_EQ(ReadUserSettings(UserSettingsPath(), kept), "");
  EXPECT_EQ(kept.Pace, chosen);
  // Nonsense in the file at the next start.
  Form.reset();
  WriteBytes(UserSettingsPath(), "[pace]\nkind=clocks\nminutes=-4\n");
  Form = std::make_unique<TForm1>();
  ASSERT_TRUE(WaitFor([this] { return Form->FormOpengl != nullptr; }));
  EXPECT_EQ(Form->StatusText(), "The settings file " + UserSettingsPath() +
                                    " holds values that make no sense (pace/minutes): the defaults are used for them");
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
  EXPECT_EQ(Form->UserSettings.Pace.ClockMinutes, TEnginePace().ClockMinutes);
  fs::remove(UserSettingsPath());
}

}  // namespace
