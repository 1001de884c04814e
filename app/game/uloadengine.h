#pragma once
// The engine object: one Winboard engine started as a child process with its standard
// streams on pipes, its reader thread, and the conversation with it: the engine's life
// and the game it plays (two states), the one queue of lines to send, and each line
// the engine says judged once and acted on, on the game and the board.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/game/EnginePace.h"
#include "app/game/EngineThinking.h"
#include "app/game/Game.h"
#include "app/game/Side.h"
#include "app/game/ureadengine.h"
#include "platform/ChildProcess.h"

// The waits around an engine's start and end. Some engines lose what arrives while
// they start up, hence the long wait before the opening commands; some still handle
// only the first line of each read for a while after, hence the pause between them.
struct TEngineDelays {
  std::chrono::milliseconds StartWait{200};       // after the start, before the reader
  std::chrono::milliseconds HandshakeWait{3000};  // before the opening commands
  std::chrono::milliseconds LineGap{100};         // after the engine read an opening command
  std::chrono::milliseconds QuitWait{1000};       // after "quit", before terminating
  std::chrono::milliseconds TerminateWait{500};   // after terminating, before killing
  std::chrono::milliseconds WriteTimeout{5000};   // for an engine that stops reading
  // How long an engine may take to say all its features ("done=1") after "protover 2":
  // one that is to play light is told its side then, and one that has said nothing at
  // all by the end of its opening's wait is taken as an engine of the protocol's first
  // version, which speaks only when it moves, and has started. One that said "done=0"
  // asks for more time and gets FeatureWaitLong before it is told its side.
  std::chrono::milliseconds FeatureWait{2000};
  std::chrono::milliseconds FeatureWaitLong{10000};
  // How long the lines that leave a game wait for the move that an engine without ping
  // owes from the search it was on (LeaveGame); an engine that drops its search instead
  // prints none.
  std::chrono::milliseconds OwedMoveWait{30000};
  // How long an engine that owes a "pong" may stay silent, from the "ping" or from its
  // last output, before it counts as not answering and is given up as gone
  // (GiveUpIfNotAnswering).
  std::chrono::milliseconds PongWait{5000};
};

// The message of a failed write to the engine.
inline constexpr char ENGINE_WRITE_ERROR_TEXT[] = "error 2";
// The message of an engine that ended by itself, before how it ended ("exit code 1").
inline constexpr char ENGINE_ENDED_TEXT[] = "The engine has ended: ";
// The message of an engine that closed its output but went on running.
inline constexpr char ENGINE_STOPPED_TEXT[] = "The engine closed its output and was stopped";
// The status line after a failed write, before the reason ("Broken pipe").
inline constexpr char ENGINE_WRITE_FAILED_TEXT[] = "The engine cannot be written to: ";
// The message of an engine that does not answer a "ping" in time.
inline constexpr char ENGINE_NOT_ANSWERING_TEXT[] = "The engine does not answer; it is given up";
// The message of an engine that answers neither protocol's opening, after its name.
inline constexpr char ENGINE_SPEAKS_NEITHER_TEXT[] = " speaks neither the Winboard nor the UCI protocol; it is ended";
// The message of an engine spoken to as a UCI engine that does not say "uciok".
inline constexpr char ENGINE_NO_UCIOK_TEXT[] = "The engine does not answer \"uci\" with \"uciok\"; it is given up";

// What the board window offers the engine front end; called on the main thread only.
class TEngineBoard {
public:
  virtual ~TEngineBoard() = default;
  // Starts sliding the engine's piece, and with it the rook of a castle and the pawn
  // taken en passant as `effects` name them; the position already holds the move.
  virtual void StartEngineMoveAnimation(const TBoardMove& move, const TMoveEffects& effects) = 0;
  // The engine's output for the received-text log, piece by piece in the order read. A
  // piece may end inside a line that the next piece goes on with; a flood comes thinned
  // (TEngineLog).
  virtual void AppendEngineOutput(const std::string& text) = 0;
  // A line sent to the engine, without its line feed, for the sent-text log.
  virtual void AppendSentCommand(const std::string& text) = 0;
  // A line of our own for the received-text log, after the engine's output so far: what
  // was done with a line of the engine's, such as a move dropped as the game's it left.
  virtual void AppendEngineNote(const std::string& text) = 0;
  // Puts `text` on the main window's status line in place of "Thinking...", where it
  // stays until the game changes: a move of the engine's that could not be applied, or
  // how the engine ended. (The engine's result ends the game: TGame::TakeEngineResult.)
  virtual void ShowEngineStatus(const std::string& text) = 0;
  // Puts `text` on the status line until the game's state next changes: the engine's
  // refusal of a line that was not the user's move.
  virtual void ShowEngineNotice(const std::string& text) = 0;
  // The engine refused a move in the line `refusal`. When the move it names is the
  // user's move that waits for the engine's answer, the board goes back to the position
  // before that move, is the user's again, and true is returned; else nothing changes.
  virtual bool TakeBackUserMove([[maybe_unused]] const std::string& refusal) { return false; }
  // The engine's move has come and is about to be checked and applied: the user's move
  // that it answers stands.
  virtual void EngineMoveArrived() {}
  // The engine's life or whether it searches (tloadengine::Life, IsSearching) has
  // changed: what the board shows of them is out of date.
  virtual void EngineStateChanged() {}
  // What the engine thinks in its search for its move (not while it ponders), line by
  // line as it says it; the score from its own side.
  virtual void EngineThinking([[maybe_unused]] const TThinking& thinking) {}
  // The answer to AskHint: the move as the engine wrote it, or empty when it said it has
  // none.
  virtual void EngineHint([[maybe_unused]] const std::string& move) {}
  // Tells the user `text` in a message box. Called while an engine's line is handled:
  // the box must not run an event loop of its own, where the next line would be handled
  // in the middle of this one (the program's boxes open without one).
  virtual void TellUser(const std::string& text);
};

// The messages the reader shows.
inline constexpr char USER_MATED_TEXT[] = "mate3";
inline constexpr char ENGINE_MATES_TEXT[] = "Mate4";
inline constexpr char ILLEGAL_ENGINE_MOVE_TEXT[] = "Illegal move from host engine";

// The message of an engine that keeps naming moves the board refuses.
inline constexpr char ENGINE_LOST_TRACK_TEXT[] =
    "The engine has lost track of the game; New Match or a position starts a new one";

// The engine's life.
enum class TEngineLife {
  Starting,  // the process runs; the opening commands are being sent
  Waking,    // the opening is sent; the engine has not spoken yet (WaitForFirstWord)
  Ready,     // started: the board plays with it
  Quitting,  // "quit" was sent: nothing it says reaches the game or the log
  Gone       // its output ended, or a write failed: nothing more is sent
};

// The game the engine plays, as far as the lines written and read tell.
enum class TEnginePlay {
  Idle,             // not searching: it waits for the other side's move, or is in force mode
  Searching,        // "go", or a move outside force mode, was written: its answer is owed
  AwaitingPong,     // a game was left: what it says of a game is of the one left until
                    // "pong N" answers the last "ping N"
  AwaitingOwedMove  // a game was left while an engine without ping searched: the move
                    // of that search is awaited, and dropped
};

// What one line of the engine's output is to the game on the board: judged once, then
// acted on.
enum class TLineVerdict {
  Nothing,      // says nothing of the game (features, thinking, a pong not awaited)
  Pong,         // the pong awaited: the lines of the game left are all in
  OfGameLeft,   // a move, result or resignation of a game left: dropped, noted in the log
  AfterEnd,     // a move named after the game's end: dropped, noted in the log; the
                // board's verdict stands and nothing is sent
  Move,         // a move that the engine's side may make now: applied
  RefusedMove,  // a move out of turn or against the rules: not applied, reported
  Result,       // a result or a resignation: the game's end, unless the rules decided it
  Refusal       // the engine refused a line of ours, the user's move or another
};

// How SendCommand dealt with a line.
enum class TSendResult { Written, Queued, Failed };

// Runs `work` on the main thread once `delay` has passed: the program uses a
// single-shot timer of its event loop, Create a plain wait.
using TScheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;

class tloadengine {
public:
  // Starts the engine `path` with `parameters` (split at blanks, no shell) in the
  // engine's own folder, waits, starts the reader, waits, and sends the opening
  // commands one at a time: "xboard", "new", "random", "post", "hard" and "protover 2",
  // then for an engine that plays light "white" and "go" once its features are in
  // ("white" left out when they say "colors=0": after "new" light is to move, and "go"
  // makes it play that side). The engine's moves are applied to `game`, which must
  // outlive the engine object; when the engine's output ends without Quit, the user is
  // told how the engine ended. `board` gets the echo of sent
  // lines and the engine's moves (may be null, not owned); `dispatch` runs the reader's
  // findings on the main thread. A program that cannot be started is reported and
  // gives null. Blocks the calling thread for the start-up waits.
  //
  // `protocol` is the one the engine speaks; none: it is found at the start. It is
  // spoken to as a Winboard engine; one that answers as one, or says nothing, is one,
  // and one that says something else is asked "uci": a UCI engine answers within the
  // feature wait. Protocol() then says which; an engine that speaks neither is refused
  // and ended.
  static std::unique_ptr<tloadengine> Create(const std::string& path, const std::string& parameters, TGame& game,
                                             TEngineBoard* board, bool enginePlaysLight, TDispatcher dispatch,
                                             const TEngineDelays& delays = TEngineDelays(),
                                             std::optional<TEngineProtocol> protocol = TEngineProtocol::Winboard);

  // Create without blocking: the process starts at once, and the reader and the
  // opening commands follow through `schedule` after the same waits. `onStarted` (may
  // be empty) runs on the main thread once the engine has started: the opening commands
  // are sent, and the engine has said something or the wait for the first word of a
  // silent engine (WaitForFirstWord) is over. Lines given to SendCommand before the opening is
  // sent follow it in their order, each after the same pause.
  static std::unique_ptr<tloadengine> Start(const std::string& path, const std::string& parameters, TGame& game,
                                            TEngineBoard* board, bool enginePlaysLight, TDispatcher dispatch,
                                            TScheduler schedule, std::function<void()> onStarted,
                                            const TEngineDelays& delays = TEngineDelays(),
                                            std::optional<TEngineProtocol> protocol = TEngineProtocol::Winboard);

  // The protocol the engine is spoken to in: the one given, or the one found at its
  // start (Winboard until then).
  TEngineProtocol Protocol() const { return FProtocol; }
  // True once the protocol has been found at this start (it was not given).
  bool ProtocolFound() const { return FProtocolFound; }
  // How a UCI engine's strength may be lowered, from its options; None for a Winboard
  // engine.
  TUciStrength Strength() const;

  // What the board asks of the engine, in whichever protocol it speaks:
  // A new game from the start (New Match): the game it played is left, and one playing
  // light plays its first move.
  void NewGame();
  // The game on the board as it stands, a position or a game loaded or a take-back: the
  // game it played is left (its search stopped, its move of it dropped), and it plays
  // when its side is to move and the game goes on.
  void GiveGame();
  // The user's move `text`, the game's last: the engine answers it unless the game has
  // ended. `withGo` says whether a Winboard engine waiting in force mode was told "go"
  // after it. False when a write failed.
  bool UserMoved(const std::string& text, bool& withGo);

  // Quit(), then ends the reader and closes the pipes. Work the reader had already
  // queued for the main thread is dropped.
  ~tloadengine();
  tloadengine(const tloadengine&) = delete;
  tloadengine& operator=(const tloadengine&) = delete;

  // Sends `text` and a line feed to the engine, whole, and echoes `text` to the board
  // once written. Lines go in order, through one queue whose gate the engine's state
  // opens: not before the opening commands are sent, not while an owed move is awaited,
  // and while a pong is awaited only the lines that leave the game. Written: it went
  // now; Queued: it waits its turn (a failed write then is reported,
  // ReportEngineWriteError); Failed: the engine is gone or the write failed now.
  //
  // Each line reaches the engine on a read of its own: gnuchess's engine thread replaces
  // the buffer of its input when it starts, and so drops whatever else its input thread
  // had read ahead when that start comes late.
  TSendResult SendCommand(std::string_view text);
  // SendCommand of a line the user typed on the engine page: the engine's refusal of it
  // is shown, even of a command the engine object sends of its own (a pace line).
  TSendResult SendTypedLine(std::string_view text);

  // Leaves the game the engine plays for another: sends `lines`, those that end its game
  // and set up the next ("force" and "new", or a position's set-up), after which nothing
  // the engine says of the game it left reaches the game on the board. Lines still
  // queued for the game left are dropped. An engine whose features say "ping=1" is sent
  // "ping N" after them, and what it says of a game before "pong N" is dropped. One
  // without ping that is searching owes that search's move: the lines wait until it has
  // come (it is dropped, and the rest of its read with it), a result or resignation
  // came instead, or OwedMoveWait has passed. False when the engine is gone.
  bool LeaveGame(const std::vector<std::string>& lines);
  // True when the engine's features say "ping=1".
  bool TakesPing() const;
  // A write failed: the engine counts as gone, the status line says so at once, and the
  // user is told ENGINE_WRITE_ERROR_TEXT.
  void ReportWriteError();
  // An engine that owes the pong of its last "ping" and has said nothing for PongWait,
  // since the ping or its last output, is hung or deaf to "ping": it is given up as gone
  // and the user is told ENGINE_NOT_ANSWERING_TEXT. True when it was given up now. The
  // board asks every second; a pong already read but not yet handled counts as come.
  bool GiveUpIfNotAnswering();

  TEngineLife Life() const { return FLife; }
  TEnginePlay Play() const { return FPlay; }
  // True once the opening commands are sent.
  bool IsReady() const { return FLife == TEngineLife::Waking || FLife == TEngineLife::Ready; }
  // True once the engine has started (see Start): an engine that is still starting
  // may not answer yet.
  bool HasStarted() const { return FLife == TEngineLife::Ready; }
  // True while the engine searches for a move of the game on the board, or will once
  // the lines queued are written ("go" behind a pong): the board's "Thinking...".
  bool IsSearching() const;
  // True when the lines sent so far leave the engine in force mode, where the user's
  // move must be followed by "go" for it to answer.
  bool InForceMode() const { return FForceMode; }
  // True when the engine's features say "setboard=0": positions go to it in edit mode.
  bool EditsPositions() const;
  // What makes the engine play light from a new game: "white" and "go", or "go" alone
  // when its features say "colors=0" (it is never to be sent "white" or "black"; after
  // "new" light is to move, and "go" plays that side).
  std::vector<std::string> PlayLightCommands() const;

  // The pace the engine plays at (EnginePace.h): told at its start, after every "new"
  // (New Match, a position given), and, when changed, at once, or once its search is
  // over: a line in the middle of a search ends some engines' search.
  void SetPace(const TEnginePace& pace);
  // Where the game's clocks are read: "time" and "otim" go to the engine before every
  // line that starts its search ("go", or a move outside force mode). Returning
  // nothing, or left empty: the game has no clocks.
  void SetClocks(std::function<std::optional<TEngineClocks>()> clocks) { FClocks = std::move(clocks); }
  // Asks the engine for a hint ("hint"); the answer comes to the board (EngineHint).
  // False, asking nothing, while the engine has not started, or when it is one known
  // to end on "hint" (hoichess).
  bool AskHint();
  // Ends the engine's game with a result the board decided, a flag fall: "result 1-0
  // {Dark loses on time}". A move it names after it is dropped, as after any end.
  void TellResult(const std::string& result, const std::string& comment);

  // Sends "quit", waits for the engine to end, terminates and then kills it if it
  // does not, and reaps it, each step waiting a bounded time. Afterwards the engine
  // is gone. True when the engine ended on its own (false also for a second call).
  // From "quit" on, the engine's output reaches neither the board nor its log.
  bool Quit();
  // Quit without blocking: sends "quit", then looks through the scheduler whether the
  // engine has ended, terminating it after QuitWait and killing it after TerminateWait.
  // `onDone` (may be empty) runs on the main thread once the engine is gone; the object
  // may then be freed. On an engine already quit `onDone` runs at once.
  void BeginQuit(std::function<void()> onDone);

  // False once the engine's output has ended, it was quit, or Disconnect was called;
  // SendCommand then sends nothing.
  bool IsConnected() const;
  // Counts the engine as gone from now on: its output ended, a write failed or it did
  // not answer. The one way an engine goes without Quit.
  void Disconnect();

  // The side the engine plays.
  TSide EngineSide() const { return FEngineSide; }
  // The engine's name: the one its features say ("myname"), else its file's name.
  std::string Name() const;
  pid_t ProcessId() const { return FProcess.Pid(); }

private:
  // A line to send, with what writing it does to the engine's game.
  struct TQueuedLine {
    std::string Text;
    bool LeavesGame = false;    // passes the gate while a pong is awaited
    bool StartsSearch = false;  // "go", or a move outside force mode
    bool OfTheGame = false;     // a move, "go" or a set-up: dropped when the game is left
    bool Ping = false;          // the "ping N" whose pong ends the wait (FPing)
  };
  // How many engine moves the board may refuse in a row, each followed by the board's
  // position given anew, before the game is ended.
  static constexpr int MAX_REFUSED_MOVES = 3;

  tloadengine(TGame& game, TEngineBoard* board, bool enginePlaysLight, TDispatcher dispatch, TScheduler schedule,
              const TEngineDelays& delays);
  bool StartEngineProcess(const std::string& path, const std::string& parameters);
  // Runs `work` after `delay`, unless this object has been freed by then.
  void Later(std::chrono::milliseconds delay, std::function<void()> work);
  void StartReader();
  // Sends the opening command `index` and schedules the next, or ends the opening.
  void SendStartupCommand(std::size_t index);
  // The opening's second part, once its first is sent: the pace, and for an engine that
  // plays light its side and "go".
  void CompleteOpening();
  // `lines` with the clocks ("time", "otim") before each line that starts a search.
  std::vector<std::string> WithClocks(const std::vector<std::string>& lines);
  // A changed pace goes now, unless the engine searches.
  void SendPaceIfDue();
  // The lines that set the pace: Winboard's "st", "level", "sd"; UCI's strength options
  // (a UCI engine's pace goes with each "go").
  std::vector<std::string> PaceLines() const;
  // The lines that make the engine search the game on the board: "go"; UCI's
  // "position ... moves ..." and "go ...".
  std::vector<std::string> SearchLines() const;
  bool SendLines(const std::vector<std::string>& lines);
  // Waits for the answer of an engine asked "uci" to find its protocol: a UCI engine's,
  // or none by `deadline` from one that speaks neither.
  void ProbeForUci(std::chrono::steady_clock::time_point deadline);
  // The UCI opening: "uci" (unless the probe asked it), its "uciok" awaited, then the
  // strength, "ucinewgame" and "isready", and for an engine playing light its search.
  void StartUci(bool askUci);
  void CompleteUciOpening();
  // Runs `then` once `said` holds of what the engine said, or `late` at `deadline`,
  // unless the engine is gone by then; `said` is asked now and then meanwhile.
  void WhenReaderSays(std::function<bool()> said, std::chrono::steady_clock::time_point deadline,
                      std::function<void()> then, std::function<void()> late);
  // A UCI line as the engine object reads lines: its best move as a move ("bestmove
  // (none)" as a move of that name, which the board refuses), its "info" as thinking,
  // its "readyok" as the pong of the oldest "isready".
  TEngineLine UciLineRead(const TEngineLine& read);
  // Refuses an engine that could not be spoken to: `text` to the user, and the engine
  // counts as gone.
  void GiveUp(const std::string& text);
  // Runs `then` once the engine has said all its features, or at the deadline that its
  // features so far give, counted from `since`, unless the engine is gone by then.
  void WhenFeaturesSaid(std::chrono::steady_clock::time_point since, std::function<void()> then);
  // The engine has started: lets it run on every processor, and runs the start's last
  // step.
  void Started();
  // Runs `then` once the engine has read all it was sent, or at `deadline` (an engine
  // that reads nothing), unless the engine is gone by then.
  void WhenRead(std::chrono::steady_clock::time_point deadline, std::function<void()> then);
  // The engine has started once it has said anything after its opening, or at
  // `deadline` when it says nothing (an engine of the protocol's first version speaks
  // only when it moves); nothing is sent to it meanwhile. The engine runs on one
  // processor until then: gnuchess's threads can otherwise stall its start for good
  // (TChildProcess::ReleaseCpus says why).
  void WaitForFirstWord(std::chrono::steady_clock::time_point deadline);
  // `text` as a line to send, and the engine's mode after it.
  TQueuedLine Classify(std::string_view text);
  // Whether the queue's first line may go now.
  bool GateOpen() const;
  // Writes the queued lines the gate lets through, each once the engine has read the
  // one before (or its wait ran out). A failed write is reported.
  void Pump();
  // Writes a line without the queue; the engine's game follows it. The bytes written,
  // or 0.
  std::size_t WriteLine(const TQueuedLine& line);
  // Sends "quit" to an engine that may still read it, and counts the engine as quitting;
  // how long it may take to end by itself: QuitWait once told, none when it was not.
  std::chrono::milliseconds SendQuit();
  // One look whether the quit engine has gone; `phase` 0 waits for it to end by itself,
  // 1 for it to end after "terminate".
  void PollQuit(std::chrono::steady_clock::time_point deadline, int phase);
  void HandleChunk(const TEngineChunk& chunk);
  // The verdict on `line` from the engine's state; `restOfGameLeft`: an owed move came
  // earlier in the same read.
  TLineVerdict Judge(const TEngineLine& line, bool restOfGameLeft) const;
  // The wait for an owed move has run out, unless another began since.
  void OwedMoveWaitOver();
  // `text` to the user, through the board when there is one.
  void TellUser(const std::string& text);
  // Tells the board when the engine's life or its search has changed since it was last
  // told. Called at the end of everything that may change them.
  void ReportState();
  // After a refused move: the engine gets the board's position anew (and "go" when it is
  // to move); after MAX_REFUSED_MOVES in a row it is stopped in force mode instead and the
  // user is told the game cannot go on.
  void BringBackToBoard();

  TGame& FGame;
  TEngineBoard* FBoard;
  std::string FFileName;  // the engine program's file name, without its folder
  TSide FEngineSide;
  TDispatcher FDispatch;
  TScheduler FSchedule;
  TEngineDelays FDelays;
  TChildProcess FProcess;
  // Held only by this object: the reader's queued work checks it to see that the
  // engine object still exists when the main thread gets round to it.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
  std::unique_ptr<tsreadengine> FReader;
  // The opening; an engine that plays light gets its side appended once its features
  // are in.
  std::vector<std::string> FStartupCommands;
  TEngineLife FLife = TEngineLife::Starting;
  TEnginePlay FPlay = TEnginePlay::Idle;
  // The last "ping N" sent: while FPlay is AwaitingPong, its pong is awaited.
  long long FPing = 0;
  // When that ping was written; not yet while it waits in the queue.
  std::optional<std::chrono::steady_clock::time_point> FPingSentAt;
  // When the wait for an owed move ends: an engine that dropped its search prints none.
  std::chrono::steady_clock::time_point FOwedMoveDeadline;
  // The engine's mode as the lines queued leave it.
  bool FForceMode = false;
  // What the board was last told of the engine's state (ReportState).
  TEngineLife FReportedLife = TEngineLife::Starting;
  bool FReportedSearching = false;
  // The one queue of lines to send, behind the gate (GateOpen).
  std::deque<TQueuedLine> FQueue;
  // While the queue's first line waits for the engine to read the line before it: when
  // that wait ends.
  std::optional<std::chrono::steady_clock::time_point> FReadWaitDeadline;
  // Engine moves the board refused in a row.
  int FRefusedMoves = 0;
  // The opening's first part is sent and its second added (CompleteOpening).
  bool FOpeningCompleted = false;
  TEnginePace FPace;
  // The pace changed and is still to be told.
  bool FPaceDue = false;
  std::function<std::optional<TEngineClocks>()> FClocks;
  // A "hint" was sent and its answer is awaited.
  bool FHintAsked = false;
  TEngineProtocol FProtocol = TEngineProtocol::Winboard;
  // The protocol is to be found at the start; found.
  bool FFindingProtocol = false;
  bool FProtocolFound = false;
  // UCI: the "readyok" lines handled, each the answer to one "isready" (a pong's number).
  long long FReadyOksHandled = 0;
  // UCI: the move the engine expects of the user after its last move, and the game's
  // number of moves then: a hint while the game is there.
  std::optional<std::string> FPonder;
  std::size_t FPonderPly = 0;
  // The first words of the lines typed on the engine page whose refusal may still come.
  std::multiset<std::string> FTypedWords;
  std::function<void()> FOnStarted;
  std::function<void()> FOnQuitDone;
};

// A failed write: tloadengine::ReportWriteError.
inline void ReportEngineWriteError(tloadengine& engine) { engine.ReportWriteError(); }

// The verdict on `line` for an engine playing `engineSide` on `game`, with no game left
// behind: a move is judged by TGame::ReadEngineMove once the game goes on, and dropped
// after its end.
TLineVerdict JudgeOnBoard(const TEngineLine& line, const TGame& game, TSide engineSide);

// Main thread: the engine has ended, as `text` says. The text goes to the status line
// and to the user. `board` may be null.
void ReportEngineEnded(const std::string& text, TEngineBoard* board);
