#include "app/game/uloadengine.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <thread>
#include <utility>

#include "app/game/Game.h"
#include "app/game/maindefine.h"
#include "base/Dialogs.h"
#include "base/Exceptions.h"
#include "base/Strings.h"

namespace {

// Often enough that an engine which reads at once gets its next line at once.
constexpr std::chrono::milliseconds READ_POLL{5};

// The words of the commands the engine object sends of its own for the pace and the
// clocks: a refusal of one (gnuchess takes no "sd") is the engine's affair, noted in its
// log, and nothing the user is shown.
bool IsPaceCommand(std::string_view word) {
  return word == "st" || word == "sd" || word == "level" || word == "time" || word == "otim";
}

// "The engine has ended: exit code 1", or without the how when it is not known.
std::string EngineEndedText(const std::string& how) {
  std::string text = ENGINE_ENDED_TEXT;
  return how.empty() ? text.substr(0, text.find(':')) : text + how;
}

// Acts on `line` of an engine playing `engineSide` as `verdict` says: a move is applied
// to `game`, `board` slides it, and the user's side is tested for mate; a move that
// cannot be applied is reported with the engine's line; a result that names a mate is
// told (the caller has taken the result as the game's end); a refusal of the user's move
// takes that move back (TEngineBoard::TakeBackUserMove) and is reported, one of another
// line is shown. True when it was a refusal that took the user's move back. `board` may
// be null.
bool ActOnLine(const TEngineLine& line, TLineVerdict verdict, TGame& game, TSide engineSide, TEngineBoard* board);

// `text` to the user through `board`, or at once without one.
void TellUser(TEngineBoard* board, const std::string& text) {
  if (board)
    board->TellUser(text);
  else
    Dialogs().ShowMessage(text);
}

// Names the engine's `line` that the board could not follow, on the status line and to
// the user.
void ReportEngineLine(const std::string& line, TEngineBoard* board) {
  const std::string report = std::string(ILLEGAL_ENGINE_MOVE_TEXT) + ": " + line;
  if (board) board->ShowEngineStatus(report);
  TellUser(board, report);
}

}  // namespace

std::unique_ptr<tloadengine> tloadengine::Create(const std::string& path, const std::string& parameters,
                                                 TGame& game, TEngineBoard* board, bool enginePlaysLight,
                                                 TDispatcher dispatch, const TEngineDelays& delays,
                                                 std::optional<TEngineProtocol> protocol) {
  // The start's steps are run here one after the other, each after its wait; steps
  // scheduled later (a quit's) run at once after theirs. Queued rather than nested:
  // waiting for the engine to read takes many short steps.
  struct TSteps {
    std::deque<std::pair<std::chrono::milliseconds, std::function<void()>>> Queued;
    bool Started = false;
  };
  auto steps = std::make_shared<TSteps>();
  TScheduler wait = [steps](std::chrono::milliseconds delay, std::function<void()> work) {
    if (!steps->Started) {
      steps->Queued.emplace_back(delay, std::move(work));
      return;
    }
    std::this_thread::sleep_for(delay);
    work();
  };
  auto engine =
      Start(path, parameters, game, board, enginePlaysLight, std::move(dispatch), std::move(wait), nullptr, delays,
            protocol);
  while (!steps->Queued.empty()) {
    auto [delay, work] = std::move(steps->Queued.front());
    steps->Queued.pop_front();
    std::this_thread::sleep_for(delay);
    work();
  }
  steps->Started = true;
  return engine;
}

std::unique_ptr<tloadengine> tloadengine::Start(const std::string& path, const std::string& parameters,
                                                TGame& game, TEngineBoard* board, bool enginePlaysLight,
                                                TDispatcher dispatch, TScheduler schedule,
                                                std::function<void()> onStarted, const TEngineDelays& delays,
                                                std::optional<TEngineProtocol> protocol) {
  BRV_ASSERT_MSG(dispatch != nullptr, "tloadengine::Start(): no dispatcher");
  BRV_ASSERT_MSG(schedule != nullptr, "tloadengine::Start(): no scheduler");
  std::unique_ptr<tloadengine> engine(
      new tloadengine(game, board, enginePlaysLight, std::move(dispatch), std::move(schedule), delays));
  if (!engine->StartEngineProcess(path, parameters)) {
    Dialogs().ShowMessage("Cannot start the engine " + Trimmed(path) + ": " + engine->FProcess.ErrorText());
    return nullptr;
  }
  // The engine's features tell how it takes a position and whether it takes its side.
  engine->FStartupCommands = {"xboard", "new", "random", "post", "hard", "protover 2"};
  engine->FFileName = ExtractFileName(Trimmed(path));
  engine->FProtocol = protocol.value_or(TEngineProtocol::Winboard);
  engine->FFindingProtocol = !protocol;
  engine->FOnStarted = std::move(onStarted);
  engine->Later(delays.StartWait, [self = engine.get()] { self->StartReader(); });
  return engine;
}

void TEngineBoard::TellUser(const std::string& text) { Dialogs().ShowMessage(text); }

void tloadengine::TellUser(const std::string& text) { ::TellUser(FBoard, text); }

tloadengine::tloadengine(TGame& game, TEngineBoard* board, bool enginePlaysLight, TDispatcher dispatch,
                         TScheduler schedule, const TEngineDelays& delays)
    : FGame(game),
      FBoard(board),
      FEngineSide(enginePlaysLight ? TSide::Light : TSide::Dark),
      FDispatch(std::move(dispatch)),
      FSchedule(std::move(schedule)),
      FDelays(delays) {}

void tloadengine::Later(std::chrono::milliseconds delay, std::function<void()> work) {
  FSchedule(delay, [alive = std::weak_ptr<int>(FAlive), work = std::move(work)] {
    if (alive.lock()) work();
  });
}

void tloadengine::StartReader() {
  tloadengine* self = this;
  FReader = std::make_unique<tsreadengine>(
      FProcess, FDispatch, [self](const TEngineChunk& chunk) { self->HandleChunk(chunk); }, FAlive);
  Later(FDelays.HandshakeWait, [this] { SendStartupCommand(0); });
}

void tloadengine::SendStartupCommand(std::size_t index) {
  // An engine that was quit, has ended (the user was told) or failed a write is never
  // ready: the rest of the opening would only say so after the report.
  if (!IsConnected()) return;
  // A UCI engine known as one gets its own opening. One whose protocol is to be found
  // gets the Winboard opening first: a Winboard engine is never sent a line it does not
  // know (some end on one: hoichess), and a UCI engine takes those lines as unknown.
  if (index == 0 && FProtocol == TEngineProtocol::Uci && !FFindingProtocol) {
    StartUci(true);
    return;
  }
  if (index == FStartupCommands.size() && !FOpeningCompleted) {
    // An engine that plays light is told so once it has said whether it takes "white".
    if (FEngineSide == TSide::Light) {
      WhenFeaturesSaid(std::chrono::steady_clock::now(), [this, index] {
        CompleteOpening();
        SendStartupCommand(index);
      });
    } else {
      CompleteOpening();
      SendStartupCommand(index);
    }
    return;
  }
  WriteLine(Classify(FStartupCommands[index]));
  // Each on its own read (see SendCommand), and a pause after.
  if (index + 1 < FStartupCommands.size() || !FOpeningCompleted) {
    // Read, or an engine that reads nothing: the pause, and the next line all the same.
    WhenRead(std::chrono::steady_clock::now() + FDelays.WriteTimeout, [this, index] {
      Later(FDelays.LineGap, [this, index] { SendStartupCommand(index + 1); });
    });
    return;
  }
  // The lines sent meanwhile follow, each once the engine read the one before, and a
  // pace changed meanwhile.
  FLife = TEngineLife::Waking;
  Pump();
  SendPaceIfDue();
  ReportState();
  if (!IsConnected()) return;
  WaitForFirstWord(std::chrono::steady_clock::now() + FDelays.FeatureWait);
}

void tloadengine::ProbeForUci(std::chrono::steady_clock::time_point deadline) {
  WhenReaderSays([this] { return FReader->SawUci(); }, deadline,
                 [this] {
                   // What it was told as a Winboard engine it took as unknown commands: it
                   // starts afresh as a UCI engine.
                   FProtocol = TEngineProtocol::Uci;
                   FProtocolFound = true;
                   FQueue.clear();
                   FPlay = TEnginePlay::Idle;
                   FForceMode = false;
                   FOpeningCompleted = false;
                   StartUci(false);
                 },
                 [this] { GiveUp(Name() + ENGINE_SPEAKS_NEITHER_TEXT); });
}

void tloadengine::StartUci(bool askUci) {
  if (askUci) WriteLine(Classify("uci"));
  WhenReaderSays([this] { return FReader->SawUciOk(); },
                 std::chrono::steady_clock::now() + FDelays.FeatureWaitLong, [this] { CompleteUciOpening(); },
                 [this] { GiveUp(ENGINE_NO_UCIOK_TEXT); });
}

void tloadengine::WhenReaderSays(std::function<bool()> said, std::chrono::steady_clock::time_point deadline,
                                 std::function<void()> then, std::function<void()> late) {
  // Often enough that an engine which answers at once is answered at once.
  constexpr std::chrono::milliseconds POLL{10};
  if (!IsConnected()) return;
  if (said()) {
    then();
  } else if (std::chrono::steady_clock::now() >= deadline) {
    late();
  } else {
    Later(POLL, [this, said = std::move(said), deadline, then = std::move(then), late = std::move(late)]() mutable {
      WhenReaderSays(std::move(said), deadline, std::move(then), std::move(late));
    });
  }
}

void tloadengine::CompleteUciOpening() {
  FOpeningCompleted = true;
  FPaceDue = false;
  FLife = TEngineLife::Waking;
  // Its strength, and a new game; nothing of the game reaches it before its "readyok".
  std::vector<std::string> lines = PaceLines();
  lines.push_back("ucinewgame");
  if (!LeaveGame(lines)) return;
  if (FEngineSide == TSide::Light && !SendLines(SearchLines())) return;
  Started();
}

void tloadengine::GiveUp(const std::string& text) {
  Disconnect();
  if (FBoard) FBoard->ShowEngineStatus(text);
  TellUser(text);
}

TUciStrength tloadengine::Strength() const {
  if (FProtocol != TEngineProtocol::Uci || !FReader) return {};
  return UciStrengthOf(FReader->UciOptions());
}

std::vector<std::string> tloadengine::PaceLines() const {
  if (FProtocol == TEngineProtocol::Winboard) return WinboardPaceLines(FPace);
  const TUciStrength strength = Strength();
  switch (strength.Kind) {
    case TUciStrength::TKind::None:
      return {};
    case TUciStrength::TKind::Elo:
      if (FPace.Strength > 0) return UciStrengthLines(strength, FPace.Strength);
      return {UciSetOptionLine("UCI_LimitStrength", std::string_view("false"))};
    case TUciStrength::TKind::SkillLevel:
      return UciStrengthLines(strength, FPace.Strength > 0 ? FPace.Strength : strength.Max);
  }
  return {};
}

std::vector<std::string> tloadengine::SearchLines() const {
  if (FProtocol == TEngineProtocol::Winboard) return {"go"};
  std::vector<TBoardMove> moves;
  for (const TPlayedMove& played : FGame.Moves()) moves.push_back(played.Move);
  // The clocks as they stand, or a full clock when the game keeps none.
  TEngineClocks clocks;
  if (const std::optional<TEngineClocks> kept = FClocks ? FClocks() : std::nullopt) {
    clocks = *kept;
  } else {
    clocks.LightLeft = clocks.DarkLeft = std::chrono::minutes(WithinLimits(FPace).ClockMinutes);
  }
  return {UciPositionLine(FGame.StartBoard(), FGame.StartRights(), moves), UciGoLine(FPace, clocks)};
}

bool tloadengine::SendLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (SendCommand(line) == TSendResult::Failed) {
      ReportWriteError();
      return false;
    }
  return true;
}

void tloadengine::NewGame() {
  if (!IsConnected()) return;
  if (FProtocol == TEngineProtocol::Uci) {
    if (!LeaveGame({"ucinewgame"})) return;
    if (FEngineSide == TSide::Light) SendLines(SearchLines());
    return;
  }
  // "new" makes the engine play dark: one that plays light is told so again ("go" alone
  // where it takes no "white").
  if (LeaveGame({"force", "new"}) && FEngineSide == TSide::Light) SendLines(PlayLightCommands());
}

void tloadengine::GiveGame() {
  if (!IsConnected()) return;
  bool given = false;
  if (FProtocol == TEngineProtocol::Uci) {
    given = LeaveGame({});
  } else {
    given = LeaveGame(FGame.EngineCommands(EditsPositions()));
  }
  // It plays the side it was loaded for, whoever is to move, unless the game has ended;
  // else it waits for the user's move.
  if (given && FGame.SideToMove() == FEngineSide && !FGame.IsOver()) SendLines(SearchLines());
}

bool tloadengine::UserMoved(const std::string& text, bool& withGo) {
  withGo = false;
  if (!IsConnected()) return false;
  if (FProtocol == TEngineProtocol::Uci) {
    // The position with its moves goes with each search: a game that has ended is not
    // searched.
    return FGame.IsOver() || SendLines(SearchLines());
  }
  std::vector<std::string> lines = {text};
  // In force mode the engine takes the move without answering; "go" makes it play the
  // side now to move, its own. A move that ends the game goes to it in force mode, so
  // that it does not search, or resign, from a position without a move.
  withGo = InForceMode() && !FGame.IsOver();
  if (withGo) lines.emplace_back("go");
  if (FGame.IsOver() && !InForceMode()) lines.insert(lines.begin(), "force");
  return SendLines(lines);
}

TEngineLine tloadengine::UciLineRead(const TEngineLine& read) {
  TEngineLine line;
  line.Uci = read.Uci;
  switch (read.Uci.Kind) {
    case TUciLineKind::BestMove:
      // No move ("bestmove (none)") is a move of no name: the board refuses it, unless
      // the game has ended.
      line.HasMove = true;
      line.MoveText = read.Uci.BestMove.Move.value_or("(none)");
      line.Line = "bestmove " + line.MoveText;
      break;
    case TUciLineKind::Info:
      line.Thinking = read.Uci.Thinking;
      break;
    case TUciLineKind::ReadyOk:
      line.Pong = ++FReadyOksHandled;
      break;
    case TUciLineKind::Other:
    case TUciLineKind::IdName:
    case TUciLineKind::IdAuthor:
    case TUciLineKind::Option:
    case TUciLineKind::UciOk:
      break;
  }
  return line;
}

void tloadengine::CompleteOpening() {
  FOpeningCompleted = true;
  FPaceDue = false;
  std::vector<std::string> lines = WinboardPaceLines(FPace);
  // An engine whose protocol is to be found is told to play only once it is known to be
  // a Winboard engine: "go" is a UCI command too, and starts a search without end.
  if (FEngineSide == TSide::Light && !FFindingProtocol)
    for (std::string& line : WithClocks(PlayLightCommands())) lines.push_back(std::move(line));
  for (std::string& line : lines) FStartupCommands.push_back(std::move(line));
}

std::vector<std::string> tloadengine::WithClocks(const std::vector<std::string>& lines) {
  // A UCI engine's clocks go with its "go".
  if (FProtocol == TEngineProtocol::Uci) return lines;
  const std::optional<TEngineClocks> clocks = FClocks ? FClocks() : std::nullopt;
  if (!clocks) return lines;
  std::vector<std::string> timed;
  bool forceMode = FForceMode;
  for (const std::string& line : lines) {
    const TEngineCommand command = CommandOfLine(line);
    if (command == TEngineCommand::Go || (command == TEngineCommand::Move && !forceMode))
      for (std::string& clock : WinboardClockLines(*clocks, FEngineSide)) timed.push_back(std::move(clock));
    if (command == TEngineCommand::Force) forceMode = true;
    if (command == TEngineCommand::Go || command == TEngineCommand::New) forceMode = false;
    timed.push_back(line);
  }
  return timed;
}

void tloadengine::SetPace(const TEnginePace& pace) {
  if (pace == FPace) return;
  FPace = pace;
  FPaceDue = true;
  // Before the opening is complete, the opening tells it.
  if (FOpeningCompleted) SendPaceIfDue();
}

void tloadengine::SendPaceIfDue() {
  if (!FPaceDue || !IsReady() || IsSearching()) return;
  FPaceDue = false;
  SendLines(PaceLines());
}

bool tloadengine::AskHint() {
  if (!HasStarted()) return false;
  if (FProtocol == TEngineProtocol::Uci) {
    // UCI has no "hint": the move it expected of the user after its own is its hint.
    if (!FPonder || FPonderPly != FGame.Moves().size()) return false;
    FHintAsked = true;
    Later(std::chrono::milliseconds(0), [this, ponder = *FPonder] {
      if (!FHintAsked) return;
      FHintAsked = false;
      if (FBoard) FBoard->EngineHint(ponder);
    });
    return true;
  }
  // It answers "hint" with an error, then ends.
  if (Name().rfind("HoiChess", 0) == 0) return false;
  if (SendCommand("hint") == TSendResult::Failed) {
    ReportWriteError();
    return false;
  }
  FHintAsked = true;
  return true;
}

void tloadengine::TellResult(const std::string& result, const std::string& comment) {
  if (!IsConnected()) return;
  // A UCI engine has no results: its search, if it is on one, is stopped.
  if (FProtocol == TEngineProtocol::Uci) {
    if (FPlay == TEnginePlay::Searching && !SendLines({"stop"})) return;
  } else if (!SendLines({"result " + result + " {" + comment + "}"})) {
    return;
  }
  // Its search, if it was on one, is over: a move that still comes is of a game ended.
  if (FPlay == TEnginePlay::Searching) FPlay = TEnginePlay::Idle;
  ReportState();
}

void tloadengine::Started() {
  if (FFindingProtocol) {
    FFindingProtocol = false;
    // Spoken to as a Winboard engine, it answered as one, or said nothing at all (the
    // protocol's first version speaks only when it moves): it is one. One that said
    // something else is asked "uci": a UCI engine answers with its "id" and options,
    // and one that does not speaks neither.
    if (FReader->HasHeard() && !FReader->SpokeWinboard()) {
      WriteLine(Classify("uci"));
      ProbeForUci(std::chrono::steady_clock::now() + FDelays.FeatureWait);
      return;
    }
    FProtocolFound = true;
    if (FEngineSide == TSide::Light && !SendLines(WithClocks(PlayLightCommands()))) return;
  }
  if (FLife == TEngineLife::Waking) FLife = TEngineLife::Ready;
  ReportState();
  // Its searches get every processor.
  FProcess.ReleaseCpus();
  // Last: it may free this object.
  if (FOnStarted) FOnStarted();
}

bool tloadengine::EditsPositions() const { return FReader && FReader->Features().SetBoard == false; }

std::vector<std::string> tloadengine::PlayLightCommands() const {
  if (!FReader || FReader->Features().Colors.value_or(true)) return {"white", "go"};
  return {"go"};
}

void tloadengine::WhenFeaturesSaid(std::chrono::steady_clock::time_point since, std::function<void()> then) {
  // An engine that asks for more time ("done=0") gets the longer wait.
  WhenReaderSays(
      [this, since] {
        const TEngineFeatures features = FReader->Features();
        return features.Done == true ||
               (features.Done != false && std::chrono::steady_clock::now() >= since + FDelays.FeatureWait);
      },
      since + FDelays.FeatureWaitLong, then, then);
}

void tloadengine::WaitForFirstWord(std::chrono::steady_clock::time_point deadline) {
  // While its protocol is to be found, what it said must say which: a banner alone
  // does not, and the wait goes on.
  WhenReaderSays(
      [this] {
        return FReader->HasHeard() && (!FFindingProtocol || FReader->SpokeWinboard() || FReader->SawUci());
      },
      deadline, [this] { Started(); }, [this] { Started(); });
}

void tloadengine::WhenRead(std::chrono::steady_clock::time_point deadline, std::function<void()> then) {
  if (!IsConnected()) return;
  if (FProcess.UnreadInput() > 0 && std::chrono::steady_clock::now() < deadline) {
    Later(READ_POLL, [this, deadline, then = std::move(then)]() mutable { WhenRead(deadline, std::move(then)); });
    return;
  }
  then();
}

tloadengine::~tloadengine() {
  FAlive.reset();
  try {
    Quit();
  } catch (...) {
    // Only the echo of "quit" to the board can throw; the engine is stopped below anyway.
  }
  // Stopped and reaped before the reader is joined, so that nothing writes into the
  // pipes any more; the pipes are closed only after the join.
  FProcess.Stop(FDelays.TerminateWait);
  if (FReader) FReader->Stop();
  FProcess.ClosePipes();
}

bool tloadengine::StartEngineProcess(const std::string& path, const std::string& parameters) {
  std::string program = Trimmed(path);
  // On one processor until it has started (see ReleaseCpus): gnuchess may otherwise
  // never get past its start.
  return FProcess.Start(program, SplitCommandLine(parameters), FolderOfPath(program),
                        TChildProcess::TCpus::OneUntilReleased);
}

std::string tloadengine::Name() const {
  if (FReader && FProtocol == TEngineProtocol::Uci) {
    const std::string named = Trimmed(FReader->UciName());
    if (!named.empty()) return named;
  } else if (FReader) {
    const std::string named = Trimmed(FReader->Features().MyName.value_or(std::string()));
    if (!named.empty()) return named;
  }
  return FFileName;
}

bool tloadengine::TakesPing() const {
  // "isready" is to UCI what "ping" is to Winboard.
  return FProtocol == TEngineProtocol::Uci || (FReader && FReader->Features().Ping == true);
}

bool tloadengine::IsConnected() const {
  return FLife == TEngineLife::Starting || FLife == TEngineLife::Waking || FLife == TEngineLife::Ready;
}

void tloadengine::Disconnect() {
  // Whatever took it (its output ended, a write failed, it did not answer): nothing more
  // is sent, nothing is owed, and the board hears of it.
  if (IsConnected()) FLife = TEngineLife::Gone;
  FPlay = TEnginePlay::Idle;
  FQueue.clear();
  ReportState();
}

bool tloadengine::IsSearching() const {
  if (!IsConnected()) return false;
  if (FPlay == TEnginePlay::Searching) return true;
  return std::any_of(FQueue.begin(), FQueue.end(), [](const TQueuedLine& line) { return line.StartsSearch; });
}

tloadengine::TQueuedLine tloadengine::Classify(std::string_view text) {
  TQueuedLine line{std::string(text)};
  const TEngineCommand command = CommandOfLine(text);
  switch (command) {
    case TEngineCommand::Go:
      FForceMode = false;
      line.StartsSearch = true;
      break;
    case TEngineCommand::Force:
      FForceMode = true;
      break;
    case TEngineCommand::New:
      // A new game: the engine plays dark, and answers light's move.
      FForceMode = false;
      break;
    case TEngineCommand::Move:
      line.StartsSearch = !FForceMode;
      break;
    case TEngineCommand::SetsUpGame:
    case TEngineCommand::Other:
      break;
  }
  line.OfTheGame = command != TEngineCommand::Other;
  return line;
}

bool tloadengine::GateOpen() const {
  if (FLife != TEngineLife::Waking && FLife != TEngineLife::Ready) return false;
  switch (FPlay) {
    case TEnginePlay::AwaitingOwedMove:
      return false;
    case TEnginePlay::AwaitingPong:
      return !FQueue.empty() && FQueue.front().LeavesGame;
    case TEnginePlay::Idle:
    case TEnginePlay::Searching:
      break;
  }
  return true;
}

bool tloadengine::LeaveGame(const std::vector<std::string>& lines) {
  if (!IsConnected()) return false;
  // What is still queued for the game left (its moves, "go", a set-up) would play it on.
  std::erase_if(FQueue, [](const TQueuedLine& line) { return line.OfTheGame; });
  const bool ping = TakesPing();
  // The move of the search it is on is owed: by an engine without ping, and by a UCI
  // engine, which answers "isready" at once even while it searches, so that its
  // "readyok" may come before the best move of a search it was told to stop.
  const bool owed = FPlay == TEnginePlay::Searching && (!ping || FProtocol == TEngineProtocol::Uci);
  if (owed) {
    FPlay = TEnginePlay::AwaitingOwedMove;
    FOwedMoveDeadline = std::chrono::steady_clock::now() + FDelays.OwedMoveWait;
    Later(FDelays.OwedMoveWait, [this] { OwedMoveWaitOver(); });
    // A UCI engine ends its search at once, and answers with the best move owed.
    if (FProtocol == TEngineProtocol::Uci && WriteLine(Classify("stop")) == 0) {
      ReportWriteError();
      return false;
    }
  }
  std::vector<std::string> sent = lines;
  // A new game is told the pace again.
  if (std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return CommandOfLine(line) == TEngineCommand::New; })) {
    for (std::string& line : PaceLines()) sent.push_back(std::move(line));
    FPaceDue = false;
  }
  // The lines that leave the game go before the others still queued (an option, a line
  // typed): behind the new ping, those wait for its pong, and they cannot keep the ping
  // from being written while the pong of an earlier one is awaited.
  std::deque<TQueuedLine> waiting = std::exchange(FQueue, {});
  // While the owed move is awaited no line goes; then these, and the ping's pong is
  // awaited from its write on.
  for (const std::string& text : sent) {
    TQueuedLine line = Classify(text);
    line.LeavesGame = ping && !owed;
    FQueue.push_back(std::move(line));
  }
  if (ping) {
    ++FPing;
    FQueue.push_back({FProtocol == TEngineProtocol::Uci ? std::string("isready") : "ping " + std::to_string(FPing),
                      !owed, false, false, true});
    if (!owed) FPlay = TEnginePlay::AwaitingPong;
    FPingSentAt.reset();
  }
  for (TQueuedLine& line : waiting) FQueue.push_back(std::move(line));
  const std::weak_ptr<int> alive = FAlive;
  Pump();
  if (!alive.lock()) return false;
  ReportState();
  return IsConnected();
}

bool tloadengine::GiveUpIfNotAnswering() {
  const long long lastPong = FProtocol == TEngineProtocol::Uci ? FReadyOksHandled : FReader->LastPong();
  if (!IsConnected() || FPlay != TEnginePlay::AwaitingPong || !FPingSentAt || lastPong >= FPing)
    return false;
  const auto silentSince = std::max(*FPingSentAt, FReader->LastHeard());
  if (std::chrono::steady_clock::now() < silentSince + FDelays.PongWait) return false;
  // The game cannot go on with it: it is given up as an engine that has ended, and the
  // board unloads it.
  Disconnect();
  if (FBoard) FBoard->ShowEngineStatus(ENGINE_NOT_ANSWERING_TEXT);
  TellUser(ENGINE_NOT_ANSWERING_TEXT);
  return true;
}

void tloadengine::OwedMoveWaitOver() {
  if (FPlay != TEnginePlay::AwaitingOwedMove || std::chrono::steady_clock::now() < FOwedMoveDeadline) return;
  FPlay = TEnginePlay::Idle;
  Pump();
  SendPaceIfDue();
  ReportState();
}

TSendResult tloadengine::SendCommand(std::string_view text) {
  if (!IsConnected()) return TSendResult::Failed;
  for (const std::string& line : WithClocks({std::string(text)})) FQueue.push_back(Classify(line));
  // Alone in the queue, behind an open gate, with the engine done reading: written now.
  if (FQueue.size() == 1 && GateOpen() && !FReadWaitDeadline && FProcess.UnreadInput() == 0) {
    const TQueuedLine line = std::move(FQueue.front());
    FQueue.pop_front();
    return WriteLine(line) > 0 ? TSendResult::Written : TSendResult::Failed;
  }
  Pump();
  ReportState();
  return TSendResult::Queued;
}

TSendResult tloadengine::SendTypedLine(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  const std::string_view rest = start == std::string_view::npos ? std::string_view() : text.substr(start);
  FTypedWords.insert(std::string(rest.substr(0, rest.find_first_of(" \t"))));
  return SendCommand(text);
}

void tloadengine::Pump() {
  while (!FReadWaitDeadline && !FQueue.empty() && GateOpen()) {
    if (FProcess.UnreadInput() > 0) {
      // An engine that reads nothing gets the line all the same, and the write times out.
      FReadWaitDeadline = std::chrono::steady_clock::now() + FDelays.WriteTimeout;
      WhenRead(*FReadWaitDeadline, [this] {
        FReadWaitDeadline.reset();
        if (FQueue.empty() || !GateOpen()) return;
        const TQueuedLine line = std::move(FQueue.front());
        FQueue.pop_front();
        if (WriteLine(line) == 0) {
          // Last: the message box may free this object.
          ReportWriteError();
          return;
        }
        Pump();
      });
      return;
    }
    const TQueuedLine line = std::move(FQueue.front());
    FQueue.pop_front();
    if (WriteLine(line) == 0) {
      ReportWriteError();
      return;
    }
  }
}

std::size_t tloadengine::WriteLine(const TQueuedLine& line) {
  if (!IsConnected()) return 0;
  std::string bytes = line.Text + '\n';
  if (!FProcess.WriteInput(bytes, FDelays.WriteTimeout)) return 0;
  if (line.StartsSearch && FPlay == TEnginePlay::Idle) FPlay = TEnginePlay::Searching;
  if (line.Ping) {
    FPingSentAt = std::chrono::steady_clock::now();
    FPlay = TEnginePlay::AwaitingPong;
  }
  if (FBoard) FBoard->AppendSentCommand(line.Text);
  ReportState();
  return bytes.size();
}

std::chrono::milliseconds tloadengine::SendQuit() {
  // An engine that is gone (given up, or its writes failing) gets no "quit" and is not
  // waited for: only one told to quit may end by itself.
  const bool told = IsConnected() && WriteLine(Classify("quit")) > 0;
  FLife = TEngineLife::Quitting;
  FQueue.clear();
  ReportState();
  return told ? FDelays.QuitWait : std::chrono::milliseconds(0);
}

bool tloadengine::Quit() {
  if (FLife == TEngineLife::Quitting) return false;
  if (FProcess.WaitForExit(SendQuit())) return true;
  FProcess.Stop(FDelays.TerminateWait);
  return false;
}

void tloadengine::BeginQuit(std::function<void()> onDone) {
  if (FLife == TEngineLife::Quitting) {
    if (onDone) onDone();
    return;
  }
  const std::chrono::milliseconds wait = SendQuit();
  FOnQuitDone = std::move(onDone);
  PollQuit(std::chrono::steady_clock::now() + wait, 0);
}

void tloadengine::PollQuit(std::chrono::steady_clock::time_point deadline, int phase) {
  // Often enough that an engine which ends at once is seen gone at once.
  constexpr std::chrono::milliseconds POLL{10};
  bool gone = FProcess.WaitForExit(std::chrono::milliseconds(0));
  auto now = std::chrono::steady_clock::now();
  if (!gone && now < deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    Later(std::min(POLL, left), [this, deadline, phase] { PollQuit(deadline, phase); });
    return;
  }
  if (!gone && phase == 0) {
    FProcess.Terminate();
    PollQuit(now + FDelays.TerminateWait, 1);
    return;
  }
  // Killed, which the kernel carries out at once but for a process stuck in a driver.
  if (!gone) FProcess.Stop(std::chrono::milliseconds(0));
  std::function<void()> onDone = std::move(FOnQuitDone);
  if (onDone) onDone();
}

void tloadengine::HandleChunk(const TEngineChunk& chunk) {
  // An engine being quit has nothing more to say to the game or the log: its farewell
  // and a late move belong to no game, and the quit itself waits for its end.
  if (FLife == TEngineLife::Quitting) return;
  std::string endedText;
  if (chunk.Ended) {
    Disconnect();
    // An engine whose output has ended is of no more use: it is reaped rather than left
    // a zombie until it is unloaded, and stopped if it goes on running.
    bool exited = FProcess.WaitForExit(FDelays.QuitWait);
    if (!exited) FProcess.Stop(FDelays.TerminateWait);
    // The user learns that it ended and how.
    endedText = exited ? EngineEndedText(FProcess.ExitText()) : ENGINE_STOPPED_TEXT;
  }
  // A message box may run a nested event loop in which this object is freed: after each
  // line acted on, it is touched only while it lives.
  TGame& game = FGame;
  TEngineBoard* board = FBoard;
  const std::weak_ptr<int> alive = FAlive;
  std::vector<std::string> notes;
  try {
    // The lines after an owed move in the same read are of the game left too.
    bool restOfGameLeft = false;
    for (const TEngineLine& read : chunk.Found) {
      if (!alive.lock()) break;
      // A line is read by the engine's protocol.
      const TEngineLine line = FProtocol == TEngineProtocol::Uci ? UciLineRead(read) : read;
      if (line.Thinking && FPlay == TEnginePlay::Searching && board) board->EngineThinking(*line.Thinking);
      if (FHintAsked && (line.Hint || line.RefusedCommand == "hint")) {
        FHintAsked = false;
        if (board) board->EngineHint(line.Hint.value_or(std::string()));
        continue;
      }
      // Its refusal of our own pace or clock line stays in its log; of one the user typed,
      // it is shown.
      if (const auto typed = FTypedWords.find(line.RefusedCommand); typed != FTypedWords.end())
        FTypedWords.erase(typed);
      else if (IsPaceCommand(line.RefusedCommand))
        continue;
      const TLineVerdict verdict = Judge(line, restOfGameLeft);
      if (verdict == TLineVerdict::OfGameLeft) {
        notes.push_back("[dropped, of the game left: " + line.Line + "]");
        // A refusal of the user's move answers the search that move would have started.
        if (FPlay == TEnginePlay::AwaitingOwedMove && (line.HasMove || !line.Result.empty() || line.Illegal)) {
          FPlay = TEnginePlay::Idle;
          restOfGameLeft = true;
        }
        continue;
      }
      if (verdict == TLineVerdict::Pong) {
        FPlay = TEnginePlay::Idle;
        continue;
      }
      if (verdict == TLineVerdict::AfterEnd) {
        notes.push_back("[dropped, the game has ended: " + line.Line + "]");
        if (FPlay == TEnginePlay::Searching) FPlay = TEnginePlay::Idle;
        ReportState();
        continue;
      }
      // No more answer is owed once a move, a result or a refusal of it has come.
      if (verdict == TLineVerdict::Move || verdict == TLineVerdict::RefusedMove ||
          verdict == TLineVerdict::Result) {
        if (FPlay == TEnginePlay::Searching) FPlay = TEnginePlay::Idle;
        FRefusedMoves = verdict == TLineVerdict::RefusedMove ? FRefusedMoves + 1 : 0;
      }
      // A result ends the game, unless the rules have ended it: then it goes to the log.
      if (verdict == TLineVerdict::Result && !line.Result.empty() && !game.TakeEngineResult(line.Result, FEngineSide))
        notes.push_back("[the board's verdict stands over: " + line.Line + "]");
      const bool userMoveTakenBack = ActOnLine(line, verdict, game, FEngineSide, board);
      if (!alive.lock()) break;
      // The reply it expects to its move is its hint.
      if (verdict == TLineVerdict::Move) {
        FPonder = line.Uci.BestMove.Ponder;
        FPonderPly = game.Moves().size();
      }
      if (userMoveTakenBack && FPlay == TEnginePlay::Searching) FPlay = TEnginePlay::Idle;
      if (verdict == TLineVerdict::RefusedMove) BringBackToBoard();
      ReportState();
    }
    if (alive.lock()) {
      Pump();
      SendPaceIfDue();
      ReportState();
    }
    if (board) {
      if (!chunk.Text.empty()) board->AppendEngineOutput(chunk.Text);
      for (const std::string& note : notes) board->AppendEngineNote(note);
    }
    if (!endedText.empty()) ReportEngineEnded(endedText, board);
  } catch (const std::exception& error) {
    ::TellUser(board, error.what());
  }
}

void tloadengine::ReportState() {
  // Not from the destructor: the board may be going too.
  if (!FAlive) return;
  const bool searching = IsSearching();
  if (FLife == FReportedLife && searching == FReportedSearching) return;
  FReportedLife = FLife;
  FReportedSearching = searching;
  if (FBoard) FBoard->EngineStateChanged();
}

TLineVerdict tloadengine::Judge(const TEngineLine& line, bool restOfGameLeft) const {
  // Only the pong of the last ping says that the lines before it were read: one of an
  // earlier ping, or of a "ping" typed on the engine page, comes before.
  if (line.Pong) return FPlay == TEnginePlay::AwaitingPong && *line.Pong == FPing ? TLineVerdict::Pong : TLineVerdict::Nothing;
  // A refusal then is of a line of the game left too: the user's move, or one before it.
  if ((line.SaysOfItsGame() || line.Illegal) &&
      (restOfGameLeft || FPlay == TEnginePlay::AwaitingPong || FPlay == TEnginePlay::AwaitingOwedMove))
    return TLineVerdict::OfGameLeft;
  return JudgeOnBoard(line, FGame, FEngineSide);
}

void tloadengine::BringBackToBoard() {
  if (!IsConnected()) return;
  if (FRefusedMoves > MAX_REFUSED_MOVES) {
    // It names moves the board does not have, whatever it is given: it plays no more.
    LeaveGame(FProtocol == TEngineProtocol::Uci ? std::vector<std::string>() : std::vector<std::string>{"force"});
    if (FBoard) FBoard->ShowEngineStatus(ENGINE_LOST_TRACK_TEXT);
    return;
  }
  // The engine believes its move was made: it gets the board's game, and plays on from
  // there when it is to move.
  GiveGame();
}

TLineVerdict JudgeOnBoard(const TEngineLine& line, const TGame& game, TSide engineSide) {
  // A game that has ended is not restarted on the engine by a move it names anyway.
  if (line.HasMove && game.IsOver()) return TLineVerdict::AfterEnd;
  if (line.HasMove) {
    TBoardMove move;
    return game.ReadEngineMove(line.MoveText, engineSide, move) ? TLineVerdict::Move : TLineVerdict::RefusedMove;
  }
  if (line.Mates || !line.Result.empty()) return TLineVerdict::Result;
  if (line.Illegal || !line.RefusedCommand.empty()) return TLineVerdict::Refusal;
  return TLineVerdict::Nothing;
}

namespace {

bool ActOnLine(const TEngineLine& line, TLineVerdict verdict, TGame& game, TSide engineSide, TEngineBoard* board) {
  switch (verdict) {
    case TLineVerdict::Move: {
      if (board) board->EngineMoveArrived();
      TBoardMove move;
      TMoveEffects effects;
      game.ReadEngineMove(line.MoveText, engineSide, move);
      game.Apply(move, engineSide, &effects);
      if (board) board->StartEngineMoveAnimation(move, effects);
      // The user's side is to move now.
      if (const char* end = GameEndText(game, OtherSide(engineSide), USER_MATED_TEXT)) TellUser(board, end);
      if (line.Mates) TellUser(board, ENGINE_MATES_TEXT);
      return false;
    }
    case TLineVerdict::RefusedMove:
      if (board) board->EngineMoveArrived();
      // No answer is coming: the position stays as it was.
      ReportEngineLine(line.Line, board);
      return false;
    case TLineVerdict::Result:
      // Its result was taken as the game's end (TGame::TakeEngineResult) by the caller.
      if (line.Mates) TellUser(board, ENGINE_MATES_TEXT);
      return false;
    case TLineVerdict::Refusal:
      // Its refusal of the user's move takes that move back; one of another line, such
      // as a command typed on the engine page, changes nothing but is shown.
      if (!board) return false;
      if (line.Illegal && board->TakeBackUserMove(line.Line)) {
        ReportEngineLine(line.Line, board);
        return true;
      }
      board->ShowEngineNotice(line.Line);
      return false;
    case TLineVerdict::Nothing:
    case TLineVerdict::Pong:
    case TLineVerdict::OfGameLeft:
    case TLineVerdict::AfterEnd:
      break;
  }
  return false;
}

}  // namespace

void ReportEngineEnded(const std::string& text, TEngineBoard* board) {
  if (board) board->ShowEngineStatus(text);
  TellUser(board, text);
}

void tloadengine::ReportWriteError() {
  const std::string reason = FProcess.ErrorText();
  Disconnect();
  if (FBoard) FBoard->ShowEngineStatus(ENGINE_WRITE_FAILED_TEXT + reason);
  TellUser(ENGINE_WRITE_ERROR_TEXT);
}
