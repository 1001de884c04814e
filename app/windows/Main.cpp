#include "app/windows/Main.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QSplitter>
#include <QIcon>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "FormSupport.h"
#include "scene/GLCadencer.h"
#include "scene/GLCamera.h"
#include "scene/objects/GLGraph.h"
#include "scene/objects/GLQuadrics.h"
#include "app/game/maindefine.h"
#include "app/windows/uhelp.h"

namespace {

// The window's scene: a model made for a piece beyond the start pieces goes to
// `modelAdded`, which gives it its side's look.
class TWindowScene : public TBoardScene {
public:
  TWindowScene(const TProgramFolders& folders, std::function<void(TBoardPiece&)> modelAdded)
      : TBoardScene(folders), FModelAdded(std::move(modelAdded)) {}
  void PieceModelAdded(TBoardPiece& piece) override { FModelAdded(piece); }

private:
  std::function<void(TBoardPiece&)> FModelAdded;
};

}  // namespace

TFormOpengl::TFormOpengl(TBoardOwner* owner, TGame& game, TProgramFolders& folders)
    : QWidget(nullptr),
      FScene(std::make_unique<TWindowScene>(folders, [this](TBoardPiece& piece) { PieceModelAdded(piece); })),
      Owner(owner),
      Game(game),
      Folders(folders),
      FSlides(*FScene, game, *this) {
  setObjectName(QStringLiteral("FormOpengl"));
  resize(901, 474);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildToolBar();
  ConnectToolButtons();
  layout->addWidget(ToolBar);

  // Made before the pages: the move list puts its clocks there while it is hidden.
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar->setSizeGripEnabled(false);
  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("PageControl1"));
  BoardPage = new QWidget;
  BoardPage->setObjectName(QStringLiteral("TabSheet1"));
  auto* boardPage = new QVBoxLayout(BoardPage);
  boardPage->setContentsMargins(0, 0, 0, 0);
  BuildBoardView(BoardPage);
  BuildMovesPanel(BoardPage);
  boardPage->addWidget(MovesSplitter);
  Pages->addTab(BoardPage, QStringLiteral("Board"));
  EnginesPage = BuildEnginePage();
  Pages->addTab(EnginesPage, QStringLiteral("Winboard Engines"));
  layout->addWidget(Pages, 1);

  layout->addWidget(StatusBar);

  EngineWatchTimer = NamedTimer(this, "checkloadengine", 1000);
  connect(EngineWatchTimer, &QTimer::timeout, this, Guarded([this] { WatchEngine(); }));
  FirstPiecesTimer = NamedTimer(this, "fillpiecestimer", 1);
  connect(FirstPiecesTimer, &QTimer::timeout, this, Guarded([this] { PlaceFirstPieces(); }));
  EngineSlideTimer = NamedTimer(this, "movepezzo", 1);
  connect(EngineSlideTimer, &QTimer::timeout, this, Guarded([this] { FSlides.StepEngineSlide(); }));
  CastleRookSlideTimer = NamedTimer(this, "movepezzoarrocco", 1);
  connect(CastleRookSlideTimer, &QTimer::timeout, this, Guarded([this] { FSlides.StepCastleRookSlide(); }));
  UserVictimSlideTimer = NamedTimer(this, "mangiapezzotimer", 1);
  connect(UserVictimSlideTimer, &QTimer::timeout, this, Guarded([this] { FSlides.StepUserVictimSlide(); }));

  // Made disabled: it ticks, as fast as it can, only while a drag's move waits to
  // turn the camera.
  OrbitCadencer = std::make_unique<TGLCadencer>(nullptr);
  OrbitCadencer->SetName("GLCadencer1");
  OrbitCadencer->SetEnabled(false);
  OrbitCadencer->SetScene(FScene->SceneTree.get());
  OrbitCadencer->OnProgress = [this](TObject*, double, double) { OrbitCamera(); };
  StartUp();
  // Whatever changes the game may change whether the user may move, and the move list.
  Game.SetOnChanged([this] { GameChanged(); });
  ShowMoves();
}

TFormOpengl::~TFormOpengl() {
  Game.SetOnChanged(nullptr);
  // What is still running is stopped here, each step within its bounded wait.
  EngineObj.reset();
  FQuitting.clear();
  OrbitCadencer.reset();
  // The view and its rendering context go before the scene it draws.
  delete BoardView;
  BoardView = nullptr;
}

void TFormOpengl::BuildBoardView(QWidget* page) {
  BoardView = new TGLSceneViewer(page);
  BoardView->setObjectName(QStringLiteral("GLSceneViewer1"));
  FScene->AttachViewer(BoardView->Buffer());
  // Its first paint places the first pieces if their tick has not come yet.
  BoardView->installEventFilter(this);
  BoardView->OnMouseDown = [this](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    RunGuarded([&] { PressOnBoard(sender, button, shift, x, y); });
  };
  BoardView->OnMouseMove = [this](TObject* sender, TShiftState shift, int x, int y) {
    RunGuarded([&] { DragOnBoard(sender, shift, x, y); });
  };
  BoardView->OnMouseUp = [this](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    RunGuarded([&] { ReleaseOnBoard(sender, button, shift, x, y); });
  };
}

void TFormOpengl::BuildToolBar() {
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar->setIconSize(QSize(24, 24));
  ToolBar->setMovable(false);
  QAction** buttons[] = {&OpenLookButton,          &SaveLookButton,          &LightPieceColourButton,
                         &DarkPieceColourButton,   &LightPieceTextureButton, &DarkPieceTextureButton,
                         &BackgroundColourButton,  &LightBoardTextureButton, &DarkBoardTextureButton,
                         &DarkBoardColourButton,   &LightBoardColourButton,  &LoadPositionButton,
                         &SavePositionButton,      &NewMatchButton};
  std::size_t next = 0;
  for (const TToolButtonInfo& info : TOOL_BUTTONS) {
    if (!info.Name) {
      ToolBar->addSeparator();
      continue;
    }
    QIcon icon(ToQString(Folders.App + "/res/toolbar/" + info.Icon + ".png"));
    QAction* button = ToolBar->addAction(icon, QString::fromLatin1(info.Hint));
    button->setObjectName(QString::fromLatin1(info.Name));
    button->setToolTip(QString::fromLatin1(info.Hint));
    button->setStatusTip(QString::fromLatin1(info.Hint));
    *buttons[next++] = button;
  }
}

void TFormOpengl::StartUp() {
  // First: a message box shown below runs the event loop, which may draw the board.
  FScene->Camera->SetFocalLength(105);
  EngineCaption = NO_ENGINE_CAPTION;
  SetCaption(EngineCaption);
  FStartFolder = QDir::currentPath().toStdString();
  FScene->PieceNameCounter = 0;
  FDrag.HeldPiece = nullptr;
  BoardView->move(0, 0);
  QDir::setCurrent(ToQString(Folders.App));
  // No engine is loaded: the user may choose a side.
  SetEngineSideItemsEnabled(true);
  // The pieces go to their squares one tick later.
  if (FScene->LoadClassicPieces()) FirstPiecesTimer->start();
  const QStringList arguments = QCoreApplication::arguments();
  QString lookFile = arguments.size() > 1 ? arguments[1] : QString();
  // A relative name is the user's, from where the program was started.
  if (!lookFile.isEmpty()) {
    const QString path = QDir(ToQString(FStartFolder)).absoluteFilePath(lookFile);
    // A look file that is not there changes nothing when it is opened; one the user
    // named to start with is reported.
    if (!QFileInfo::exists(path)) Dialogs().ShowMessage(START_LOOK_NOT_FOUND_TEXT + path.toStdString());
    LoadStartLook(path.toStdString());
  } else {
    LoadArtisticBoard();
  }
  FStatus.Note = TStatusNote::WheelHint;
  ShowStatus();
}

bool TFormOpengl::QuitBeforeClose(std::function<void()> whenClosable) {
  QuitEngine();
  if (FQuitting.empty()) return true;
  FWhenClosable = std::move(whenClosable);
  return false;
}

void TFormOpengl::ShowAboutBox() {
  TOKRightDlg dialog(Folders.App);
  dialog.exec();
}

void TFormOpengl::SetCaption(const std::string& text) { setWindowTitle(ToQString(text)); }

void TFormOpengl::SetBoardLookButtonsVisible(bool visible) {
  for (QAction* button : {LightBoardTextureButton, DarkBoardTextureButton, LightBoardColourButton, DarkBoardColourButton})
    button->setVisible(visible);
}

bool TFormOpengl::ShowClassicBoard() {
  FScene->ShowClassicBoard();
  SetBoardLookButtonsVisible(true);
  return true;
}

bool TFormOpengl::ShowBoardOfLook(const std::string& path) {
  const std::optional<TLookBoard> board = LookFileBoard(path);
  if (!board) return false;
  if (board->Classic) {
    const bool classicShown = FScene->LightBoardMesh == nullptr && Owner && Owner->ClassicBoardChecked();
    if (!classicShown) {
      ShowClassicBoard();
      SetBoardLookButtonsVisible(false);
    }
    // A look saved without a picture keeps the one shown, and its item.
    if (Owner && (!classicShown || board->Picture != 0)) Owner->CheckViewItems(true, board->Picture);
  } else if (!FScene->LightBoardMesh && LoadArtisticBoard() && Owner) {
    Owner->CheckViewItems(false, 0);
  }
  return true;
}

bool TFormOpengl::LoadArtisticBoard() {
  if (!FScene->ArtisticBoardFilesPresent()) return false;
  // A half the reader refuses is reported and the board shown stays as it is.
  if (!FScene->BuildArtisticBoard()) return false;
  FScene->DropMarker->SetVisible(false);
  FScene->ClassicBoard->SetVisible(false);
  SetBoardLookButtonsVisible(true);
  LoadLookFile(Folders.App + "/conf/artistic1.bvl");
  return true;
}

void TFormOpengl::ForgetStatusNotes(bool keepEngineResult) {
  const TStatusNotes before = std::move(FStatus);
  FStatus = TStatusNotes();
  if (keepEngineResult && before.WordsOutlastMove) {
    FStatus.EngineWords = before.EngineWords;
    FStatus.WordsOutlastMove = true;
  }
}

void TFormOpengl::ShowStatusNote(TStatusNote note) {
  FStatus.Note = note;
  ShowStatus();
}

bool TFormOpengl::EngineStarting() const { return EngineObj && EngineObj->IsConnected() && !EngineObj->HasStarted(); }

TMoveLock TFormOpengl::MoveLock() const { return FReviewPly ? TMoveLock::Reviewing : GameLock(); }

TMoveLock TFormOpengl::GameLock() const {
  if (Game.IsOver()) return TMoveLock::GameOver;
  if (EngineStarting()) return TMoveLock::EngineStarting;
  if (EngineObj && EngineObj->IsSearching()) return TMoveLock::EngineSearching;
  if (FSlides.MovingPiece()) return TMoveLock::EngineSliding;
  const TSide userSide = Owner ? Owner->UserSide() : TSide::Light;
  if (Game.SideToMove() != userSide) return TMoveLock::NoPlayer;
  return TMoveLock::Free;
}

std::string TFormOpengl::LockText(TMoveLock lock) const {
  switch (lock) {
    case TMoveLock::Reviewing:
      return ReviewText();
    case TMoveLock::GameOver: {
      // The rules' verdict stands over the engine's word; a flag fall is the clocks'.
      const TSide toMove = Game.SideToMove();
      if (const std::optional<TSide> lost = Game.TimeLoss())
        return std::string(*lost == TSide::Light ? "Light" : "Dark") + LOSES_ON_TIME_TEXT;
      switch (Game.End()) {
        case TGameEnd::Checkmate:
          return std::string(CHECKMATE_TEXT) + SideName(OtherSide(toMove)) + " wins";
        case TGameEnd::Stalemate:
          return STALEMATE_TEXT;
        case TGameEnd::None:
          break;
      }
      return Game.EngineResult();
    }
    case TMoveLock::NoPlayer:
      // An engine that is loaded but plays no more has said why (ENGINE_LOST_TRACK_TEXT).
      return EngineObj && EngineObj->IsConnected() ? ENGINE_LOST_TRACK_TEXT : NO_ENGINE_CAPTION;
    case TMoveLock::EngineStarting:
      return ENGINE_STARTING_TEXT;
    case TMoveLock::EngineSearching:
    case TMoveLock::EngineSliding:
      return THINKING_TEXT;
    case TMoveLock::Free:
      break;
  }
  return std::string();
}

std::string TFormOpengl::StatusLine() const {
  if (FStatus.Note == TStatusNote::EngineParameters) return ENGINE_PARAMETERS_TEXT;
  const TMoveLock lock = MoveLock();
  // Once the game is over the line says so, whatever is pressed after; a past position
  // shown says which.
  if (lock == TMoveLock::GameOver || lock == TMoveLock::Reviewing) return LockText(lock);
  switch (FStatus.Note) {
    case TStatusNote::WaitForEngine:
      // A press refused: why, until the user may move again.
      if (lock == TMoveLock::EngineStarting) return WAIT_STARTING_TEXT;
      if (lock == TMoveLock::EngineSearching || lock == TMoveLock::EngineSliding) return WAIT_TEXT;
      if (lock == TMoveLock::NoPlayer) return LockText(lock);
      break;
    case TStatusNote::NoEngine:
      return NO_ENGINE_CAPTION;
    case TStatusNote::WheelHint:
      return WHEEL_HINT_TEXT;
    case TStatusNote::EngineParameters:
    case TStatusNote::None:
      break;
  }
  if (!FStatus.EngineWords.empty()) return FStatus.EngineWords;
  std::string state = LockText(lock);
  if (lock == TMoveLock::Free)
    state = FStatus.EngineReady && Game.ClipboardFen() == START_POSITION_FEN ? READY_TEXT : YOUR_MOVE_TEXT;
  // The texts of the engine at work end with "..." and take the new game after a space.
  const bool engineAtWork = lock == TMoveLock::EngineStarting || lock == TMoveLock::EngineSearching ||
                            lock == TMoveLock::EngineSliding;
  if (FStatus.EngineNewGame) state += std::string(engineAtWork ? " " : ". ") + ENGINE_NEW_GAME_TEXT;
  return state;
}

void TFormOpengl::ShowStatus() {
  RunClocksAsTheLockSays();
  if (!Owner) return;
  Owner->SetStatusText(StatusLine());
  Owner->ShowGameActions(CanTakeBack(), MovesShown(), CanAskHint());
}

void TFormOpengl::UserSideChanged() {
  // What was said before the choice (the wheel's hint among it) no longer fits.
  ForgetStatusNotes();
  ShowStatus();
}

bool TFormOpengl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EngineChoicePage && event->type() == QEvent::Show) RunGuarded([this] { ListEngines(); });
  // The first frame shows the pieces on their squares, however late their tick.
  if (watched == BoardView && event->type() == QEvent::Paint && FirstPiecesTimer)
    RunGuarded([this] { PlaceFirstPieces(); });
  return QWidget::eventFilter(watched, event);
}
