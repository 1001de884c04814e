// The board window's move list: the game's moves in SAN beside the 3D view, review of a
// past position from the list, and take-back.

#include "app/windows/Main.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "FormSupport.h"

namespace {

// The panel's width until the user chooses one.
constexpr int DEFAULT_MOVES_WIDTH = 230;
// A row: the move number, light's move, dark's move.
constexpr int NUMBER_COLUMN = 0;
// Pixels a row takes beyond the font's height, and a cell's width beyond its text.
constexpr int ROW_PADDING = 6;
constexpr int CELL_MARGINS = 12;
constexpr int LIGHT_COLUMN = 1;
constexpr int DARK_COLUMN = 2;

// Watches the list's keys for the window: Left, Right, Home and End step through the
// game's positions.
class TMoveListKeys : public QObject {
public:
  TMoveListKeys(QObject* parent, std::function<bool(int)> key) : QObject(parent), FKey(std::move(key)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* press = static_cast<QKeyEvent*>(event);
      if (press->modifiers() == Qt::NoModifier || press->modifiers() == Qt::KeypadModifier) {
        bool handled = false;
        RunGuarded([&] { handled = FKey(press->key()); });
        if (handled) return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<bool(int)> FKey;
};

QTableWidgetItem* ReadOnlyItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

}  // namespace

void TFormOpengl::BuildMovesPanel(QWidget* page) {
  BuildClocks();
  MovesSplitter = new QSplitter(Qt::Horizontal, page);
  MovesSplitter->setObjectName(QStringLiteral("MovesSplitter"));
  MovesSplitter->setChildrenCollapsible(false);
  MovesSplitter->addWidget(BoardView);
  MovesPanel = new QWidget;
  MovesPanel->setObjectName(QStringLiteral("MovesPanel"));
  auto* layout = new QVBoxLayout(MovesPanel);
  layout->setContentsMargins(2, 0, 0, 0);
  MoveList = new QTableWidget(0, 3, MovesPanel);
  MoveList->setObjectName(QStringLiteral("MoveList"));
  MoveList->horizontalHeader()->hide();
  MoveList->verticalHeader()->hide();
  MoveList->setShowGrid(false);
  MoveList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  MoveList->setSelectionMode(QAbstractItemView::SingleSelection);
  MoveList->setSelectionBehavior(QAbstractItemView::SelectItems);
  MoveList->setTabKeyNavigation(false);
  // Sizes fitted to the contents would measure every row at each move, a long game's
  // moves growing slower with each: the rows take the font's height, and the numbers'
  // column widens when a number needs it (WidenNumberColumn).
  MoveList->horizontalHeader()->setSectionResizeMode(NUMBER_COLUMN, QHeaderView::Fixed);
  MoveList->horizontalHeader()->setSectionResizeMode(LIGHT_COLUMN, QHeaderView::Stretch);
  MoveList->horizontalHeader()->setSectionResizeMode(DARK_COLUMN, QHeaderView::Stretch);
  MoveList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  MoveList->verticalHeader()->setDefaultSectionSize(MoveList->fontMetrics().height() + ROW_PADDING);
  MoveList->setColumnWidth(NUMBER_COLUMN, 0);
  WidenNumberColumn(QStringLiteral("99."));
  MoveList->installEventFilter(new TMoveListKeys(MoveList, [this](int key) { return MoveListKey(key); }));
  connect(MoveList, &QTableWidget::cellClicked, this, [this](int row, int column) {
    RunGuarded([&] {
      const int ply = PlyOfCell(row, column);
      if (ply >= 0) ReviewPly(static_cast<std::size_t>(ply) + 1);
    });
  });
  layout->addWidget(MoveList, 1);
  MovesSplitter->addWidget(MovesPanel);
  MovesSplitter->setStretchFactor(0, 1);
  MovesSplitter->setStretchFactor(1, 0);
  MovesWidthTimer = NamedTimer(this, "MovesWidthTimer", 1000);
  MovesWidthTimer->setSingleShot(true);
  connect(MovesWidthTimer, &QTimer::timeout, this, Guarded([this] {
    if (!Owner || !MovesPanel->isVisible()) return;
    Owner->Settings().MovesWidth = MovesPanel->width();
    Owner->SaveSettings();
  }));
  connect(MovesSplitter, &QSplitter::splitterMoved, this, [this] { MovesWidthTimer->start(); });
  const TUserSettings defaults;
  const TUserSettings& settings = Owner ? Owner->Settings() : defaults;
  const int width = settings.MovesWidth > 0 ? settings.MovesWidth : DEFAULT_MOVES_WIDTH;
  MovesSplitter->setSizes({std::max(1, MovesSplitter->width() - width), width});
  MovesPanel->setVisible(settings.MovesShown);
  PlacePanelExtras();
}

void TFormOpengl::SetMovesShown(bool shown) {
  if (shown == MovesShown()) return;
  if (shown) {
    const int width = Owner && Owner->Settings().MovesWidth > 0 ? Owner->Settings().MovesWidth : DEFAULT_MOVES_WIDTH;
    MovesPanel->show();
    const int total = MovesSplitter->width();
    MovesSplitter->setSizes({std::max(1, total - width), width});
  } else {
    MovesPanel->hide();
  }
  PlacePanelExtras();
  if (Owner) {
    Owner->Settings().MovesShown = shown;
    Owner->SaveSettings();
  }
  ShowStatus();
}

bool TFormOpengl::MovesShown() const { return !MovesPanel->isHidden(); }

void TFormOpengl::CellOfPly(std::size_t ply, int& row, int& column) const {
  // A game whose first move is dark's begins its first row with "...".
  const std::size_t index = ply + (Game.StartRights().SideToMove == TSide::Dark ? 1 : 0);
  row = static_cast<int>(index / 2);
  column = index % 2 == 0 ? LIGHT_COLUMN : DARK_COLUMN;
}

int TFormOpengl::PlyOfCell(int row, int column) const {
  if (column != LIGHT_COLUMN && column != DARK_COLUMN) return -1;
  const long index = 2L * row + (column == DARK_COLUMN ? 1 : 0) - (Game.StartRights().SideToMove == TSide::Dark ? 1 : 0);
  if (index < 0 || index >= static_cast<long>(std::min(FListedPlies, Game.Moves().size()))) return -1;
  return static_cast<int>(index);
}

void TFormOpengl::WidenNumberColumn(const QString& number) {
  // The text's width, with the margins a cell draws inside.
  const int width = MoveList->fontMetrics().horizontalAdvance(number) + CELL_MARGINS;
  if (width > MoveList->columnWidth(NUMBER_COLUMN)) MoveList->setColumnWidth(NUMBER_COLUMN, width);
}

void TFormOpengl::ShowMoves() {
  const std::vector<TPlayedMove>& moves = Game.Moves();
  // A new game, or one taken back: its cells go.
  if (FListedGame != Game.GameNumber()) {
    MoveList->setRowCount(0);
    FListedPlies = 0;
    FListedResult = false;
    FListedGame = Game.GameNumber();
  }
  if (FListedResult) {
    MoveList->removeRow(MoveList->rowCount() - 1);
    FListedResult = false;
  }
  int row = 0, column = 0;
  if (FListedPlies > 0) {
    // The last move's mark goes with the moves after it.
    CellOfPly(FListedPlies - 1, row, column);
    if (QTableWidgetItem* last = MoveList->item(row, column)) last->setFont(MoveList->font());
  }
  while (FListedPlies > moves.size()) {
    --FListedPlies;
    CellOfPly(FListedPlies, row, column);
    if (column == LIGHT_COLUMN || FListedPlies == 0)
      MoveList->removeRow(row);
    else
      delete MoveList->takeItem(row, column);
  }
  for (; FListedPlies < moves.size(); ++FListedPlies) {
    CellOfPly(FListedPlies, row, column);
    if (row >= MoveList->rowCount()) {
      MoveList->insertRow(row);
      const int number = Game.StartRights().FullMoveNumber + row;
      const QString numberText = QString::number(number) + QLatin1Char('.');
      WidenNumberColumn(numberText);
      MoveList->setItem(row, NUMBER_COLUMN, ReadOnlyItem(numberText));
      if (column == DARK_COLUMN) MoveList->setItem(row, LIGHT_COLUMN, ReadOnlyItem(QStringLiteral("...")));
    }
    MoveList->setItem(row, column, ReadOnlyItem(ToQString(moves[FListedPlies].San)));
  }
  if (FListedPlies > 0) {
    CellOfPly(FListedPlies - 1, row, column);
    if (QTableWidgetItem* last = MoveList->item(row, column)) {
      QFont marked = MoveList->font();
      marked.setBold(true);
      last->setFont(marked);
    }
  }
  const std::string result = Game.ResultText();
  if (Game.IsOver() && result != "*") {
    const int resultRow = MoveList->rowCount();
    MoveList->insertRow(resultRow);
    MoveList->setItem(resultRow, LIGHT_COLUMN, ReadOnlyItem(ToQString(result)));
    MoveList->setSpan(resultRow, LIGHT_COLUMN, 1, 2);
    FListedResult = true;
  }
  // The ply shown is selected and in view: the one reviewed, or the last.
  const std::size_t shown = FReviewPly.value_or(moves.size());
  if (shown == 0) {
    MoveList->clearSelection();
    if (MoveList->rowCount() > 0) MoveList->scrollToTop();
    return;
  }
  CellOfPly(shown - 1, row, column);
  if (QTableWidgetItem* item = MoveList->item(row, column)) {
    MoveList->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    MoveList->scrollToItem(item);
  }
}

bool TFormOpengl::MoveListKey(int key) {
  const std::size_t plies = Game.Moves().size();
  const std::size_t shown = FReviewPly.value_or(plies);
  switch (key) {
    case Qt::Key_Left:
      if (shown > 0) ReviewPly(shown - 1);
      return true;
    case Qt::Key_Right:
      if (shown < plies) ReviewPly(shown + 1);
      return true;
    case Qt::Key_Up:
      ReviewPly(shown >= 2 ? shown - 2 : 0);
      return true;
    case Qt::Key_Down:
      ReviewPly(std::min(shown + 2, plies));
      return true;
    case Qt::Key_Home:
      ReviewPly(0);
      return true;
    case Qt::Key_End:
      ReturnToGame();
      return true;
    default:
      return false;
  }
}

void TFormOpengl::ReviewPly(std::size_t plies) {
  if (plies >= Game.Moves().size()) {
    ReturnToGame();
    return;
  }
  // A piece held by the mouse goes back where it was picked.
  if (FDrag.HeldPiece) PutBack(*FDrag.HeldPiece);
  FReviewPly = plies;
  RefreshPieces();
  ShowMoves();
  ShowStatus();
}

void TFormOpengl::ReturnToGame() {
  const bool wasReviewing = FReviewPly.has_value();
  FReviewPly.reset();
  if (wasReviewing) RefreshPieces();
  ShowMoves();
  ShowStatus();
}

void TFormOpengl::ShownPosition(TBitBoards& board, TGameRights& rights) const {
  Game.PositionAfter(FReviewPly.value_or(Game.Moves().size()), board, rights);
}

std::string TFormOpengl::ReviewText() const {
  const std::size_t plies = FReviewPly.value_or(0);
  const std::size_t total = Game.Moves().size();
  std::string shown = "The start position";
  if (plies > 0) {
    const TPlayedMove& move = Game.Moves()[plies - 1];
    const int number = move.RightsBefore.FullMoveNumber;
    shown = "After " + std::to_string(number) + (move.Side == TSide::Light ? ". " : "... ") + move.San;
  }
  return shown + " (move " + std::to_string(plies) + " of " + std::to_string(total) + ")" + REVIEW_RETURN_TEXT;
}

void TFormOpengl::GameChanged() {
  // A review ends with the game it reviewed, and with moves taken back past it; a move
  // played meanwhile (the engine's) waits for the return.
  if (FReviewPly && (FListedGame != Game.GameNumber() || *FReviewPly >= Game.Moves().size())) {
    FReviewPly.reset();
    RefreshPieces();
  }
  FollowGameWithClocks();
  // A hint is of the position it was given in.
  if (FHint || FHintAsked) {
    FHint.reset();
    FHintAsked = false;
    ShowHintMarkers();
  }
  ShowMoves();
  ShowThinking();
  ShowStatus();
}

std::size_t TFormOpengl::PliesToTakeBack() const {
  const std::vector<TPlayedMove>& moves = Game.Moves();
  if (moves.empty() || EngineStarting()) return 0;
  // Without an engine, one move; with one, back to the user's last move, the engine's
  // answer after it too.
  if (!EngineObj || !EngineObj->IsConnected()) return 1;
  const TSide user = Owner ? Owner->UserSide() : TSide::Light;
  for (std::size_t i = moves.size(); i-- > 0;)
    if (moves[i].Side == user) return moves.size() - i;
  return 0;
}

void TFormOpengl::TakeBack() {
  const std::size_t plies = PliesToTakeBack();
  if (plies == 0) return;
  FReviewPly.reset();
  FUserMoveSent.reset();
  Game.TakeBack(plies);
  RefreshPieces();
  // The engine gets the game as it now stands, leaving its search if it was on one: the
  // move of that search is dropped, never played.
  GivePositionToEngine();
}
