/*
 * Builds a pace dialog from a pace clamped by WithinLimits, with a time-per-move group, a clocks
 * group, a depth limit and, only when the engine reports a strength control, a strength limit.
 * Pace reads the widgets back into a TEnginePace and clamps it again. EnableChoices keeps each
 * group's inputs enabled only while its button or box is checked; it runs on each toggle and once
 * after construction. Without a strength control, the shown strength is kept in FStrength and
 * returned unchanged.
 */
#include "EnginePaceDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The times per move offered; any other whole number of seconds may be typed.
constexpr int OFFERED_SECONDS[] = {1, 2, 3, 5, 10, 15, 30, 60, 120};

// The range is set before the value, so QSpinBox clamps a value outside least..most to the nearer
// end.
QSpinBox* NamedSpin(QWidget* parent, const char* name, int least, int most, int value, const char* suffix) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setRange(least, most);
  box->setValue(value);
  box->setSuffix(QString::fromLatin1(suffix));
  return box;
}

}  // namespace

TEnginePaceDialog::TEnginePaceDialog(QWidget* parent, const TEnginePace& shown, const TUciStrength& strength)
    : QDialog(parent) {
  // Clamped first, so every widget starts inside the range it is given below.
  const TEnginePace pace = WithinLimits(shown);
  // Used by Pace only when no strength widgets are built below.
  FStrength = pace.Strength;
  setObjectName(QStringLiteral("EnginePaceDialog"));
  setWindowTitle(QStringLiteral("Engine Pace"));
  auto* layout = new QVBoxLayout(this);

  TimePerMoveButton = new QRadioButton(QStringLiteral("&Time per move"), this);
  TimePerMoveButton->setObjectName(QStringLiteral("TimePerMoveButton"));
  SecondsBox = new QComboBox(this);
  SecondsBox->setObjectName(QStringLiteral("SecondsBox"));
  SecondsBox->setEditable(true);
  // A typed number is used as the choice but is not added to the offered list.
  SecondsBox->setInsertPolicy(QComboBox::NoInsert);
  for (int seconds : OFFERED_SECONDS) SecondsBox->addItem(QString::number(seconds));
  // Typed text is limited to whole numbers from 1 to MAX_SECONDS_PER_MOVE, though it may still be
  // empty while edited.
  SecondsBox->lineEdit()->setValidator(new QIntValidator(1, MAX_SECONDS_PER_MOVE, SecondsBox));
  SecondsBox->setEditText(QString::number(pace.SecondsPerMove));
  auto* perMove = new QFormLayout;
  perMove->addRow(QStringLiteral("Seconds a move:"), SecondsBox);
  layout->addWidget(TimePerMoveButton);
  layout->addLayout(perMove);

  ClocksButton = new QRadioButton(QStringLiteral("&Clocks"), this);
  ClocksButton->setObjectName(QStringLiteral("ClocksButton"));
  MinutesBox = NamedSpin(this, "MinutesBox", 0, MAX_CLOCK_MINUTES, pace.ClockMinutes, " min");
  IncrementBox = NamedSpin(this, "IncrementBox", 0, MAX_INCREMENT_SECONDS, pace.IncrementSeconds, " s");
  MovesBox = NamedSpin(this, "MovesBox", 0, MAX_MOVES_PER_PERIOD, pace.MovesPerPeriod, " moves");
  // The box shows this text instead of 0 at its minimum.
  MovesBox->setSpecialValueText(QStringLiteral("the whole game"));
  auto* clocks = new QFormLayout;
  clocks->addRow(QStringLiteral("Minutes:"), MinutesBox);
  clocks->addRow(QStringLiteral("Added after each move:"), IncrementBox);
  clocks->addRow(QStringLiteral("For:"), MovesBox);
  layout->addWidget(ClocksButton);
  layout->addLayout(clocks);

  DepthLimitBox = new QCheckBox(QStringLiteral("&Depth limit"), this);
  DepthLimitBox->setObjectName(QStringLiteral("DepthLimitBox"));
  DepthLimitBox->setChecked(pace.DepthLimit > 0);
  // With no limit the box offers 4 plies; a stored limit of 40 shows as 30, the box's top.
  DepthBox = NamedSpin(this, "DepthBox", 1, 30, pace.DepthLimit > 0 ? std::min(pace.DepthLimit, 30) : 4, " plies");
  auto* depth = new QFormLayout;
  depth->addRow(DepthLimitBox, DepthBox);
  layout->addLayout(depth);
  layout->addWidget(new QLabel(QStringLiteral("A low depth makes a weaker opponent."), this));
  if (strength.Kind != TUciStrength::TKind::None) {
    const bool elo = strength.Kind == TUciStrength::TKind::Elo;
    StrengthLimitBox = new QCheckBox(elo ? QStringLiteral("&Strength (Elo)") : QStringLiteral("&Skill level"), this);
    StrengthLimitBox->setObjectName(QStringLiteral("StrengthLimitBox"));
    StrengthLimitBox->setChecked(pace.Strength > 0);
    // The engine's range is fitted into 1..MAX_STRENGTH: Min 0 and Max 20 give 1..20, and a Max
    // below the least gives the single value least.
    const int least = static_cast<int>(std::max<long long>(1, strength.Min));
    const int most = static_cast<int>(std::min<long long>(MAX_STRENGTH, std::max<long long>(least, strength.Max)));
    // With no strength limit, the box starts at its lowest value.
    StrengthBox = NamedSpin(this, "StrengthBox", least, most, pace.Strength > 0 ? pace.Strength : least, "");
    auto* strong = new QFormLayout;
    strong->addRow(StrengthLimitBox, StrengthBox);
    layout->addLayout(strong);
    // Connected only here because StrengthLimitBox exists only in this branch.
    connect(StrengthLimitBox, &QAbstractButton::toggled, this, [this] { EnableChoices(); });
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("PaceButtons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  (pace.Kind == TEnginePace::TKind::Clocks ? ClocksButton : TimePerMoveButton)->setChecked(true);
  // Connected after the initial check, so the call below sets the first enabled state.
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(TimePerMoveButton),
                                  static_cast<QAbstractButton*>(ClocksButton), static_cast<QAbstractButton*>(DepthLimitBox)})
    connect(button, &QAbstractButton::toggled, this, [this] { EnableChoices(); });
  EnableChoices();
}

void TEnginePaceDialog::EnableChoices() {
  const bool clocks = ClocksButton->isChecked();
  SecondsBox->setEnabled(!clocks);
  for (QSpinBox* box : {MinutesBox, IncrementBox, MovesBox}) box->setEnabled(clocks);
  DepthBox->setEnabled(DepthLimitBox->isChecked());
  // StrengthBox is null when the engine offers no strength control.
  if (StrengthBox) StrengthBox->setEnabled(StrengthLimitBox->isChecked());
}

TEnginePace TEnginePaceDialog::Pace() const {
  TEnginePace pace;
  pace.Kind = ClocksButton->isChecked() ? TEnginePace::TKind::Clocks : TEnginePace::TKind::TimePerMove;
  bool number = false;
  // Empty or non-numeric text leaves number false, and the default TEnginePace's seconds are used
  // instead.
  const int seconds = SecondsBox->currentText().toInt(&number);
  pace.SecondsPerMove = number ? seconds : TEnginePace().SecondsPerMove;
  pace.ClockMinutes = MinutesBox->value();
  pace.IncrementSeconds = IncrementBox->value();
  pace.MovesPerPeriod = MovesBox->value();
  // 0 stands for no limit, as the constructor's test of DepthLimit > 0 reads it.
  pace.DepthLimit = DepthLimitBox->isChecked() ? DepthBox->value() : 0;
  // Without strength widgets, the strength passed in at construction is returned unchanged.
  pace.Strength = StrengthBox ? (StrengthLimitBox->isChecked() ? StrengthBox->value() : 0) : FStrength;
  return WithinLimits(pace);
}
