// The board window's page "Winboard Engines": the list of engines found in the
// engines folder and its sub-folders or added by hand, loading and unloading one, and
// the lines exchanged with it.

#include "app/windows/Main.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <unistd.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "FormSupport.h"
#include "app/game/maindefine.h"
#include "app/game/utility.h"
#include "base/Strings.h"

namespace fs = std::filesystem;

namespace {

constexpr char PLEASE_SELECT_TEXT[] = "Please select an engine";
constexpr char FILE_NOT_FOUND_TEXT[] = "File not found: ";
constexpr char NO_ENGINE_ERROR_TEXT[] = "error NO CHESS ENGINE LOADED";
constexpr char WHAT_TEXT[] = "     What ?     ";

// The names of the entries of `folder` that `wanted` accepts, in name order; none
// when the folder cannot be read.
std::vector<std::string> EntriesOf(const std::string& folder, bool (*wanted)(const fs::directory_entry&)) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (wanted(*it)) names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A program: a regular file (or a link to one) that we may execute.
bool IsProgram(const fs::directory_entry& entry) {
  std::error_code error;
  return entry.is_regular_file(error) && ::access(entry.path().c_str(), X_OK) == 0;
}

bool IsFolder(const fs::directory_entry& entry) {
  std::error_code error;
  return entry.is_directory(error);
}

QPushButton* NamedButton(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

QPlainTextEdit* NamedMemo(QWidget* parent, const char* name) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setReadOnly(true);
  // A chatty engine must not grow the memory without end: the oldest lines go.
  memo->setMaximumBlockCount(TFormOpengl::MEMO_MAX_LINES);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  return memo;
}

// The protocol box's choices, in their order: to be found, then each protocol.
constexpr std::optional<TEngineProtocol> PROTOCOL_CHOICES[] = {std::nullopt, TEngineProtocol::Winboard,
                                                               TEngineProtocol::Uci};

}  // namespace

QWidget* TFormOpengl::BuildEnginePage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet2"));
  auto* pageLayout = new QVBoxLayout(page);
  EnginePages = new QTabWidget(page);
  EnginePages->setObjectName(QStringLiteral("PageControl2"));
  pageLayout->addWidget(EnginePages);

  EngineChoicePage = new QWidget;
  EngineChoicePage->setObjectName(QStringLiteral("TabSheet4"));
  auto* choice = new QGridLayout(EngineChoicePage);
  ChooseEngineButton = NamedButton(EngineChoicePage, "BitBtn1", "Chose Engine");
  EnginePathEdit = new QLineEdit(EngineChoicePage);
  EnginePathEdit->setObjectName(QStringLiteral("engineedit"));
  EngineParametersEdit = new QLineEdit(EngineChoicePage);
  EngineParametersEdit->setObjectName(QStringLiteral("parameter"));
  AddEngineButton = NamedButton(EngineChoicePage, "BitBtn3", "Add");
  choice->addWidget(ChooseEngineButton, 0, 0);
  choice->addWidget(new QLabel(QStringLiteral("Parameter"), EngineChoicePage), 0, 1);
  choice->addWidget(EnginePathEdit, 0, 2);
  choice->addWidget(new QLabel(QStringLiteral("Parameters"), EngineChoicePage), 1, 1);
  choice->addWidget(EngineParametersEdit, 1, 2);
  choice->addWidget(AddEngineButton, 1, 3);
  EngineList = new QListWidget(EngineChoicePage);
  EngineList->setObjectName(QStringLiteral("enginelist"));
  EngineParametersList = new QListWidget(EngineChoicePage);
  EngineParametersList->setObjectName(QStringLiteral("parengine"));
  FolderList = new QListWidget(EngineChoicePage);
  FolderList->setObjectName(QStringLiteral("DirectoryListBox1"));
  auto* lists = new QHBoxLayout;
  lists->addWidget(EngineList, 3);
  lists->addWidget(EngineParametersList, 1);
  lists->addWidget(FolderList, 2);
  choice->addLayout(lists, 2, 0, 1, 4);
  choice->setRowStretch(2, 1);
  choice->setColumnStretch(2, 1);
  LoadEngineButton = NamedButton(EngineChoicePage, "BitBtn2", "Load Engine");
  LoadEngineButton->setEnabled(false);
  ProtocolBox = new QComboBox(EngineChoicePage);
  ProtocolBox->setObjectName(QStringLiteral("ProtocolBox"));
  ProtocolBox->addItems({QStringLiteral("Find out"), QStringLiteral("Winboard"), QStringLiteral("UCI")});
  ProtocolBox->setEnabled(false);
  UnloadEngineButton = NamedButton(EngineChoicePage, "unload", "Unload Engine");
  UnloadEngineButton->hide();
  auto* loading = new QHBoxLayout;
  loading->addWidget(LoadEngineButton);
  loading->addWidget(UnloadEngineButton);
  loading->addWidget(new QLabel(QStringLiteral("Protocol:"), EngineChoicePage));
  loading->addWidget(ProtocolBox);
  loading->addStretch(1);
  choice->addLayout(loading, 3, 0, 1, 4);
  EnginePages->addTab(EngineChoicePage, QStringLiteral("Engines"));

  EngineExchangePage = new QWidget;
  EngineExchangePage->setObjectName(QStringLiteral("TabSheet3"));
  auto* exchange = new QVBoxLayout(EngineExchangePage);
  ReceivedMemo = NamedMemo(EngineExchangePage, "Memoinput1");
  QFont received = ReceivedMemo->font();
  received.setPixelSize(16);
  ReceivedMemo->setFont(received);
  SentMemo = NamedMemo(EngineExchangePage, "Memoout");
  CommandBox = new QComboBox(EngineExchangePage);
  CommandBox->setObjectName(QStringLiteral("edit1"));
  CommandBox->setEditable(true);
  // The history grows only by the lines sent, without repeats.
  CommandBox->setInsertPolicy(QComboBox::NoInsert);
  CommandBox->setEnabled(false);
  SendButton = NamedButton(EngineExchangePage, "send", "Send to Engine");
  SendButton->setEnabled(false);
  EnginePathLabel = new QLabel(EngineExchangePage);
  EnginePathLabel->setObjectName(QStringLiteral("label5"));
  // It shows the engine's path, which may hold anything.
  EnginePathLabel->setTextFormat(Qt::PlainText);
  QFont heavy(QStringLiteral("Arial Black"));
  heavy.setWeight(QFont::Black);
  EnginePathLabel->setFont(heavy);
  exchange->addWidget(new QLabel(QStringLiteral("Received:"), EngineExchangePage));
  exchange->addWidget(ReceivedMemo, 3);
  exchange->addWidget(new QLabel(QStringLiteral("Sended:"), EngineExchangePage));
  exchange->addWidget(SentMemo, 1);
  exchange->addWidget(new QLabel(QStringLiteral("Winboard command:"), EngineExchangePage));
  auto* command = new QHBoxLayout;
  command->addWidget(CommandBox, 1);
  command->addWidget(SendButton);
  exchange->addLayout(command);
  exchange->addWidget(EnginePathLabel);
  EnginePages->addTab(EngineExchangePage, QStringLiteral("Select"));

  EngineChoicePage->installEventFilter(this);
  connect(FolderList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    std::string folder = item->data(Qt::UserRole).toString().toStdString();
    RunGuarded([this, folder] { ChooseEngineFolder(folder); });
  });
  connect(ChooseEngineButton, &QPushButton::clicked, this, Guarded([this] { ChooseEngineFile(); }));
  connect(AddEngineButton, &QPushButton::clicked, this, Guarded([this] { AddEngine(); }));
  connect(LoadEngineButton, &QPushButton::clicked, this, Guarded([this] { LoadSelectedEngine(); }));
  connect(EngineList, &QListWidget::itemDoubleClicked, this, Guarded([this] { LoadSelectedEngine(); }));
  connect(EngineList, &QListWidget::itemSelectionChanged, this, Guarded([this] { ShowEngineProtocol(); }));
  connect(ProtocolBox, &QComboBox::activated, this, [this](int choice) { RunGuarded([&] { ChooseEngineProtocol(choice); }); });
  connect(UnloadEngineButton, &QPushButton::clicked, this, Guarded([this] { UnloadEngine(); }));
  connect(SendButton, &QPushButton::clicked, this, Guarded([this] { SendCommandLine(); }));
  return page;
}

void TFormOpengl::PointFolderList(const std::string& folder) {
  // The folder itself, its parent and its sub-folders; activating one chooses it.
  FolderList->clear();
  auto add = [this](const QString& text, const std::string& path) {
    auto* item = new QListWidgetItem(text, FolderList);
    item->setData(Qt::UserRole, ToQString(path));
  };
  add(ToQString(folder), folder);
  fs::path parent = fs::path(folder).lexically_normal().parent_path();
  if (!parent.empty() && parent != fs::path(folder)) add(QStringLiteral(".."), parent.string());
  for (const std::string& name : EntriesOf(folder, IsFolder)) add(ToQString(name), JoinPath(folder, name));
  FolderList->setCurrentRow(0);
}

void TFormOpengl::ScanEngineFolder(const std::string& folder) {
  for (const std::string& name : EntriesOf(folder, IsProgram)) {
    EngineList->addItem(ToQString(JoinPath(folder, name)));
    EngineParametersList->addItem(QString());
  }
}

void TFormOpengl::ScanEngineFolders() {
  ScanEngineFolder(Folders.Engines);
  // One level of sub-folders, no deeper.
  for (const std::string& name : EntriesOf(Folders.Engines, IsFolder))
    ScanEngineFolder(JoinPath(Folders.Engines, name));
}

void TFormOpengl::ListEngines() {
  EngineList->clear();
  EngineParametersList->clear();
  ScanEngineFolders();
  LoadEngineButton->setEnabled(true);
  PointFolderList(Folders.Engines);
  ShowEngineProtocol();
}

void TFormOpengl::ChooseEngineFolder(const std::string& folder) {
  Folders.Engines = folder;
  EngineList->clear();
  EngineParametersList->clear();
  ScanEngineFolders();
  LoadEngineButton->setEnabled(true);
  PointFolderList(Folders.Engines);
  ShowEngineProtocol();
}

void TFormOpengl::ChooseEngineFile() {
  std::string path = Folders.Engines;
  if (!Dialogs().OpenFile(std::string(), path)) return;
  EnginePathEdit->setText(ToQString(path));
  ShowStatusNote(TStatusNote::EngineParameters);
}

void TFormOpengl::AddEngine() {
  QString path = EnginePathEdit->text().trimmed();
  if (path.isEmpty()) return;
  EngineList->addItem(path);
  EngineParametersList->addItem(EngineParametersEdit->text());
  LoadEngineButton->setEnabled(true);
  EnginePathEdit->clear();
  EngineParametersEdit->clear();
}

int TFormOpengl::SelectedEngineIndex() const {
  for (int i = 0; i < EngineList->count(); ++i)
    if (EngineList->item(i)->isSelected()) return i;
  return -1;
}

void TFormOpengl::LoadSelectedEngine() { LoadEngine(std::string(), std::string()); }

void TFormOpengl::ShowEngineProtocol() {
  const int i = SelectedEngineIndex();
  ProtocolBox->setEnabled(i >= 0 && Owner);
  if (i < 0 || !Owner) return;
  const auto& protocols = Owner->Settings().EngineProtocols;
  const auto known = protocols.find(EngineList->item(i)->text().toStdString());
  const std::optional<TEngineProtocol> protocol =
      known == protocols.end() ? std::nullopt : std::optional<TEngineProtocol>(known->second);
  ProtocolBox->setCurrentIndex(
      static_cast<int>(std::find(std::begin(PROTOCOL_CHOICES), std::end(PROTOCOL_CHOICES), protocol) -
                       std::begin(PROTOCOL_CHOICES)));
}

void TFormOpengl::ChooseEngineProtocol(int choice) {
  const int i = SelectedEngineIndex();
  if (i < 0 || !Owner || choice < 0 || choice >= static_cast<int>(std::size(PROTOCOL_CHOICES))) return;
  const std::string path = EngineList->item(i)->text().toStdString();
  auto& protocols = Owner->Settings().EngineProtocols;
  if (const std::optional<TEngineProtocol> protocol = PROTOCOL_CHOICES[choice])
    protocols[path] = *protocol;
  else
    protocols.erase(path);
  Owner->SaveSettings();
}

void TFormOpengl::LoadEngine(const std::string& enginePath, const std::string& engineParameters) {
  std::string path = enginePath;
  std::string parameters = engineParameters;
  if (path.empty()) {
    int i = SelectedEngineIndex();
    if (i < 0) {
      Dialogs().ShowMessage(PLEASE_SELECT_TEXT);
      return;
    }
    path = EngineList->item(i)->text().toStdString();
    std::error_code error;
    if (!fs::exists(path, error)) {
      Dialogs().ShowMessage(FILE_NOT_FOUND_TEXT + path);
      return;
    }
    parameters.clear();
    if (i < EngineParametersList->count()) parameters = EngineParametersList->item(i)->text().toStdString();
  }
  QuitEngine();
  ReceivedMemo->clear();
  FReceivedLineOpen = false;
  SentMemo->clear();
  QFont small = ReceivedMemo->font();
  small.setPointSize(8);
  ReceivedMemo->setFont(small);

  bool enginePlaysLight = Owner && Owner->UserSide() == TSide::Dark;
  TDispatcher dispatch = [this](std::function<void()> work) {
    QMetaObject::invokeMethod(
        this, [work = std::move(work)] { RunGuarded(work); }, Qt::QueuedConnection);
  };
  TScheduler schedule = [this](std::chrono::milliseconds delay, std::function<void()> work) {
    // Precise: a coarse timer may fire a long wait up to 5 % early.
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [work = std::move(work)] { RunGuarded(work); });
  };
  // The opening commands start a new game (and one playing light moves at once from
  // the start): a game on the board is given up, and the user is told so. The board is
  // locked until the engine has started and, when it plays light, until its first move
  // has been shown (MoveLock).
  const bool newGame = Game.ClipboardFen() != START_POSITION_FEN;
  // The protocol kept for the engine's file, or none: it is found at this start.
  std::optional<TEngineProtocol> protocol;
  if (Owner)
    if (const auto known = Owner->Settings().EngineProtocols.find(path); known != Owner->Settings().EngineProtocols.end())
      protocol = known->second;
  auto onStarted = [this, newGame, path] {
    FGameBeforeEngine.reset();
    // What was found is kept for the next load, and shown.
    if (EngineObj && EngineObj->ProtocolFound() && Owner) {
      Owner->Settings().EngineProtocols[path] = EngineObj->Protocol();
      Owner->SaveSettings();
      ShowEngineProtocol();
    }
    if (EngineObj) EnginePathLabel->setText(ToQString(path + "  (" + ProtocolName(EngineObj->Protocol()) + ")"));
    ForgetStatusNotes();
    // With the user to move from the start the engine is ready for the first move.
    FStatus.EngineReady = true;
    FStatus.EngineNewGame = newGame;
    ShowStatus();
  };
  EngineObj = tloadengine::Start(path, parameters, Game, this, enginePlaysLight, std::move(dispatch),
                                 std::move(schedule), std::move(onStarted), FEngineDelays, protocol);
  if (!EngineObj) {
    // Reported by the start; the engine before it, if any, is gone too.
    UnloadEngine();
    return;
  }
  FGameBeforeEngine = Game.Snapshot();
  // Its pace, and the game's clocks when there are.
  if (Owner) EngineObj->SetPace(Owner->Settings().Pace);
  EngineObj->SetClocks([this, side = EngineObj->EngineSide()]() -> std::optional<TEngineClocks> {
    if (!FClocks.Enabled()) return std::nullopt;
    return FClocks.ForEngine(side);
  });
  Game.LoadFen(START_POSITION_FEN);
  if (Owner) Owner->RefreshBoard();
  FNoEngineYet = false;
  ForgetStatusNotes();
  FStatus.EngineNewGame = newGame;
  ShowStatus();

  EngineCaption = fs::path(path).filename().string();
  SetCaption(HOST_ENGINE_CAPTION + EngineCaption);
  EngineWatchTimer->start();
  UnloadEngineButton->show();
  UnloadEngineButton->setText(ToQString("Unload " + EngineCaption + " "));
  // 15 pixels a letter of the name, but never narrower than its caption.
  UnloadEngineButton->setFixedWidth(
      std::max(15 * static_cast<int>(EngineCaption.size()), UnloadEngineButton->sizeHint().width()));
  SendButton->setEnabled(true);
  CommandBox->setEnabled(true);
  EnginePathLabel->setText(ToQString(path));
  EnginePages->setCurrentWidget(EngineExchangePage);
  SetEngineSideItemsEnabled(false);
}

void TFormOpengl::QuitEngine() {
  // Nothing it would still say belongs to the game on the board.
  FUserMoveSent.reset();
  if (!EngineObj) return;
  // An engine that could not start (one that ended at once) never began its new game:
  // the user's game comes back as it was.
  if (FGameBeforeEngine && !EngineObj->HasStarted()) {
    Game.Restore(*FGameBeforeEngine);
    if (Owner) Owner->RefreshBoard();
  }
  FGameBeforeEngine.reset();
  // An engine that goes searches for nothing: the board is the user's when the user's
  // side is to move (MoveLock).
  Retire(std::move(EngineObj));
  EngineCaption = PROGRAM_CAPTION;
  SetCaption(std::string(HOST_ENGINE_CAPTION) + PROGRAM_CAPTION);
}

void TFormOpengl::Retire(std::unique_ptr<tloadengine> engine) {
  tloadengine* quitting = engine.get();
  FQuitting.push_back(std::move(engine));
  // Freed from the event loop, not from inside its own quit.
  quitting->BeginQuit([this, quitting] {
    QMetaObject::invokeMethod(this, [this, quitting] { RunGuarded([this, quitting] { EngineGone(quitting); }); },
                              Qt::QueuedConnection);
  });
}

void TFormOpengl::EngineGone(tloadengine* engine) {
  auto found = std::find_if(FQuitting.begin(), FQuitting.end(),
                            [engine](const std::unique_ptr<tloadengine>& quitting) { return quitting.get() == engine; });
  if (found == FQuitting.end()) return;
  std::unique_ptr<tloadengine> gone = std::move(*found);
  FQuitting.erase(found);
  gone.reset();
  if (FQuitting.empty() && FWhenClosable) {
    std::function<void()> whenClosable = std::move(FWhenClosable);
    FWhenClosable = nullptr;
    whenClosable();
  }
}

void TFormOpengl::UnloadEngine() {
  EngineWatchTimer->stop();
  UnloadEngineButton->hide();
  SendButton->setEnabled(false);
  CommandBox->setEnabled(false);
  QuitEngine();
  EnginePathLabel->clear();
  SetEngineSideItemsEnabled(true);
  // What the engine last said stays; that it was starting or thinking goes.
  if (FStatus.Note == TStatusNote::WaitForEngine) FStatus.Note = TStatusNote::None;
  ShowStatus();
}

void TFormOpengl::WatchEngine() {
  // One that is given up says so through its state (EngineStateChanged).
  if (EngineObj) EngineObj->GiveUpIfNotAnswering();
}

void TFormOpengl::EngineStateChanged() {
  if (!EngineObj || !EngineObj->IsSearching()) {
    FThinking.reset();
    ShowThinking();
  }
  ShowStatus();
  // The reader saw the engine's output end, a write to it failed, or it did not answer:
  // the page shows that no engine is loaded, as after Unload, so that nothing waits for
  // the engine. From the event loop: the engine object is in the middle of its work.
  if (EngineObj && !EngineObj->IsConnected())
    QTimer::singleShot(0, this, Guarded([this] {
      if (EngineObj && !EngineObj->IsConnected()) UnloadEngine();
    }));
}

void TFormOpengl::TellUser(const std::string& text) { Dialogs().ShowMessage(text); }

bool TFormOpengl::SendToEngine(const std::string& text) {
  return EngineObj && EngineObj->SendCommand(text) != TSendResult::Failed;
}

void TFormOpengl::SendCommandLine() {
  QString text = CommandBox->currentText().trimmed();
  CommandBox->setEditText(text);
  if (!EngineObj) {
    Dialogs().ShowMessage(NO_ENGINE_ERROR_TEXT);
    return;
  }
  if (text.isEmpty()) {
    Dialogs().ShowMessage(WHAT_TEXT);
    return;
  }
  const std::string line = text.toStdString();
  if (CommandOfLine(line) != TEngineCommand::Other) {
    Dialogs().ShowMessage(GAME_COMMAND_REFUSED_TEXT + line);
    return;
  }
  if (EngineObj->SendTypedLine(line) == TSendResult::Failed) ReportEngineWriteError(*EngineObj);
  if (CommandBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) CommandBox->addItem(text);
}

void TFormOpengl::SetEngineSideItemsEnabled(bool enabled) {
  if (!Owner) return;
  Owner->SetSideChoiceEnabled(enabled);
}
