#pragma once
// Game > Engine Pace...: the engine's time per move, or clocks for the game (minutes,
// the increment after each move, moves per period), and a depth limit with either.

#include <QDialog>

#include "app/game/EnginePace.h"
#include "app/game/UciProtocol.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class QSpinBox;

class TEnginePaceDialog : public QDialog {
public:
  // The dialog showing `pace`. Its widgets have the names TimePerMoveButton,
  // SecondsBox (editable: the user's own number of seconds), ClocksButton, MinutesBox,
  // IncrementBox, MovesBox (0: the whole game), DepthLimitBox (checked: a limit) and
  // DepthBox; for an engine whose `strength` may be lowered, StrengthLimitBox and
  // StrengthBox in its range (its Elo or skill level).
  TEnginePaceDialog(QWidget* parent, const TEnginePace& pace, const TUciStrength& strength = TUciStrength());
  // The pace as the dialog shows it now (WithinLimits).
  TEnginePace Pace() const;

private:
  // The widgets of the kind not chosen are disabled, and the depth without its box.
  void EnableChoices();

  QRadioButton* TimePerMoveButton;
  QComboBox* SecondsBox;
  QRadioButton* ClocksButton;
  QSpinBox* MinutesBox;
  QSpinBox* IncrementBox;
  QSpinBox* MovesBox;
  QCheckBox* DepthLimitBox;
  QSpinBox* DepthBox;
  QCheckBox* StrengthLimitBox = nullptr;
  QSpinBox* StrengthBox = nullptr;
  // The strength kept when the engine offers no control of it.
  int FStrength = 0;
};
