#pragma once
// The board window: a child of the main window's multi-document area with the tool
// bar of looks and positions, the page "Board" that holds the 3D view, the page
// "Winboard Engines" where the user lists, loads, talks to and unloads an engine, and
// its own status line. It is the engine front end's board.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "app/scene/BoardDrag.h"
#include "app/windows/BoardOwner.h"
#include "app/scene/BoardSlides.h"
#include "app/game/Game.h"
#include "app/game/GameClocks.h"
#include "app/game/MainLookFile.h"
#include "app/scene/MainScene.h"
#include "app/game/ProgramFolders.h"
#include "app/game/maindefine.h"
#include "app/game/uloadengine.h"
#include "base/Geometry.h"
#include "scene/qt/GLSceneViewer.h"
#include "scene/texture/GLTexture.h"

class QAction;
class QComboBox;
class QSplitter;
class QTableWidget;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class TGLCadencer;

inline constexpr char NO_ENGINE_CAPTION[] = "NO CHESS ENGINE LOADED";
inline constexpr char HOST_ENGINE_CAPTION[] = "Host Engine: ";

// One tool-bar button: its component name, its hint and its picture in res/toolbar.
struct TToolButtonInfo {
  const char* Name;
  const char* Hint;
  const char* Icon;
};
// In tool-bar order; a null name stands for a separator between groups.
inline constexpr TToolButtonInfo TOOL_BUTTONS[] = {
    {"ToolButton25", "Open look", "open-look"},
    {"ToolButton23", "Save look", "save-look"},
    {nullptr, nullptr, nullptr},
    {"ToolButton6", "Light color", "light-color"},
    {"ToolButton7", "Dark color", "dark-color"},
    {"ToolButton1", "Light texture", "light-texture"},
    {"ToolButton2", "Dark texture", "dark-texture"},
    {nullptr, nullptr, nullptr},
    {"ToolButton4", "Background color", "background-color"},
    {nullptr, nullptr, nullptr},
    {"ToolButton30", "Light board texture", "light-board-texture"},
    {"ToolButton31", "Dark board texture", "dark-board-texture"},
    {"ToolButton35", "Dark board color", "dark-board-color"},
    {"ToolButton34", "Light board color", "light-board-color"},
    {nullptr, nullptr, nullptr},
    {"ToolButton9", "Load Position", "load-position"},
    {"ToolButton11", "Save Position", "save-position"},
    {nullptr, nullptr, nullptr},
    {"ToolButton12", "New Match", "new-match"},
};

// The text on the main window's status line while the engine is to move.
inline constexpr char THINKING_TEXT[] = "Thinking...";
// The status line once the engine's move has been shown, or a position was given to
// the engine with the user to move.
inline constexpr char YOUR_MOVE_TEXT[] = "Your move";
// The status line when the user presses one of their pieces while the board is locked:
// while the engine thinks, and while it starts.
inline constexpr char WAIT_TEXT[] = "Wait: the engine is thinking";
inline constexpr char WAIT_STARTING_TEXT[] = "Wait: the engine is starting";
// The status line from the load of an engine until it has started (its opening
// commands, and the wait for the first word of an engine that says nothing).
inline constexpr char ENGINE_STARTING_TEXT[] = "The engine is starting...";
// The status line when a newly loaded engine sets the board back to the start position.
inline constexpr char ENGINE_NEW_GAME_TEXT[] = "The new engine starts a new game from the start position";
// The status line once the engine has started, with the user to move from the start.
inline constexpr char READY_TEXT[] = "Ready";
// The status line from the board window's start until the game first changes.
inline constexpr char WHEEL_HINT_TEXT[] = "Use wheel mouse to set up board distance";
// The status line once the user has chosen an engine file on the engine page.
inline constexpr char ENGINE_PARAMETERS_TEXT[] = "Insert optionl parameter and clic on Load Engine button";
// The status line when the side to move is checkmated, after the winner's name ("light
// wins"); a stalemate says STALEMATE_TEXT.
inline constexpr char CHECKMATE_TEXT[] = "Checkmate: ";
inline constexpr char ILLEGAL_MOVE_TEXT[] = "no";
inline constexpr char OTHER_SIDE_TEXT[] = "You are playing with other side.";
inline constexpr char USER_MATES_TEXT[] = "mate2";
// Before a line typed on the engine page that is not sent: the engine's game would no
// longer be the board's.
inline constexpr char GAME_COMMAND_REFUSED_TEXT[] =
    "Not sent: it would change the engine's game behind the board. Play on the board, or use New Match or a "
    "position, for: ";
// After the report of a file named on the command line that is no look.
inline constexpr char START_ARGUMENT_NOTE[] =
    " The program's argument names a look file (.bvl); positions are loaded from the File menu.";
// Before the name of a look file named on the command line that is not there.
inline constexpr char START_LOOK_NOT_FOUND_TEXT[] = "Look file not found: ";

// The status line when the engine gives no hint, or cannot be asked for one.
inline constexpr char NO_HINT_TEXT[] = "The engine gives no hint";
// How long the engine has to give a hint.
inline constexpr std::chrono::milliseconds HINT_WAIT{3000};

// The status line while a past position of the game is shown, before what is shown:
// "After 12. Nf3 (move 23 of 40): End returns to the game".
inline constexpr char REVIEW_RETURN_TEXT[] = ": End returns to the game";

// Why the user may not move now, in the order the board asks; Free when they may.
enum class TMoveLock {
  Free,
  Reviewing,        // a past position of the game is shown (the move list)
  GameOver,         // the game has ended, by the rules on the board or by the engine's word
  NoPlayer,         // the other side is to move and no engine will play it
  EngineStarting,   // the engine loaded has not started yet
  EngineSearching,  // the engine searches for its move (tloadengine::IsSearching)
  EngineSliding     // the engine's move still slides onto its square
};

class TFormOpengl : public QWidget, private TEngineBoard, private TSlideHost {
public:
  // CreateBoardForm: the window of `owner`'s area, playing `game` with what it finds in
  // `folders`; the three must outlive the window, and `owner` may be null. Runs StartUp.
  TFormOpengl(TBoardOwner* owner, TGame& game, TProgramFolders& folders);
  // Stops a running engine (bounded waits) before the window goes.
  ~TFormOpengl() override;

  // Each widget, action and timer has its component's name as its objectName
  // ("ToolButton25", "movepezzo", ...), by which it can be found.

  // The scene the view shows: the pieces, the boards and the camera.
  TBoardScene& Scene() { return *FScene; }
  const TBoardScene& Scene() const { return *FScene; }
  // The 3D view of the scene.
  TGLSceneViewer& View() { return *BoardView; }
  // The piece held by the mouse, or the camera's orbit.
  const TBoardDrag& Drag() const { return FDrag; }
  // The slides of the engine's moves and of captured pieces; the slide timers tick them.
  TBoardSlides& Slides() { return FSlides; }
  // The running engine; null when none.
  tloadengine* Engine() const { return EngineObj.get(); }
  // The waits around the engine's start and end, for the engines loaded from now on.
  TEngineDelays& EngineDelays() { return FEngineDelays; }
  // The folder the program was started from, where a relative look file is looked for.
  const std::string& StartFolder() const { return FStartFolder; }
  // The look the tool bar's buttons chose.
  TLookState& Look() { return FLook; }
  // The camera orbits: a move of the mouse waits for the cadencer's step.
  bool Orbiting() const;
  // The first pieces stand on their squares (PlaceFirstPieces has run).
  bool FirstPiecesPlaced() const { return FirstPiecesTimer == nullptr; }
  // The most lines each engine memo keeps; older lines go first.
  static constexpr int MEMO_MAX_LINES = 5000;

  // True when the window may close now; otherwise the engine is being quit and
  // `whenClosable` runs once it is gone.
  bool QuitBeforeClose(std::function<void()> whenClosable);
  void ShowAboutBox();

  // The board's look and pieces as the main window's menus and refresh use them.
  bool ShowClassicBoard();
  bool LoadArtisticBoard();
  // `notALookNote` follows the report of a file that is no look.
  void LoadLookFile(const std::string& path, const std::string& notALookNote = std::string());
  // Shows or hides the four buttons of the artistic board's look.
  void SetBoardLookButtonsVisible(bool visible);
  // Shows the pieces of the position shown anew: the game's, or the one reviewed. A
  // running slide stops first, its pieces and the board's lock as its end would leave
  // them.
  void RefreshPieces() override;

  // Looks: the tool bar's look buttons and the look files (MainLooks.cpp).
  void ApplyPieceColours(int colourA, int colourB);
  void ApplyPieceTexture(TSide side, const std::string& path);
  // The pictures the pieces and the board's halves show: each file is read once and
  // uploaded once for all the objects that show it, and freed when none shows it.
  struct TLookPicture {
    std::string Path;
    // The file as it was read: a file changed since is read again.
    std::uintmax_t Size = 0;
    std::filesystem::file_time_type Time{};
    std::unique_ptr<TGLTexture> Texture;
  };
  const std::vector<TLookPicture>& LookPictures() const { return FLookPictures; }
  // The look file named on the command line: its board first, then its look. A file
  // that is missing or no look is reported, and the artistic look is shown.
  void LoadStartLook(const std::string& path);
  // A position loaded or pasted as a whole goes to a loaded engine
  // (EnginePositionCommands), which leaves the game it played (tloadengine::LeaveGame).
  // When the engine's side is to move the engine is told to play ("go") and the board is
  // locked; else the board is the user's and the engine plays from the user's next move
  // on. With or without an engine the status line shows the new game's state.
  void GivePositionToEngine();

  // The engine page (MainEngine.cpp): an engine file chosen by the user goes to the
  // path line.
  void ChooseEngineFile();
  // Load Engine and a double click on the list load the selected engine; Unload
  // quits the engine and lets the user choose a side again.
  void LoadSelectedEngine();
  void UnloadEngine();
  // The command line's text to the engine, kept in its history. A line that would change
  // the engine's game behind the board (a move, "undo", "go", "new", a set-up...) is
  // refused with a message: the board, New Match and the positions do that.
  void SendCommandLine();
  // Starts `path` with `parameters`, or with empty `path` the selected engine of the
  // list. The board stays locked until the engine has started.
  void LoadEngine(const std::string& path, const std::string& parameters);
  bool IsEngineLoaded() const { return EngineObj != nullptr; }
  // Engines that were quit and have not ended yet.
  std::size_t QuittingEngines() const { return FQuitting.size(); }
  // The line to a loaded engine as it is; false without one or when the write failed.
  bool SendToEngine(const std::string& text);
  // `text` on the status line until the game's state next changes: what the settings
  // file said at the start, or that they could not be kept.
  void ShowNotice(const std::string& text) { ShowEngineWords(text, false); }

  // Whether the user may move now, and if not, why: the one answer that the press on a
  // piece and the status line both take.
  TMoveLock MoveLock() const;
  // MoveLock of the game on the board, whatever position is shown: the clocks run by it.
  TMoveLock GameLock() const;

  // The move list (MainMoves.cpp): a panel at the right of the 3D view, the game's moves
  // in SAN with their numbers and its result, the last move marked. Hidden, the view
  // takes the whole page. Shown or not, and its width, are kept in the settings.
  void SetMovesShown(bool shown);
  bool MovesShown() const;
  // Review: the position after the first `plies` moves of the game on the board, without
  // slides; no piece can be moved meanwhile, and the engine is neither told nor stopped.
  // The last ply returns to the game.
  void ReviewPly(std::size_t plies);
  // Back to the game's own position, with what an engine played meanwhile.
  void ReturnToGame();
  // The ply shown, while the game's own position is not.
  std::optional<std::size_t> ReviewedPly() const { return FReviewPly; }
  // Game > Take Back: back to the user's previous turn (the engine's answer and the user's
  // move before it; the user's move alone while the engine searches, ending its search so
  // that its move never lands; one move without an engine), the pieces, the rights and
  // the move list with it, and the engine given the game as it now stands. Nothing when
  // CanTakeBack is false.
  void TakeBack();
  bool CanTakeBack() const { return PliesToTakeBack() > 0; }
  // New Match: the start position, and a new game for the engine.
  void NewMatch();

  // The engine's pace and clocks, its thinking and hints (MainClocks.cpp).
  // The pace the engine plays at, kept in the settings and told to a loaded engine
  // (tloadengine::SetPace); with clocks, the clocks start afresh.
  void SetEnginePace(const TEnginePace& pace);
  // Game > Engine Pace...: the dialog, then SetEnginePace.
  void ChooseEnginePace();
  // The game's clocks, and the time they follow (tests set their own).
  TGameClocks& Clocks() { return FClocks; }
  // One tick of the clocks: what they show, and a flag that has fallen ends the game:
  // "Light loses on time" told as any other end, and to the engine.
  void TickClocks();
  // Game > Hint: on the user's turn with an engine that has started, the engine is asked
  // (tloadengine::AskHint); its move is lit on the board and named on the status line
  // until the next move, or the status line says NO_HINT_TEXT when none comes in time.
  void AskHint();
  bool CanAskHint() const;
  // The move hinted, while it is shown.
  const std::optional<TBoardMove>& Hint() const { return FHint; }
  // The thinking line as the board shows it now.
  std::string ThinkingText() const;

  // The main window's status line, its only writer: StatusLine() shown there. Every
  // change that may change MoveLock() comes here: the game's (TGame::SetOnChanged), the
  // engine's state (EngineStateChanged), the slides' (EngineMoveShown), the side chosen
  // (UserSideChanged) and the engine's load and unload.
  void ShowStatus();
  // The user chose the other side in the Game menu.
  void UserSideChanged();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  class TWindowLook;

  // The window's start: its caption, the pieces, and the look named on the command
  // line or the artistic one.
  void StartUp();
  // Looks the tool bar's buttons and the look files choose (MainLooks.cpp).
  enum : int { TEXTURE_LOOK = 0, COLOUR_LOOK = 1 };
  void ApplyBackgroundColour(int colour);
  void ApplyBoardColour(TSide side, int colour);
  void ApplyBoardTexture(TSide side, const std::string& path);
  void SaveLook();
  // Saves the look and the board of the main window's View menu; a failure is
  // reported and keeps the old file.
  void SaveLookFile(const std::string& path);
  // The board a look file was saved with, built unless it is shown, with the main
  // window's View items checked as they name it. False, changing nothing, for a file
  // that is missing or no look.
  bool ShowBoardOfLook(const std::string& path);
  // Positions and New Match (MainPositions.cpp); the engine dialogue (MainDialogue.cpp).
  void SavePosition();
  // The engine front end's board.
  void StartEngineMoveAnimation(const TBoardMove& move, const TMoveEffects& effects) override;
  void AppendEngineOutput(const std::string& text) override;
  void AppendSentCommand(const std::string& text) override;
  void AppendEngineNote(const std::string& text) override;
  void ShowEngineStatus(const std::string& text) override;
  void ShowEngineNotice(const std::string& text) override;

  // The first tick after the pieces were made, or the first paint: they go to their
  // squares.
  void PlaceFirstPieces();
  // The user's move (window pixels, y from the top).
  void PressOnBoard(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void DragOnBoard(TObject* sender, TShiftState shift, int x, int y);
  void ReleaseOnBoard(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  // The camera: orbits while a button is held where no piece was picked (a step of
  // the cadencer turns it by the mouse's move since the last one), and the wheel
  // changes its distance.
  void OrbitCamera();
  void ZoomCamera(int wheelDelta);
  // A colour or a picture chosen by the user for the pieces of a side; a cancelled
  // dialog changes nothing.
  void ChoosePieceLook(TSide side, int mode);
  // A piece model made after the look was applied wears its side's colour or picture.
  void PieceModelAdded(TBoardPiece& piece);
  void ChooseBackgroundColour();
  void ChooseLightBoardColour();
  void ChooseDarkBoardColour();
  void ChooseLightBoardTexture();
  void ChooseDarkBoardTexture();
  // A colour or a picture chosen by the user for a board half.
  void ChooseBoardColour(TSide side);
  void ChooseBoardTexture(TSide side);
  void OpenLook();
  // Load Position of the tool bar, through the main window.
  void LoadPosition();
  // The user's move to the engine, followed by "go" when the engine waits in force mode
  // for the user's first move after a position was given to it. False (reported) when
  // a write failed, and without an engine. Until the engine answers, its refusal takes
  // the move back (TakeBackUserMove).
  bool SendUserMove(const std::string& text);
  // Connects the look, position and New Match buttons to their handlers.
  void ConnectToolButtons();
  // The engine page's choice page, when shown, lists the engines of the engines folder
  // and its sub-folders, and a folder chosen in its list becomes the engines folder; Add
  // puts the path line and its parameters on the list.
  void ListEngines();
  void ChooseEngineFolder(const std::string& folder);
  void AddEngine();
  // Every second while an engine is loaded: an engine that does not answer its ping is
  // given up (tloadengine::GiveUpIfNotAnswering). An engine that is gone, whatever the
  // cause, is unloaded once its state says so (EngineStateChanged).
  void WatchEngine();
  // Sends "quit" and lets the engine end without waiting for it here.
  void QuitEngine();
  void ScanEngineFolders();
  void ScanEngineFolder(const std::string& folder);
  int SelectedEngineIndex() const;
  // The protocol box shows what the settings say of the engine chosen in the list; a
  // choice in it goes to the settings.
  void ShowEngineProtocol();
  void ChooseEngineProtocol(int choice);
  bool TakeBackUserMove(const std::string& refusal) override;
  void EngineMoveArrived() override;
  void EngineStateChanged() override;
  void EngineThinking(const TThinking& thinking) override;
  void EngineHint(const std::string& move) override;
  // The engine's messages and the slides': a message box, which opens without an event
  // loop of its own (the program's dialogs).
  void TellUser(const std::string& text) override;
  // What the status line says, from the window's state, first what comes first: the
  // engine page's prompt; the game's end ("Checkmate: light wins", the stalemate, or the
  // engine's result when the rules have not ended the game); why a press was refused
  // (MoveLock); that no engine is loaded; the engine's last words; then MoveLock's
  // state: the engine starting, thinking (its search or its move's slide), no player for
  // the side to move, ready, or the user's move, with the new game a newly loaded engine
  // started.
  std::string StatusLine() const;
  // What the status line says of `lock` when it keeps the user from moving.
  std::string LockText(TMoveLock lock) const;
  // The scene, made first and freed last: the slides and the view use it. A model made
  // for a piece beyond the start pieces is given its side's look (PieceModelAdded).
  std::unique_ptr<TBoardScene> FScene;
  // The layout.
  QToolBar* ToolBar;
  // The tool bar, in TOOL_BUTTONS' order.
  QAction* OpenLookButton;
  QAction* SaveLookButton;
  QAction* LightPieceColourButton;
  QAction* DarkPieceColourButton;
  QAction* LightPieceTextureButton;
  QAction* DarkPieceTextureButton;
  QAction* BackgroundColourButton;
  QAction* LightBoardTextureButton;
  QAction* DarkBoardTextureButton;
  QAction* DarkBoardColourButton;
  QAction* LightBoardColourButton;
  QAction* LoadPositionButton;
  QAction* SavePositionButton;
  QAction* NewMatchButton;
  QTabWidget* Pages;
  QWidget* BoardPage;        // "Board"
  QWidget* EnginesPage;      // "Winboard Engines"
  TGLSceneViewer* BoardView;  // the 3D view of SceneTree
  QSplitter* MovesSplitter;   // the view and the move list's panel
  QWidget* MovesPanel;
  QTableWidget* MoveList;
  // The clocks (above the list, or in the board window's own status bar while the list
  // is hidden) and what the engine thinks (below the list, or there).
  QWidget* ClocksRow;
  QLabel* LightClockLabel;
  QLabel* DarkClockLabel;
  QLabel* ThinkingLabel;
  // Ticks while a clock runs.
  QTimer* ClockTimer;
  // Shows the engine's latest thinking at most ten times a second.
  QTimer* ThinkingTimer;
  // Ends the wait for a hint.
  QTimer* HintTimer;
  // Keeps the panel's width in the settings once the user has stopped dragging it.
  QTimer* MovesWidthTimer;
  QStatusBar* StatusBar;
  // Unloads an engine whose output has ended, or that is given up (WatchEngine).
  QTimer* EngineWatchTimer;
  // Puts the first pieces on their squares one tick after the window was made, or at
  // the view's first paint if that comes first; null once it has.
  QTimer* FirstPiecesTimer;
  // Tick the slides of the engine's piece, of its castling rook and of a piece the
  // user took.
  QTimer* EngineSlideTimer;
  QTimer* CastleRookSlideTimer;
  QTimer* UserVictimSlideTimer;
  // Orbits the camera: on from a move of the mouse with the button held where no piece
  // was picked until its next step has turned the camera; off otherwise.
  std::unique_ptr<TGLCadencer> OrbitCadencer;

  // The engine page.
  QTabWidget* EnginePages;
  QWidget* EngineChoicePage;    // "Engines": the choice
  QWidget* EngineExchangePage;  // "Select": the exchange
  QPushButton* ChooseEngineButton;
  QLineEdit* EnginePathEdit;
  QLineEdit* EngineParametersEdit;
  QPushButton* AddEngineButton;
  QListWidget* EngineList;
  QListWidget* EngineParametersList;
  QListWidget* FolderList;
  QPushButton* LoadEngineButton;
  // The protocol of the engine chosen in the list: found at its first load, or set by
  // hand ("Find out", "Winboard", "UCI"), kept in the settings.
  QComboBox* ProtocolBox;
  QPushButton* UnloadEngineButton;
  QPlainTextEdit* ReceivedMemo;
  QPlainTextEdit* SentMemo;
  QComboBox* CommandBox;
  QPushButton* SendButton;
  QLabel* EnginePathLabel;

  // The main window, through what the board asks of it; null for none.
  TBoardOwner* Owner;
  // The game on the board, the main window's.
  TGame& Game;
  // The program's folders, the main window's; the engine page points Engines elsewhere.
  TProgramFolders& Folders;
  std::string EngineCaption;
  std::string FStartFolder;
  // The running engine, null when none.
  std::unique_ptr<tloadengine> EngineObj;
  TEngineDelays FEngineDelays;

  TBoardDrag FDrag;
  TBoardSlides FSlides;
  TLookState FLook;
  std::vector<TLookPicture> FLookPictures;

  // The texture of the picture file `path`: the one read before while the file is
  // unchanged, else read now. Raises when the file cannot be read.
  TGLTexture& LookPicture(const std::string& path);
  // Frees the pictures that no piece and no board half shows any more.
  void FreeUnshownPictures();
  void BuildToolBar();
  void BuildBoardView(QWidget* page);
  // The slide timers run while the slides ask for them.
  void RunTicker(TTicker ticker, bool run) override;
  // The end of the engine's move: the board is the user's again.
  void EngineMoveShown() override;
  // The held piece back where it was picked.
  void PutBack(TBoardPiece& piece);
  void ShowMouseStatus();
  QWidget* BuildEnginePage();
  void PointFolderList(const std::string& folder);
  void SetEngineSideItemsEnabled(bool enabled);
  void SetCaption(const std::string& text);
  // Frees `engine` once it has quit.
  void Retire(std::unique_ptr<tloadengine> engine);
  void EngineGone(tloadengine* engine);

  // The user's move that waits for the engine's answer, the game's last move.
  struct TUserMoveSent {
    std::string Text;
    bool WithGo = false;  // "go" followed it
  };
  std::optional<TUserMoveSent> FUserMoveSent;
  // The game on the board when the engine was loaded, until the engine has started.
  std::optional<TGame::TSnapshot> FGameBeforeEngine;
  // What the status line says beside the game's and the engine's state. Each part is
  // kept until the game changes (ForgetStatusNotes); the end of the engine's move's slide
  // leaves only the engine's words that outlast it.
  enum class TStatusNote {
    None,
    WheelHint,         // WHEEL_HINT_TEXT, from the start
    EngineParameters,  // ENGINE_PARAMETERS_TEXT, after an engine file was chosen
    NoEngine,          // a piece pressed while no engine was ever loaded
    WaitForEngine      // a piece pressed while the board is locked
  };
  struct TStatusNotes {
    TStatusNote Note = TStatusNote::None;
    // The engine's own words: its result, how it ended, its move that could not be
    // applied (ShowEngineStatus: they outlast its move's slide), or its refusal of a line
    // that was not the user's move (ShowEngineNotice).
    std::string EngineWords;
    bool WordsOutlastMove = false;
    // The engine has started, with the user to move from the start.
    bool EngineReady = false;
    // The engine loaded last started a new game in place of the one on the board.
    bool EngineNewGame = false;
  };
  TStatusNotes FStatus;
  // The game changed: what was said of the one before goes. With `keepEngineResult` the
  // engine's words that outlast its move stay.
  void ForgetStatusNotes(bool keepEngineResult = false);
  void ShowStatusNote(TStatusNote note);
  // The engine's `text` on the status line in place of any note; see WordsOutlastMove.
  void ShowEngineWords(const std::string& text, bool outlastMove);
  bool EngineStarting() const;
  // No engine was loaded since the window's start.
  bool FNoEngineYet = true;

  // The clocks, the thinking line and the hint (MainClocks.cpp).
  void BuildClocks();
  // The clocks and the thinking line where the list is, or in the status bar.
  void PlacePanelExtras();
  // The clocks follow the game's moves (increments, take-backs, a new game) and run as
  // the lock says: the user's while the user may move, the engine's while it searches.
  void FollowGameWithClocks();
  void RunClocksAsTheLockSays();
  // The clocks set to `pace`, afresh from the position on the board.
  void RestartClocks(const TEnginePace& pace);
  void ShowClocks();
  void ShowThinking();
  // The hint's squares lit, or none.
  void ShowHintMarkers();
  TGameClocks FClocks;
  // What the clocks showed after each ply of the game on the board (0: its start).
  std::vector<TGameClocks::TReading> FClockReadings;
  unsigned FClockGame = 0;
  std::optional<TThinking> FThinking;
  // The position the thinking is about: the game's when it came.
  std::size_t FThinkingPly = 0;
  std::optional<TBoardMove> FHint;
  bool FHintAsked = false;

  // The move list's side (MainMoves.cpp).
  void BuildMovesPanel(QWidget* page);
  // The list follows the game: new moves appended, moves taken back removed, a new game
  // listed anew, the last move marked, the shown ply selected and in view.
  void ShowMoves();
  // The numbers' column made wide enough for `number`, never narrower.
  void WidenNumberColumn(const QString& number);
  // The list's cell of ply `ply` (0: the first move), and the ply of a cell; -1 for none.
  void CellOfPly(std::size_t ply, int& row, int& column) const;
  int PlyOfCell(int row, int column) const;
  // Left, Right, Home and End in the list.
  bool MoveListKey(int key);
  // The plies Take Back takes now: 0 when nothing can be taken back.
  std::size_t PliesToTakeBack() const;
  // The position the board shows: the game's, or the one reviewed.
  void ShownPosition(TBitBoards& board, TGameRights& rights) const;
  // What the status line says of the ply reviewed.
  std::string ReviewText() const;
  // The game changed (TGame::SetOnChanged).
  void GameChanged();
  std::optional<std::size_t> FReviewPly;
  // What the list shows: of which game, how many plies, and whether a result row ends it.
  unsigned FListedGame = 0;
  std::size_t FListedPlies = 0;
  bool FListedResult = false;


  std::vector<std::unique_ptr<tloadengine>> FQuitting;
  // The last line of the received memo has not ended: the engine's next output goes
  // on with it.
  bool FReceivedLineOpen = false;
  std::function<void()> FWhenClosable;
};
