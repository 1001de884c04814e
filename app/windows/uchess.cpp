#include "app/windows/uchess.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include "FormSupport.h"
#include "app/windows/Main.h"
#include "app/game/Pgn.h"
#include "app/game/maindefine.h"
#include "app/game/utility.h"
#include "base/Dialogs.h"
#include "platform/UserFiles.h"

namespace {

// A FEN line is under 100 characters: no more of a file is read than this, of which
// the first line is taken.
constexpr std::size_t MAX_POSITION_LINE = 64 * 1024;

// An item, with the usual key of its kind shown beside it where it has one. The keys
// work wherever the main window has the focus, the 3D board included; a text field
// that has the focus keeps its own (copy, paste, undo) first.
QAction* MenuItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& key = QKeySequence()) {
  QAction* action = menu->addAction(QString::fromLatin1(caption));
  action->setObjectName(QString::fromLatin1(name));
  if (!key.isEmpty()) action->setShortcut(key);
  return action;
}

QAction* CheckableItem(QMenu* menu, const char* name, const char* caption, bool checked) {
  QAction* action = MenuItem(menu, name, caption);
  action->setCheckable(true);
  action->setChecked(checked);
  return action;
}

// Runs `handler` on a click of `item`. A checkable item is first put back as it was
// before the click: the handlers check and uncheck the items themselves, and leave them
// as they were when they do nothing.
void OnClick(QAction* item, std::function<void()> handler) {
  QObject::connect(item, &QAction::triggered, item, [item, handler = std::move(handler)] {
    if (item->isCheckable()) item->setChecked(!item->isChecked());
    RunGuarded(handler);
  });
}

// Whether `path` ends in `extension` (".fen") in any letter case.
bool HasExtension(const std::string& path, const char* extension) {
  std::string found = std::filesystem::path(path).extension().string();
  for (char& c : found) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return found == extension;
}

// The user as a game's tags name a player: the login name, or "Player".
std::string UserPlayerName() {
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name && *entry->pw_name) return entry->pw_name;
  if (const char* user = std::getenv("USER"); user && *user) return user;
  return "Player";
}

}  // namespace

bool TForm1::TakePosition(const std::string& where, const std::string& taken) {
  TBitBoards board;
  TGameRights rights;
  // With the side to move of an old position file, which did not keep it. Editors that
  // save text as UTF-8 may put a byte order mark first, and a copy from such a file
  // brings it along: the reader passes it over.
  if (const std::string error = ReadFenToPlay(taken, board, rights); !error.empty()) {
    Dialogs().ShowMessage(where + " holds no position: " + error);
    return false;
  }
  if (const std::string impossible = ImpossiblePositionText(board, rights.SideToMove); !impossible.empty()) {
    Dialogs().ShowMessage(where + " holds a position that no game can reach: " + impossible);
    return false;
  }
  Game.SetPosition(board, rights);
  return true;
}

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Form1"));
  // Read before anything shows them; what could not be read is said once the board is
  // there.
  SettingsFile = UserSettingsPath();
  FSettingsNote = ReadUserSettings(SettingsFile, UserSettings);
  resize(623, 548);
  ClipboardLine = new QLineEdit(QStringLiteral("clipboard"), this);
  ClipboardLine->setObjectName(QStringLiteral("Edit1"));
  ClipboardLine->hide();
  statusBar()->setObjectName(QStringLiteral("StatusBar1"));
  StatusLabel = new QLabel(statusBar());
  StatusLabel->setObjectName(QStringLiteral("StatusText"));
  // It shows what engines and files say.
  StatusLabel->setTextFormat(Qt::PlainText);
  statusBar()->addWidget(StatusLabel, 1);
  BuildMenus();
  BoardWindowTimer = NamedTimer(this, "Timer1", 1);
  BoardWindowTimer->setSingleShot(true);
  connect(BoardWindowTimer, &QTimer::timeout, this, Guarded([this] { MakeBoardWindow(); }));
  MaximiseBoardTimer = NamedTimer(this, "maxmizeopengl", 1000);
  connect(MaximiseBoardTimer, &QTimer::timeout, this, Guarded([this] { KeepBoardMaximised(); }));
  MaximiseBoardTimer->start();
  StartUp();
}

TForm1::~TForm1() {
  // The board window goes first, while the items it touches are still here.
  std::unique_ptr<QMdiSubWindow> frame(BoardFrame.data());
}

void TForm1::BuildMenus() {
  menuBar()->setObjectName(QStringLiteral("MainMenu1"));
  FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
  FileMenu->setObjectName(QStringLiteral("File1"));
  LoadPositionItem = MenuItem(FileMenu, "LoadPosition1", "&Load Position...", QKeySequence(Qt::CTRL | Qt::Key_O));
  SavePositionItem = MenuItem(FileMenu, "Save1", "&Save Position", QKeySequence(Qt::CTRL | Qt::Key_S));
  SavePositionAsItem =
      MenuItem(FileMenu, "SaveAs1", "Save Position &As...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  CopyPositionItem =
      MenuItem(FileMenu, "Savepositiontoclipboard1", "C&opy Position to Clipboard", QKeySequence(Qt::CTRL | Qt::Key_C));
  PastePositionItem =
      MenuItem(FileMenu, "P1", "&Paste Position from Clipboard", QKeySequence(Qt::CTRL | Qt::Key_V));
  FileMenu->addSeparator();
  LoadGameItem = MenuItem(FileMenu, "LoadGame1", "Load &Game...");
  SaveGameAsItem = MenuItem(FileMenu, "SaveGameAs1", "Save Game As...");
  CopyGameItem = MenuItem(FileMenu, "CopyGame1", "Copy Game", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  PasteGameItem = MenuItem(FileMenu, "PasteGame1", "Paste Game", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
  FileMenu->addSeparator();
  ExitItem = MenuItem(FileMenu, "Close1", "&Exit", QKeySequence(Qt::CTRL | Qt::Key_Q));

  GameMenu = menuBar()->addMenu(QStringLiteral("&Game"));
  GameMenu->setObjectName(QStringLiteral("Game1"));
  NewGameItem = MenuItem(GameMenu, "New2", "&New", QKeySequence(Qt::CTRL | Qt::Key_N));
  TakeBackItem = MenuItem(GameMenu, "TakeBack1", "&Take Back", QKeySequence(Qt::CTRL | Qt::Key_Z));
  TakeBackItem->setEnabled(false);
  GameMenu->addSeparator();
  PlayLightItem = CheckableItem(GameMenu, "bianco_checked", "Move Ligth", true);
  PlayDarkItem = CheckableItem(GameMenu, "nero_checked", "Move Dark", false);
  PlayLightItem->setEnabled(false);
  PlayDarkItem->setEnabled(false);
  HintItem = MenuItem(GameMenu, "Hint1", "&Hint", QKeySequence(Qt::CTRL | Qt::Key_H));
  HintItem->setEnabled(false);
  GameMenu->addSeparator();
  PromoteToQueenItem =
      CheckableItem(GameMenu, "PromoteToQueen1", "Always Promote to &Queen", UserSettings.AlwaysPromoteToQueen);
  EnginePaceItem = MenuItem(GameMenu, "EnginePace1", "Engine &Pace...");

  ViewMenu = menuBar()->addMenu(QStringLiteral("&View"));
  ViewMenu->setObjectName(QStringLiteral("View1"));
  ClassicMenu = ViewMenu->addMenu(QStringLiteral("Classic"));
  ClassicMenu->setObjectName(QStringLiteral("Classic1Menu"));
  ClassicItem = ClassicMenu->menuAction();
  ClassicItem->setObjectName(QStringLiteral("Classic1"));
  ClassicItem->setCheckable(true);
  for (int n = 1; n <= 5; ++n) {
    std::string name = "N" + std::to_string(n);
    std::string caption = std::to_string(n);
    QAction* item = CheckableItem(ClassicMenu, name.c_str(), caption.c_str(), false);
    ClassicPictureItems[n - 1] = item;
    OnClick(item, [this, n] { n == 1 ? SwitchToClassicBoard() : ShowClassicPicture(n); });
  }
  ArtisticItem = CheckableItem(ViewMenu, "Artistic1", "Artistic", true);
  ArtisticItem->setEnabled(false);
  ViewMenu->setDefaultAction(ArtisticItem);
  ViewMenu->addSeparator();
  MovesItem = CheckableItem(ViewMenu, "Moves1", "&Moves", UserSettings.MovesShown);
  MovesItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));

  HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
  HelpMenu->setObjectName(QStringLiteral("Help1"));
  AboutItem = MenuItem(HelpMenu, "about2", "About Brovanel...");
  AboutItem->setVisible(false);

  OnClick(LoadPositionItem, [this] { LoadPositionAndName(); });
  OnClick(SavePositionItem, [this] { SavePositionAndName(); });
  OnClick(SavePositionAsItem, [this] { SavePositionAs(); });
  OnClick(CopyPositionItem, [this] { CopyPosition(); });
  OnClick(PastePositionItem, [this] { PastePosition(); });
  OnClick(LoadGameItem, [this] { LoadGame(); });
  OnClick(SaveGameAsItem, [this] { SaveGameAs(); });
  OnClick(CopyGameItem, [this] { CopyGame(); });
  OnClick(PasteGameItem, [this] { PasteGame(); });
  OnClick(ExitItem, [this] { ExitProgram(); });
  OnClick(NewGameItem, [this] {
    if (FormOpengl) FormOpengl->NewMatch();
  });
  OnClick(TakeBackItem, [this] {
    if (FormOpengl) FormOpengl->TakeBack();
  });
  OnClick(HintItem, [this] {
    if (FormOpengl) FormOpengl->AskHint();
  });
  OnClick(EnginePaceItem, [this] {
    if (FormOpengl) FormOpengl->ChooseEnginePace();
  });
  OnClick(PromoteToQueenItem, [this] { SetAlwaysPromoteToQueen(!PromoteToQueenItem->isChecked()); });
  OnClick(MovesItem, [this] {
    if (FormOpengl) FormOpengl->SetMovesShown(!FormOpengl->MovesShown());
  });
  OnClick(PlayLightItem, [this] { PlayLight(); });
  OnClick(PlayDarkItem, [this] { PlayDark(); });
  OnClick(ArtisticItem, [this] { SwitchToArtisticBoard(); });
  OnClick(AboutItem, [this] { ShowAbout(); });
}

void TForm1::StartUp() {
  SetCaption(PROGRAM_CAPTION);
  // The application's name, not its display name: the window system would add a display
  // name to every window's title, after the caption that already holds it.
  QCoreApplication::setApplicationName(QStringLiteral("Brovanel"));
  // The first argument names a look file (the board window loads it), never a
  // position: saving a position must not overwrite it.
  PositionFile.clear();
  // The screen's size also where no window manager maximises the window.
  if (const QScreen* display = screen()) resize(display->availableGeometry().size());
  setWindowState(windowState() | Qt::WindowMaximized);
  show();
  InitBoardState();
  BoardWindowTimer->start();
  Folders = TProgramFolders::Of(QCoreApplication::applicationDirPath().toStdString());
}

void TForm1::InitBoardState() {
  Game.LoadFen(START_POSITION_FEN);
}

void TForm1::MakeBoardWindow() {
  BoardWindowTimer->stop();
  AboutItem->setVisible(true);
  MdiArea = new QMdiArea(this);
  MdiArea->setObjectName(QStringLiteral("MdiArea"));
  setCentralWidget(MdiArea);
  // At once, not one tick later as a new child of a shown window would be.
  MdiArea->show();
  auto* board = new TFormOpengl(this, Game, Folders);
  FormOpengl = board;
  // Always maximised in the area, and not closed on its own: the program ends with the
  // main window.
  BoardFrame = MdiArea->addSubWindow(board, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                Qt::WindowMinMaxButtonsHint);
  BoardFrame->showMaximized();
  board->View().show();
  if (!FSettingsNote.empty()) board->ShowNotice(FSettingsNote);
}

void TForm1::KeepBoardMaximised() {
  if (BoardFrame && !BoardFrame->isMaximized()) BoardFrame->showMaximized();
}

void TForm1::RefreshBoard() {
  if (FormOpengl) FormOpengl->RefreshPieces();
}

void TForm1::SetCaption(const std::string& text) {
  FCaption = text;
  setWindowTitle(QString::fromStdString(text));
}

void TForm1::SetStatusText(const std::string& text) { StatusLabel->setText(QString::fromStdString(text)); }

std::string TForm1::StatusText() const { return StatusLabel->text().toStdString(); }

bool TForm1::LoadPositionFile(const std::string& path) {
  std::string text;
  try {
    text = ReadRegularFile(path, MAX_POSITION_LINE);
  } catch (const EFileError& failure) {
    Dialogs().ShowMessage("Cannot read the position file " + path + ": " + failure.Reason());
    return false;
  }
  std::string_view line(text);
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return TakePosition("The file " + path, std::string(line));
}

bool TForm1::SavePositionFile(const std::string& path) {
  try {
    WriteFileAtomically(path, Game.FileFen());
  } catch (const EFileError& failure) {
    Dialogs().ShowMessage("Cannot write the position file " + path + ": " + failure.Reason());
    return false;
  }
  return true;
}

bool TForm1::OpenPosition() {
  std::string name = POSITION_FILTER;
  if (!Dialogs().OpenFile(POSITION_FILTER, name)) return false;
  // Only a file that held a position becomes the one Save writes to.
  if (!LoadPositionFile(name)) return false;
  SetPositionFile(name);
  ShowTakenPosition();
  return true;
}

void TForm1::LoadPositionAndName() {
  if (OpenPosition()) SetCaption(std::string(PROGRAM_CAPTION) + " " + PositionFile);
}

bool TForm1::ChooseSaveFileName(std::string& name) {
  std::string chosen = PositionFile.empty() ? std::string(POSITION_FILTER) : PositionFile;
  if (!Dialogs().SaveFile(POSITION_FILTER, chosen) || chosen.empty()) return false;
  if (!HasExtension(chosen, ".fen")) chosen += ".fen";
  name = chosen;
  return true;
}

void TForm1::SetPositionFile(const std::string& name) {
  PositionFile = name;
  const std::string naming = std::string(PROGRAM_CAPTION) + " ";
  if (FCaption.rfind(naming, 0) == 0) SetCaption(naming + name);
  if (FormOpengl && FormOpengl->windowTitle().startsWith(QString::fromStdString(naming)))
    FormOpengl->setWindowTitle(QString::fromStdString(naming + name));
}

bool TForm1::SavePosition() {
  std::string name = PositionFile;
  if (name.empty() || SaveAsRequested) {
    SaveAsRequested = false;
    // A cancelled dialog saves nothing, not even under the name already known.
    if (!ChooseSaveFileName(name)) return false;
  }
  // A name whose file could not be written is not kept: Save goes on with the file
  // before it, which the captions still name.
  if (!SavePositionFile(name)) return false;
  SetPositionFile(name);
  return true;
}

void TForm1::SavePositionAndName() {
  if (SavePosition()) SetCaption(std::string(PROGRAM_CAPTION) + " " + PositionFile);
}

void TForm1::SavePositionAs() {
  SaveAsRequested = true;
  SavePositionAndName();
}

void TForm1::CopyPosition() {
  ClipboardLine->clear();
  ClipboardLine->setText(QString::fromStdString(Game.ClipboardFen()));
  ClipboardLine->selectAll();
  ClipboardLine->copy();
}

void TForm1::PastePosition() {
  ClipboardLine->clear();
  ClipboardLine->paste();
  if (!TakePosition("The clipboard", ClipboardLine->text().toStdString())) return;
  ShowTakenPosition();
}

void TForm1::ShowTakenPosition() {
  RefreshBoard();
  if (FormOpengl) FormOpengl->GivePositionToEngine();
}

void TForm1::ExitProgram() { close(); }

bool TForm1::TakeGame(const std::string& where, const std::string& text) {
  TPgnGame pgn;
  if (const std::string error = ReadPgn(text, pgn); !error.empty()) {
    Dialogs().ShowMessage(where + " holds no game that can be played: " + error);
    return false;
  }
  Game.LoadGame(pgn);
  ShowTakenPosition();
  return true;
}

void TForm1::LoadGame() {
  std::string name = FGameFile.empty() ? std::string(GAME_FILTER) : FGameFile;
  if (!Dialogs().OpenFile(GAME_FILTER, name)) return;
  std::string text;
  try {
    // One byte more than a game may have, so that the reader can say it is too long.
    text = ReadRegularFile(name, MAX_PGN_TEXT + 1);
  } catch (const EFileError& failure) {
    Dialogs().ShowMessage("Cannot read the game file " + name + ": " + failure.Reason());
    return;
  }
  if (TakeGame("The file " + name, text)) FGameFile = name;
}

std::string TForm1::GamePgn() const {
  const std::string user = UserPlayerName();
  // Without an engine the user played both sides.
  const std::string engine = FormOpengl && FormOpengl->Engine() ? FormOpengl->Engine()->Name() : user;
  const bool userLight = UserSide() == TSide::Light;
  return WritePgn(Game.AsPgn({{"Event", GAME_EVENT},
                              {"Site", "?"},
                              {"Round", "-"},
                              {"White", userLight ? user : engine},
                              {"Black", userLight ? engine : user}}));
}

bool TForm1::SaveGameFile(const std::string& path) {
  try {
    WriteFileAtomically(path, GamePgn());
  } catch (const EFileError& failure) {
    Dialogs().ShowMessage("Cannot write the game file " + path + ": " + failure.Reason());
    return false;
  }
  return true;
}

void TForm1::SaveGameAs() {
  std::string name = FGameFile.empty() ? std::string(GAME_FILTER) : FGameFile;
  if (!Dialogs().SaveFile(GAME_FILTER, name) || name.empty()) return;
  if (!HasExtension(name, ".pgn")) name += ".pgn";
  if (SaveGameFile(name)) FGameFile = name;
}

void TForm1::CopyGame() { QGuiApplication::clipboard()->setText(QString::fromStdString(GamePgn())); }

void TForm1::PasteGame() { TakeGame("The clipboard", QGuiApplication::clipboard()->text().toStdString()); }

void TForm1::SetAlwaysPromoteToQueen(bool always) {
  PromoteToQueenItem->setChecked(always);
  UserSettings.AlwaysPromoteToQueen = always;
  SaveSettings();
}

void TForm1::SaveSettings() {
  try {
    WriteUserSettings(SettingsFile, UserSettings);
  } catch (const EFileError& failure) {
    if (FormOpengl) FormOpengl->ShowNotice("The settings cannot be kept in " + SettingsFile + ": " + failure.Reason());
  }
}

void TForm1::ShowGameActions(bool canTakeBack, bool movesShown, bool canAskHint) {
  TakeBackItem->setEnabled(canTakeBack);
  HintItem->setEnabled(canAskHint);
  MovesItem->setChecked(movesShown);
}

void TForm1::PlayLight() {
  PlayLightItem->setChecked(true);
  PlayDarkItem->setChecked(false);
  if (FormOpengl) FormOpengl->UserSideChanged();
}

void TForm1::PlayDark() {
  PlayLightItem->setChecked(false);
  PlayDarkItem->setChecked(true);
  if (FormOpengl) FormOpengl->UserSideChanged();
}

TSide TForm1::UserSide() const { return PlayLightItem->isChecked() ? TSide::Light : TSide::Dark; }

void TForm1::SetSideChoiceEnabled(bool enabled) {
  PlayLightItem->setEnabled(enabled);
  PlayDarkItem->setEnabled(enabled);
}

TLookBoard TForm1::CheckedBoard() const {
  TLookBoard board;
  if (ArtisticItem->isChecked()) return board;
  board.Classic = true;
  for (int n = 1; n <= 5 && board.Picture == 0; ++n)
    if (ClassicPictureItems[n - 1]->isChecked()) board.Picture = n;
  return board;
}

void TForm1::CheckViewItems(bool classic, int picture) {
  ClassicItem->setChecked(classic);
  ClassicItem->setEnabled(true);
  for (int n = 1; n <= 5; ++n) ClassicPictureItems[n - 1]->setChecked(classic && n == picture);
  ArtisticItem->setChecked(!classic);
  ArtisticItem->setEnabled(classic);
}

void TForm1::SwitchToClassicBoard() {
  if (!FormOpengl || !FormOpengl->ShowClassicBoard()) return;
  FormOpengl->LoadLookFile(Folders.App + "/conf/classic1.bvl");
  CheckViewItems(true, 1);
  FormOpengl->SetBoardLookButtonsVisible(false);
}

void TForm1::ShowClassicPicture(int n) {
  if (!ClassicItem->isChecked()) SwitchToClassicBoard();
  for (int k = 1; k <= 5; ++k) ClassicPictureItems[k - 1]->setChecked(k == n);
  if (FormOpengl) FormOpengl->LoadLookFile(Folders.App + "/conf/classic" + std::to_string(n) + ".bvl");
}

void TForm1::SwitchToArtisticBoard() {
  if (!FormOpengl || !FormOpengl->LoadArtisticBoard()) return;
  CheckViewItems(false, 0);
  FormOpengl->SetBoardLookButtonsVisible(true);
}

void TForm1::ShowAbout() {
  if (FormOpengl) FormOpengl->ShowAboutBox();
}

void TForm1::closeEvent(QCloseEvent* event) {
  bool closable = true;
  RunGuarded([this, &closable] { closable = !FormOpengl || FormOpengl->QuitBeforeClose([this] { close(); }); });
  if (closable)
    event->accept();
  else
    event->ignore();
}
