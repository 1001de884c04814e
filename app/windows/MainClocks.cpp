// The board window's clocks, the engine's thinking line, its hints and its pace.

#include "app/windows/Main.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "FormSupport.h"
#include "app/game/Notation.h"
#include "EnginePaceDialog.h"

namespace {

// "Light" or "Dark", to start a sentence.
std::string SideTitle(TSide side) { return side == TSide::Light ? "Light" : "Dark"; }

// A score from light's side: "+0.35", "-1.20", "0.00"; "#3" when light mates in three,
// "#-3" when dark does.
std::string LightScoreText(const TThinking& thinking, TSide searching) {
  const int sign = searching == TSide::Light ? 1 : -1;
  if (thinking.MateIn) return "#" + std::to_string(*thinking.MateIn * sign);
  if (!thinking.Centipawns) return std::string();
  const int centipawns = *thinking.Centipawns * sign;
  char text[32];
  std::snprintf(text, sizeof text, "%s%d.%02d", centipawns > 0 ? "+" : centipawns < 0 ? "-" : "", std::abs(centipawns) / 100,
                std::abs(centipawns) % 100);
  return text;
}

// The variation from the position given, in SAN with move numbers ("12... Nf6 13.
// Bd3"), cut at the first word that is no legal move there.
std::string VariationInSan(const std::vector<std::string>& words, TBitBoards board, TGameRights rights) {
  std::string text;
  bool first = true;
  for (const std::string& word : words) {
    TBoardMove move;
    if (!MoveOfSan(board, rights, word, move).empty()) break;
    const std::string san = SanOfMove(board, rights, move);
    if (san.empty()) break;
    if (!text.empty()) text += ' ';
    if (rights.SideToMove == TSide::Light)
      text += std::to_string(rights.FullMoveNumber) + ". ";
    else if (first)
      text += std::to_string(rights.FullMoveNumber) + "... ";
    text += san;
    first = false;
    if (ApplyGameMove(board, rights, move, rights.SideToMove) != TMoveResult::Applied) break;
  }
  return text;
}

// A count of nodes in at most five digits: 4000, 1179k, 2351M.
std::string NodesText(long long nodes) {
  constexpr long long KILO = 1000, MEGA = 1000 * KILO, SHOWN_WHOLE = 100000;
  if (nodes < SHOWN_WHOLE) return std::to_string(nodes);
  if (nodes < SHOWN_WHOLE * KILO) return std::to_string((nodes + KILO / 2) / KILO) + "k";
  return std::to_string((nodes + MEGA / 2) / MEGA) + "M";
}

}  // namespace

void TFormOpengl::BuildClocks() {
  ClocksRow = new QWidget;
  ClocksRow->setObjectName(QStringLiteral("ClocksRow"));
  auto* row = new QHBoxLayout(ClocksRow);
  row->setContentsMargins(2, 2, 2, 2);
  LightClockLabel = new QLabel(ClocksRow);
  LightClockLabel->setObjectName(QStringLiteral("LightClock"));
  DarkClockLabel = new QLabel(ClocksRow);
  DarkClockLabel->setObjectName(QStringLiteral("DarkClock"));
  for (QLabel* label : {LightClockLabel, DarkClockLabel}) {
    QFont big = label->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    label->setFont(big);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label, 1);
  }
  ThinkingLabel = new QLabel;
  ThinkingLabel->setObjectName(QStringLiteral("ThinkingLine"));
  // It shows what the engine says.
  ThinkingLabel->setTextFormat(Qt::PlainText);
  ThinkingLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  ClockTimer = NamedTimer(this, "ClockTimer", 100);
  connect(ClockTimer, &QTimer::timeout, this, Guarded([this] { TickClocks(); }));
  ThinkingTimer = NamedTimer(this, "ThinkingTimer", 100);
  ThinkingTimer->setSingleShot(true);
  connect(ThinkingTimer, &QTimer::timeout, this, Guarded([this] { ShowThinking(); }));
  HintTimer = NamedTimer(this, "HintTimer", static_cast<int>(HINT_WAIT.count()));
  HintTimer->setSingleShot(true);
  connect(HintTimer, &QTimer::timeout, this, Guarded([this] {
    if (!FHintAsked) return;
    FHintAsked = false;
    ShowNotice(NO_HINT_TEXT);
  }));
  RestartClocks(Owner ? Owner->Settings().Pace : TEnginePace());
}

void TFormOpengl::RestartClocks(const TEnginePace& pace) {
  FClocks.Reset(pace);
  FClockReadings.assign(Game.Moves().size() + 1, FClocks.Reading());
  FClockGame = Game.GameNumber();
}

void TFormOpengl::PlacePanelExtras() {
  auto* layout = static_cast<QVBoxLayout*>(MovesPanel->layout());
  if (MovesShown()) {
    StatusBar->removeWidget(ClocksRow);
    StatusBar->removeWidget(ThinkingLabel);
    layout->insertWidget(0, ClocksRow);
    layout->addWidget(ThinkingLabel);
    ThinkingLabel->setWordWrap(true);
    ThinkingLabel->setMaximumWidth(QWIDGETSIZE_MAX);
  } else {
    ThinkingLabel->setMaximumWidth(std::max(240, width() / 2));
    layout->removeWidget(ClocksRow);
    layout->removeWidget(ThinkingLabel);
    // One line each, so that the status bar keeps its height and the view its place,
    // and no wider than leaves the bar's own messages their room.
    ThinkingLabel->setWordWrap(false);
    StatusBar->addPermanentWidget(ThinkingLabel);
    StatusBar->addPermanentWidget(ClocksRow);
  }
  ClocksRow->setVisible(FClocks.Enabled());
  ThinkingLabel->setVisible(true);
  ShowClocks();
  ShowThinking();
}

void TFormOpengl::FollowGameWithClocks() {
  const std::vector<TPlayedMove>& moves = Game.Moves();
  if (FClockGame != Game.GameNumber()) {
    // A new game: the clocks start afresh (a game loaded with its moves too).
    RestartClocks(Owner ? Owner->Settings().Pace : TEnginePace());
    return;
  }
  const std::size_t known = FClockReadings.size() - 1;
  if (moves.size() < known) {
    // Taken back: the clocks show what they showed then.
    FClocks.Restore(FClockReadings[moves.size()]);
    FClockReadings.resize(moves.size() + 1);
    return;
  }
  for (std::size_t ply = known; ply < moves.size(); ++ply) {
    FClocks.MoveMade(moves[ply].Side);
    FClockReadings.push_back(FClocks.Reading());
  }
}

void TFormOpengl::RunClocksAsTheLockSays() {
  if (!FClocks.Enabled()) return;
  const TMoveLock lock = GameLock();
  if (lock == TMoveLock::Free)
    FClocks.Run(Owner ? Owner->UserSide() : TSide::Light);
  else if (lock == TMoveLock::EngineSearching && EngineObj)
    FClocks.Run(EngineObj->EngineSide());
  else
    FClocks.Stop();
  if (!FClocks.Running())
    ClockTimer->stop();
  else if (!ClockTimer->isActive())
    ClockTimer->start();
  ShowClocks();
}

void TFormOpengl::ShowClocks() {
  if (!FClocks.Enabled()) return;
  for (const TSide side : {TSide::Light, TSide::Dark}) {
    QLabel* label = side == TSide::Light ? LightClockLabel : DarkClockLabel;
    const bool running = FClocks.Running() == side;
    // The running clock is marked, and in bold.
    label->setText(ToQString((running ? "\u25B6 " : "") + SideTitle(side) + " " + ClockText(FClocks.Left(side))));
    QFont font = label->font();
    font.setBold(running);
    label->setFont(font);
  }
}

void TFormOpengl::TickClocks() {
  ShowClocks();
  const std::optional<TSide> fallen = FClocks.FlagFallen();
  if (!fallen || Game.IsOver()) return;
  FClocks.Stop();
  Game.LoseOnTime(*fallen);
  const std::string text = SideTitle(*fallen) + LOSES_ON_TIME_TEXT;
  if (EngineObj) EngineObj->TellResult(Game.ResultText(), text);
  TellUser(text);
  ShowStatus();
}

void TFormOpengl::SetEnginePace(const TEnginePace& chosen) {
  const TEnginePace pace = WithinLimits(chosen);
  if (Owner) {
    Owner->Settings().Pace = pace;
    Owner->SaveSettings();
  }
  if (EngineObj) EngineObj->SetPace(pace);
  // Clocks chosen or changed start afresh from the position on the board.
  RestartClocks(pace);
  ClocksRow->setVisible(FClocks.Enabled());
  if (!FClocks.Enabled()) ClockTimer->stop();
  ShowStatus();
}

void TFormOpengl::ChooseEnginePace() {
  TEnginePaceDialog dialog(this, Owner ? Owner->Settings().Pace : TEnginePace(),
                          EngineObj ? EngineObj->Strength() : TUciStrength());
  if (dialog.exec() != QDialog::Accepted) return;
  SetEnginePace(dialog.Pace());
}

void TFormOpengl::EngineThinking(const TThinking& thinking) {
  FThinking = thinking;
  FThinkingPly = Game.Moves().size();
  // At most ten times a second, however fast the engine writes.
  if (!ThinkingTimer->isActive()) ThinkingTimer->start();
}

std::string TFormOpengl::ThinkingText() const {
  if (!FThinking || FThinkingPly != Game.Moves().size() || !EngineObj || !EngineObj->IsSearching()) return std::string();
  const TThinking& thinking = *FThinking;
  // Beside the move list, where lines are short, each figure stays whole on its line
  // (U+00A0, the non-breaking space).
  const std::string glue = MovesShown() ? "\u00a0" : " ";
  std::string text = "Depth" + glue + std::to_string(thinking.Depth);
  const std::string score = LightScoreText(thinking, EngineObj->EngineSide());
  if (!score.empty()) text += "  " + score;
  if (thinking.Milliseconds) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "  %.1f", *thinking.Milliseconds / 1000.0);
    text += seconds + glue + "s";
  }
  if (thinking.Nodes) text += "  " + NodesText(*thinking.Nodes) + glue + "nodes";
  // In SAN beside the move list, on lines of its own under the figures, its castlings
  // never broken at a hyphen (U+2011, the non-breaking hyphen); in the engine's own words
  // in the status bar's one line.
  std::string variation;
  if (MovesShown()) {
    for (const char c : VariationInSan(thinking.Pv, Game.Board(), Game.Rights()))
      variation += c == '-' ? std::string("\u2011") : std::string(1, c);
    if (!variation.empty()) text += "\n" + variation;
  } else {
    for (const std::string& word : thinking.Pv) variation += (variation.empty() ? "" : " ") + word;
    if (!variation.empty()) text += "  " + variation;
  }
  return text;
}

void TFormOpengl::ShowThinking() { ThinkingLabel->setText(ToQString(ThinkingText())); }

bool TFormOpengl::CanAskHint() const {
  return EngineObj && EngineObj->HasStarted() && MoveLock() == TMoveLock::Free;
}

void TFormOpengl::AskHint() {
  if (!CanAskHint()) return;
  FHint.reset();
  ShowHintMarkers();
  if (!EngineObj->AskHint()) {
    ShowNotice(NO_HINT_TEXT);
    return;
  }
  FHintAsked = true;
  HintTimer->start();
}

void TFormOpengl::EngineHint(const std::string& word) {
  if (!FHintAsked) return;
  FHintAsked = false;
  HintTimer->stop();
  TBoardMove move;
  // Engines name the move in their own notation ("b1c3", "Nb1-c3", "Nc3").
  if (word.empty() || MoveLock() != TMoveLock::Free || !MoveOfSan(Game.Board(), Game.Rights(), word, move).empty()) {
    ShowNotice(NO_HINT_TEXT);
    return;
  }
  FHint = move;
  ShowHintMarkers();
  ShowNotice("Hint: " + SanOfMove(Game.Board(), Game.Rights(), move));
}

void TFormOpengl::ShowHintMarkers() { FScene->ShowHint(FHint); }
