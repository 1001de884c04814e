#include "app/game/uloadengine.h"

#include <gtest/gtest.h>

#include "tests/app/game/TestMove.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sched.h>
#include <sys/wait.h>

#include "tests/app/EngineTestSupport.h"
#include "app/game/Game.h"
#include "app/game/utility.h"
#include "tests/base/RecordingDialogs.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// For an engine that ignores "quit", "terminate" or its input: the program's short
// waits run out, as they do for such an engine in a game.
TEngineDelays ShortEndDelays() {
  TEngineDelays delays = FastEngineDelays();
  delays.QuitWait = 1000ms;
  delays.TerminateWait = 200ms;
  delays.WriteTimeout = 500ms;
  return delays;
}

// `path` in double quotes, as one parameter of the engine's command line.
std::string Quoted(const fs::path& path) {
  std::string text = "\"";
  text.append(path.string());
  text.push_back('"');
  return text;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// True while a process with this id exists (a zombie included).
bool ProcessExists(pid_t pid) { return ::kill(pid, 0) == 0; }

// Waits until our child `pid` has ended, without reaping it; false after a minute.
bool WaitUntilEnded(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
}

// Each test runs the fake engine from a folder of its own whose name has a blank; the
// engine's script and logs live there too.
class FakeEngine : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Game.LoadFen(START_POSITION_FEN));
    Folder = fs::temp_directory_path() /
             ("brv engine " + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "." +
              std::to_string(::getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    fs::create_symlink(FAKE_ENGINE_PATH, Folder / "fake engine");
  }
  void TearDown() override {
    Engine.reset();
    fs::remove_all(Folder);
  }

  // Starts the fake engine on `script`, with the user on the light side unless told.
  void Start(const std::string& script, bool enginePlaysLight = false, const std::string& extra = "",
             const TEngineDelays& delays = FastEngineDelays()) {
    std::ofstream(Folder / "script") << script;
    const std::string parameters = Quoted(Folder / "script") + " " + Quoted(Log()) + " " + extra;
    Engine = tloadengine::Create((Folder / "fake engine").string(), parameters, Game, &Board, enginePlaysLight,
                                 Queue.Dispatcher(), delays);
    ASSERT_TRUE(Engine);
  }

  // Start, on a scheduler of the test's own: what the engine object schedules waits in
  // Steps, however long its wait, until RunStepsUntil runs it. The start's steps run here
  // until the engine has started.
  void StartByHand(const std::string& script, const TEngineDelays& delays = FastEngineDelays(),
                   bool enginePlaysLight = false) {
    std::ofstream(Folder / "script") << script;
    const std::string parameters = Quoted(Folder / "script") + " " + Quoted(Log());
    TScheduler byHand = [this](std::chrono::milliseconds, std::function<void()> work) {
      Steps.push_back(std::move(work));
    };
    Engine = tloadengine::Start((Folder / "fake engine").string(), parameters, Game, &Board, enginePlaysLight,
                                Queue.Dispatcher(), byHand, nullptr, delays);
    ASSERT_TRUE(Engine);
    ASSERT_TRUE(RunStepsUntil([this] { return Engine->HasStarted(); }));
  }
  // Runs the scheduled steps and the reader's findings until `done` holds; false after a
  // minute.
  bool RunStepsUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (Steps.empty()) {
        Queue.RunUntil(done, 10ms);
        continue;
      }
      auto work = std::move(Steps.front());
      Steps.pop_front();
      work();
      // The waits for the engine's reads come back often: give it the time to read.
      Queue.RunUntil(done, 1ms);
    }
    return true;
  }

  // Starts the fake engine, playing `engineSide`, to say each of `lines` when the test
  // asks for it (Says). Its lines' own line ends are escaped for the script.
  void StartSaying(const std::vector<std::string>& lines, TSide engineSide = TSide::Dark) {
    std::string script;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string escaped;
      for (char c : lines[i] + "\n") escaped += c == '\n' ? std::string("\\n") : c == '\\' ? "\\\\" : std::string(1, c);
      script += "expect say " + std::to_string(i) + "\nwrite " + escaped + "\n";
    }
    Start(script, engineSide == TSide::Light);
    Lines = lines;
    Said = 0;
    Heard = Board.Received;
  }
  // The engine says its next line, prompted by a line of ours that is nothing to its
  // game ("say N"); true once the engine object has acted on it, as on any engine's.
  bool Says() {
    Engine->SendCommand("say " + std::to_string(Said));
    Heard += Lines[Said++] + "\n";
    return Queue.RunUntil([this] { return Board.Received == Heard; });
  }

  fs::path Log() const { return Folder / "received"; }
  std::string Received() const { return ReadFile(Log()); }

  bool WaitForReceived(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (Received() != text && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    return Received() == text;
  }

  // The game the engine plays; each test has its own.
  TGame Game;
  fs::path Folder;
  TRecordingDialogs Recorded;
  TRecordingBoard Board;
  TTaskQueue Queue;
  std::unique_ptr<tloadengine> Engine;
  std::deque<std::function<void()>> Steps;
  // StartSaying's lines, how many were said, and what the engine said so far.
  std::vector<std::string> Lines;
  std::size_t Said = 0;
  std::string Heard;
};

// The opening, with the pace (the default: 5 s a move).
const char HANDSHAKE[] = "xboard\nnew\nrandom\npost\nhard\nprotover 2\nst 5\n";

// The number of processors that process or thread `pid` may run on (0: gone).
int CpuCount(pid_t pid) {
  cpu_set_t cpus;
  return ::sched_getaffinity(pid, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
}

// The opening, the engine's folder and parameters; and it ran on one processor until it
// had started, and on all of ours after.
TEST_F(FakeEngine, HandshakeBytesForEitherSideInItsOwnFolderWithItsParameters) {
  for (bool enginePlaysLight : {false, true}) {
    Board.Sent.clear();
    Start("", enginePlaysLight, " -depth  3 \"my book.bin\" ");
    EXPECT_EQ(CpuCount(Engine->ProcessId()), CpuCount(0));
    EXPECT_TRUE(Engine->Quit());
    std::string expected = std::string(HANDSHAKE) + (enginePlaysLight ? "white\ngo\n" : "") + "quit\n";
    EXPECT_EQ(Received(), expected);
    std::vector<std::string> echo = {"xboard", "new", "random", "post", "hard", "protover 2", "st 5"};
    if (enginePlaysLight) echo.insert(echo.end(), {"white", "go"});
    echo.push_back("quit");
    EXPECT_EQ(Board.Sent, echo);
  }
  std::string info = ReadFile(Folder / "received.info");
  EXPECT_NE(info.find("cwd " + fs::canonical(Folder).string() + "\n"), std::string::npos) << info;
  EXPECT_NE(info.find("arg -depth\narg 3\narg my book.bin\n"), std::string::npos) << info;
  EXPECT_NE(info.find("cpus 1\n"), std::string::npos) << info;
}

// Each opening command is written whole, in order, and the next only after the gap. How
// the kernel splits the reads is left alone: an engine that is not scheduled in time
// may get two lines in one read, which no pause of ours can prevent.
TEST_F(FakeEngine, OpeningCommandsAreWrittenOneByOneWithTheGapBetween) {
  TEngineDelays delays = FastEngineDelays();
  delays.LineGap = 50ms;
  Start("", true, "", delays);
  EXPECT_TRUE(Engine->Quit());
  const std::vector<std::string> opening = {"xboard", "new", "random", "post", "hard", "protover 2", "st 5", "white", "go"};
  EXPECT_EQ(Received(), std::string(HANDSHAKE) + "white\ngo\nquit\n");
  std::vector<TReadLine> read = ReadLinesWithTimes(Folder / "received.times");
  ASSERT_EQ(read.size(), opening.size() + 1);
  ASSERT_EQ(Board.Sent.size(), opening.size() + 1);
  for (std::size_t i = 0; i < opening.size(); ++i) {
    EXPECT_EQ(read[i].Text, opening[i]);
    EXPECT_EQ(Board.Sent[i], opening[i]);
    // Echoed after its write, and the next written a gap after the echo: its read can
    // only come later still.
    if (i > 0) {
      EXPECT_GE(read[i].At - Board.SentAt[i - 1], delays.LineGap) << opening[i];
    }
  }
  // An engine that we quit ends without news.
  Queue.RunUntil([] { return false; }, 300ms);
  EXPECT_TRUE(Recorded.Messages.empty());
}

// An engine that plays light is told so once its features are in: "white" and "go",
// or "go" alone when they say "colors=0". "done=0" asks for more time than the usual
// wait; "done=1" ends the wait at once.
TEST_F(FakeEngine, EnginePlayingLightGetsWhiteOnlyWhenItsFeaturesAllowIt) {
  struct TCase {
    const char* Script;
    std::chrono::milliseconds FeatureWait;
    const char* Side;
  };
  const TCase cases[] = {
      {"expect protover 2\nsay feature colors=0 done=1\n", 60s, "go\n"},
      // "done=0" is said before the opening, so that it is in long before the usual
      // wait ends, however busy the machine; the rest comes after that wait.
      {"say feature done=0\nexpect protover 2\npause 1500\nsay feature colors=0\nsay feature done=1\n", 1000ms,
       "go\n"},
      {"expect protover 2\nsay feature setboard=1 colors=1 done=1\n", 60s, "white\ngo\n"},
      {"expect protover 2\nsay feature option=\"colors=0 -check 0\" done=1\n", 60s, "white\ngo\n"},
      {"expect protover 2\nsay Error (unknown command): protover\n", 50ms, "white\ngo\n"},
  };
  for (const TCase& c : cases) {
    TEngineDelays delays = FastEngineDelays();
    delays.FeatureWait = c.FeatureWait;
    delays.FeatureWaitLong = 60s;
    Start(c.Script, true, "", delays);
    EXPECT_TRUE(Engine->IsReady()) << c.Script;
    EXPECT_TRUE(Engine->Quit());
    EXPECT_EQ(Received(), std::string(HANDSHAKE) + c.Side + "quit\n") << c.Script;
    Engine.reset();
  }
}

// An engine slow to read at start still gets each opening line in a read of its own,
// without any pause between the lines: the next is written once it has read the last.
TEST_F(FakeEngine, OpeningLinesWaitUntilTheEngineHasReadTheLastOne) {
  TEngineDelays delays = FastEngineDelays();
  ASSERT_EQ(delays.LineGap, 0ms);
  Start("pause 300\n", true, "", delays);
  // And so do the lines after them.
  Engine->SendCommand("force");
  Engine->SendCommand("edit");
  Engine->SendCommand(".");
  EXPECT_TRUE(Engine->Quit());
  const std::string reads = ReadFile(Folder / "received.reads");
  EXPECT_EQ(reads.rfind("xboard\n|new\n|random\n|post\n|hard\n|protover 2\n|st 5\n|white\n|go\n|force\n|edit\n|.\n", 0), 0u)
      << reads;
}

// An engine that says nothing after its opening, as one of the protocol's first version
// does until it moves, has started once the wait for its features is over, and is sent
// nothing it was not asked for; one that speaks has started as soon as it has. So has
// one that reads nothing, once the opening's waits are over.
TEST_F(FakeEngine, AnEngineSilentAfterItsOpeningHasStartedAfterTheFeatureWait) {
  const std::vector<std::string> opening = {"xboard", "new", "random", "post", "hard", "protover 2", "st 5"};
  struct TCase {
    const char* Script;
    std::chrono::milliseconds FeatureWait;
  };
  const TCase cases[] = {{"expect e2e4\nsay move e7e5\n", 300ms},
                         {"expect protover 2\nsay feature done=1\nexpect e2e4\nsay move e7e5\n", 600s},
                         {"hang\n", 300ms}};
  for (const TCase& c : cases) {
    TEngineDelays delays = ShortEndDelays();
    delays.FeatureWait = c.FeatureWait;
    Board = TRecordingBoard();
    Start(c.Script, false, "", delays);
    EXPECT_TRUE(Engine->HasStarted()) << c.Script;
    Queue.RunUntil([] { return false; }, 100ms);
    EXPECT_EQ(Board.Sent, opening) << c.Script;
    if (std::string(c.Script) == "hang\n") continue;
    // It plays.
    ASSERT_TRUE(Game.LoadFen(START_POSITION_FEN));
    ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
    Engine->SendCommand("e2e4");
    ASSERT_TRUE(Queue.RunUntil([this] { return !Board.Animations.empty(); })) << c.Script;
    Engine.reset();
  }
}

TEST_F(FakeEngine, LinesOfAnyLengthAreWrittenWhole) {
  Start("");
  std::string exact(4096, 'a');
  std::string longer(4097, 'b');
  std::string huge(300000, 'c');
  EXPECT_NE(Engine->SendCommand(exact), TSendResult::Failed);
  EXPECT_NE(Engine->SendCommand(longer), TSendResult::Failed);
  EXPECT_NE(Engine->SendCommand(huge), TSendResult::Failed);
  EXPECT_NE(Engine->SendCommand(""), TSendResult::Failed);
  EXPECT_TRUE(WaitForReceived(HANDSHAKE + exact + "\n" + longer + "\n" + huge + "\n\n"));
  EXPECT_EQ(Board.Sent.back(), "");
}

TEST_F(FakeEngine, EngineMoveSplitAcrossTwoWritesIsApplied) {
  Start("expect e2e4\nwrite mo\npause 100\nwrite ve e7\npause 100\nwrite e5\\n\n");
  ASSERT_TRUE(Game.PlayUserMove({{2, 4}, {4, 4}, 0}, TSide::Light).Legal);
  Engine->SendCommand("e2e4");
  ASSERT_TRUE(Queue.RunUntil([this] { return !Board.Animations.empty(); }));
  EXPECT_EQ(Board.Animations[0], PlainSlide("e7e5"));
  EXPECT_EQ(FenPlacementText(Game.Board()), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR");
  EXPECT_TRUE(Queue.RunUntil([this] { return Board.Received == "move e7e5\n"; }));
  EXPECT_EQ(Board.Received, "move e7e5\n");
}

TEST_F(FakeEngine, RefusalMateAndNotationRepeatsAreHandledAsTheyArrive) {
  Start(
      "expect e2e5\nsay Illegal move: e2e5\n"
      "expect e2e4\nwrite 1. ... e7e5\\nMy move is : e7e5\\n\n"
      "say 1-0 {White mates}\n");
  // A refusal of a line that is no move of the game is shown on the status line only.
  Engine->SendCommand("e2e5");
  ASSERT_TRUE(Queue.RunUntil([this] { return !Board.Notices.empty(); }));
  EXPECT_EQ(Board.Notices, std::vector<std::string>{"Illegal move: e2e5"});
  EXPECT_TRUE(Recorded.Messages.empty());
  ASSERT_TRUE(Game.PlayUserMove({{2, 4}, {4, 4}, 0}, TSide::Light).Legal);
  Engine->SendCommand("e2e4");
  ASSERT_TRUE(Queue.RunUntil([this] { return !Recorded.Messages.empty(); }));
  EXPECT_EQ(Recorded.Messages, std::vector<std::string>{ENGINE_MATES_TEXT});
  EXPECT_EQ(Board.Animations, std::vector<TAnimation>{PlainSlide("e7e5")});
}

TEST_F(FakeEngine, GarbageAndAMegabyteLineDoNotHideTheNextMove) {
  Start("expect hard\nwrite \\t\\r\\x7f garbage \\\\ \\n\nrepeat 1048576 z\nsay move e7e5\n");
  ASSERT_TRUE(Game.PlayUserMove({{2, 4}, {4, 4}, 0}, TSide::Light).Legal);
  ASSERT_TRUE(Queue.RunUntil([this] { return !Board.Animations.empty(); }));
  EXPECT_EQ(Board.Animations[0], PlainSlide("e7e5"));
  // The log keeps the start of the long line.
  const std::string ending = std::string(TEngineLog::MAX_LINE_LENGTH, 'z') + " [...]\nmove e7e5\n";
  ASSERT_TRUE(Queue.RunUntil([&] { return Board.Received.ends_with(ending); }));
  EXPECT_EQ(Board.Received, "\t\rx7f garbage \\ \n" + ending);
  EXPECT_TRUE(Recorded.Messages.empty());
}

// An engine that floods: the reader waits while the main thread has not taken what it
// gathered, so one hand-over at most waits; the log is thinned, yet the move among the
// lines is found, and the engine is stopped and reaped.
TEST_F(FakeEngine, FloodWaitsForTheMainThreadAndItsMoveIsStillFound) {
  // It never reads "quit": the short waits end it.
  Start("flood 100000 thinking\nsay move e7e5\nflood 0 more thinking\n", false, "", ShortEndDelays());
  ASSERT_TRUE(Game.PlayUserMove({{2, 4}, {4, 4}, 0}, TSide::Light).Legal);
  pid_t pid = Engine->ProcessId();
  ASSERT_TRUE(Queue.WaitForWork());
  // The engine goes on flooding, but nothing more is handed over while that waits.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Queue.Waiting(), 1u);
  ASSERT_TRUE(Queue.RunUntil([this] { return !Board.Animations.empty(); }, 60s));
  EXPECT_EQ(Board.Animations[0], PlainSlide("e7e5"));
  EXPECT_EQ(FenPlacementText(Game.Board()), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR");
  EXPECT_NE(Board.Received.find(" lines left out]\n"), std::string::npos);
  EXPECT_LT(Board.Received.size(), 100000u * 9);
  std::this_thread::sleep_for(100ms);
  EXPECT_LE(Queue.Waiting(), 1u);
  Engine.reset();
  EXPECT_FALSE(ProcessExists(pid));
  EXPECT_TRUE(Recorded.Messages.empty());
}

// From "quit" on the engine speaks to nobody: its farewell and a late move reach
// neither the log nor the board.
TEST_F(FakeEngine, EngineBeingQuitSaysNothingMore) {
  Start("expect quit\nsay move e7e5\nsay farewell\nexit 0\n");
  ASSERT_TRUE(Game.PlayUserMove({{2, 4}, {4, 4}, 0}, TSide::Light).Legal);
  const TBitBoards before = Game.Board();
  bool done = false;
  Engine->BeginQuit([&done] { done = true; });
  ASSERT_TRUE(done);
  Queue.RunUntil([] { return false; }, 300ms);
  EXPECT_EQ(Game.Board(), before);
  EXPECT_TRUE(Board.Animations.empty());
  EXPECT_EQ(Board.Received.find("farewell"), std::string::npos) << Board.Received;
  EXPECT_TRUE(Recorded.Messages.empty());
}

TEST_F(FakeEngine, EngineThatEndsIsReportedWithHowItEndedAndSearchesNoMore) {
  const std::pair<const char*, const char*> cases[] = {
      {"exit 3", "The engine has ended: exit code 3"},
      {"crash", "The engine has ended: signal 11 (Segmentation fault)"},
  };
  for (const auto& [ending, text] : cases) {
    Recorded.Messages.clear();
    Board.Status.clear();
    Start(std::string("expect e2e4\nsay thinking\n") + ending + "\n");
    Engine->SendCommand("e2e4");
    EXPECT_TRUE(Engine->IsSearching());
    ASSERT_TRUE(Queue.RunUntil([this] { return !Recorded.Messages.empty(); })) << ending;
    EXPECT_EQ(Recorded.Messages, std::vector<std::string>{text});
    EXPECT_EQ(Board.Status, std::vector<std::string>{text});
    EXPECT_FALSE(Engine->IsSearching()) << ending;
    EXPECT_EQ(Engine->Life(), TEngineLife::Gone) << ending;
  }
}

TEST_F(FakeEngine, EngineThatExitsMidGameIsReapedAndWritesToItFail) {
  Start("expect e2e4\nexit 0\n");
  pid_t pid = Engine->ProcessId();
  Engine->SendCommand("e2e4");
  // Its end is not yet known on the main thread (nothing reaps it before the queue
  // runs): the write itself fails, without a signal.
  ASSERT_TRUE(WaitUntilEnded(pid));
  EXPECT_EQ(Engine->SendCommand("d2d4"), TSendResult::Failed);
  ReportEngineWriteError(*Engine);
  EXPECT_EQ(Recorded.Messages, std::vector<std::string>{ENGINE_WRITE_ERROR_TEXT});
  EXPECT_FALSE(Engine->IsConnected());
  // The end of its output reaps it.
  ASSERT_TRUE(Queue.RunUntil([&] { return !ProcessExists(pid); }));
  EXPECT_EQ(Board.Sent.back(), "e2e4");
}

// The engine ends on its opening commands while a line is still held back: the user
// was told it ended and the board unlocked, so the start never turns "ready" after it,
// whichever comes first in the event loop.
TEST_F(FakeEngine, EngineThatEndsDuringTheOpeningIsNeverReady) {
  std::ofstream(Folder / "script") << "expect hard\nexit 3\n";
  const std::string parameters = Quoted(Folder / "script") + " " + Quoted(Log());
  std::deque<std::function<void()>> steps;
  TScheduler byHand = [&steps](std::chrono::milliseconds, std::function<void()> work) {
    steps.push_back(std::move(work));
  };
  bool ready = false;
  Engine = tloadengine::Start((Folder / "fake engine").string(), parameters, Game, &Board, false, Queue.Dispatcher(),
                              byHand, [&ready] { ready = true; }, FastEngineDelays());
  ASSERT_TRUE(Engine);
  Engine->SendCommand("ping 1");
  auto runStep = [&steps] {
    auto work = std::move(steps.front());
    steps.pop_front();
    work();
  };
  // The reader, then the opening commands up to "hard", each once the engine read the last.
  while (Board.Sent.size() < 5) {
    ASSERT_FALSE(steps.empty());
    runStep();
  }
  ASSERT_TRUE(Queue.RunUntil([this] { return !Recorded.Messages.empty(); }));
  EXPECT_EQ(Recorded.Messages, std::vector<std::string>{"The engine has ended: exit code 3"});
  // What the start still had to do, the held line's turn among it, comes to nothing.
  for (int step = 0; step < 100 && !steps.empty(); ++step) runStep();
  EXPECT_TRUE(steps.empty());
  EXPECT_FALSE(ready);
  EXPECT_FALSE(Engine->IsReady());
  EXPECT_EQ(Board.Sent, (std::vector<std::string>{"xboard", "new", "random", "post", "hard"}));
}

// The user leaves a game (New Match, or a position given as a whole) while the engine
// searches in it, and the engine finishes that search before it reads anything: the
// move it prints belongs to the game left. It is dropped until the engine's answer to
// the ping after the lines that left the game, and named in the log; the user is told
// nothing, and the engine's move after the pong is the new game's.
TEST_F(FakeEngine, AMoveOfTheGameLeftIsDroppedUntilTheEnginesPong) {
  struct TCase {
    const char* Fen;     // the new game
    bool SetUp;          // given as a whole rather than by "new"
    const char* User;    // the user's first move in it
    const char* Answer;  // the engine's
  };
  const TCase cases[] = {{START_POSITION_FEN, false, "d2d4", "g8f6"},
                         {"4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", true, "d2d4", "e8d7"}};
  for (const TCase& c : cases) {
    const fs::path searched = Folder / "searched";
    fs::remove(searched);
    StartByHand("expect protover 2\nsay feature ping=1 setboard=1 done=1\nexpect e2e4\nawait " + searched.string() +
                "\nsay move e7e5\nexpect ping 1\nsay pong 1\nexpect " + c.User + "\nsay move " + c.Answer + "\n");
    ASSERT_TRUE(RunStepsUntil([this] { return Engine->TakesPing(); }));
    ASSERT_TRUE(Game.LoadFen(START_POSITION_FEN));
    ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
    Engine->SendCommand("e2e4");
    // Written once the engine has read the opening's last line: it searches from then.
    ASSERT_TRUE(RunStepsUntil([this] { return Board.Sent.back() == "e2e4"; }));
    ASSERT_TRUE(Game.LoadFen(c.Fen));
    const std::vector<std::string> leave =
        c.SetUp ? Game.EngineCommands(false) : std::vector<std::string>{"force", "new"};
    ASSERT_TRUE(Engine->LeaveGame(leave));
    const TBitBoards newGame = Game.Board();
    std::ofstream(searched).flush();
    ASSERT_TRUE(RunStepsUntil([this] { return !Board.Notes.empty(); })) << c.Fen;
    EXPECT_EQ(Board.Notes, std::vector<std::string>{"[dropped, of the game left: move e7e5]"});
    EXPECT_EQ(Game.Board(), newGame) << c.Fen;
    EXPECT_TRUE(Board.Animations.empty()) << c.Fen;
    ASSERT_TRUE(Game.PlayUserMove(Move(c.User), TSide::Light).Legal);
    Engine->SendCommand(c.User);
    ASSERT_TRUE(RunStepsUntil([this] { return !Board.Animations.empty(); })) << c.Fen;
    EXPECT_EQ(Board.Animations, std::vector<TAnimation>{PlainSlide(c.Answer)});
    EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
    std::string sent;
    for (const std::string& line : leave) sent += line + "\n";
    // A new game is told the pace again.
    EXPECT_TRUE(Received().ends_with("e2e4\n" + sent + "st 5\nping 1\n" + c.User + "\n")) << Received();
    Engine.reset();
    Steps.clear();
    Board = TRecordingBoard();
  }
}

// An engine without ping that was searching owes that search's move: the lines that
// leave its game, and the user's move after them, wait until it has come, and it is
// dropped. One that dropped its search prints none: the lines go once the wait is over.
TEST_F(FakeEngine, WithoutPingTheLinesThatLeaveAGameWaitForTheMoveOwed) {
  for (const bool owed : {true, false}) {
    const fs::path searched = Folder / "searched";
    fs::remove(searched);
    // The wait's end is run by hand, as soon as it is scheduled.
    TEngineDelays delays = FastEngineDelays();
    delays.OwedMoveWait = 0ms;
    StartByHand(owed ? "expect e2e4\nawait " + searched.string() + "\nsay move e7e5\nexpect d2d4\nsay move g8f6\n"
                     : "expect e2e4\nexpect d2d4\nsay move g8f6\n",
                delays);
    ASSERT_TRUE(Game.LoadFen(START_POSITION_FEN));
    ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
    Engine->SendCommand("e2e4");
    ASSERT_TRUE(RunStepsUntil([this] { return Board.Sent.back() == "e2e4" && Steps.empty(); }));
    ASSERT_TRUE(Engine->LeaveGame({"force", "new"}));
    ASSERT_TRUE(Game.LoadFen(START_POSITION_FEN));
    ASSERT_TRUE(Game.PlayUserMove(Move("d2d4"), TSide::Light).Legal);
    Engine->SendCommand("d2d4");
    // Nothing of it has gone; only the end of the wait is scheduled.
    EXPECT_EQ(Board.Sent.back(), "e2e4") << owed;
    ASSERT_EQ(Steps.size(), 1u);
    auto waitOver = std::move(Steps.back());
    Steps.clear();
    if (owed) {
      std::ofstream(searched).flush();
      ASSERT_TRUE(RunStepsUntil([this] { return !Board.Notes.empty(); }));
      EXPECT_EQ(Board.Notes, std::vector<std::string>{"[dropped, of the game left: move e7e5]"});
    } else {
      waitOver();
    }
    ASSERT_TRUE(RunStepsUntil([this] { return !Board.Animations.empty(); })) << owed;
    EXPECT_EQ(Board.Animations, std::vector<TAnimation>{PlainSlide("g8f6")});
    EXPECT_EQ(std::vector<std::string>(Board.Sent.end() - 4, Board.Sent.end()),
              (std::vector<std::string>{"force", "new", "st 5", "d2d4"}));
    EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
    Engine.reset();
    Steps.clear();
    Board = TRecordingBoard();
  }
}

// Engine moves that the rules do not allow on the board are reported with the engine's
// line and change nothing: a queen through its own pawn, a pawn it does not have there,
// and a pawn move that leaves its king in check. The legal move after them is played.
TEST_F(FakeEngine, EngineMovesTheRulesForbidAreReportedAndNotApplied) {
  const std::vector<std::string> forbidden = {"move d8h4", "move c7c5", "move e7e5"};
  std::string script = "expect h1h8\n";
  for (const std::string& line : forbidden) script += "say " + line + "\n";
  Start(script + "say move e8d7\n");
  ASSERT_TRUE(Game.LoadFen("3qk3/4p3/8/8/8/8/8/4K2R w K - 0 1"));
  ASSERT_TRUE(Game.PlayUserMove(Move("h1h8"), TSide::Light).Legal);
  const TBitBoards checked = Game.Board();
  Engine->SendCommand("h1h8");
  ASSERT_TRUE(Queue.RunUntil([this] { return !Board.Animations.empty(); }));
  std::vector<std::string> reports;
  for (const std::string& line : forbidden) reports.push_back(std::string(ILLEGAL_ENGINE_MOVE_TEXT) + ": " + line);
  EXPECT_EQ(Recorded.Messages, reports);
  EXPECT_EQ(Board.Status, reports);
  EXPECT_EQ(Board.Animations, std::vector<TAnimation>{PlainSlide("e8d7")});
  TBitBoards expected = checked;
  ASSERT_EQ(ApplyMoveToBitboards(expected, Move("e8d7")), TMoveResult::Applied);
  EXPECT_EQ(Game.Board(), expected);
}

// An engine without ping that resigns instead of moving owes no move: the game is over
// in its words, and the next game's lines go at once.
TEST_F(FakeEngine, AResignationOwesNoMoveAndTheNextGameStartsAtOnce) {
  for (const char* ending : {"resign", "0-1 {Black resigns}"}) {
    Start(std::string("expect e2e4\nsay ") + ending + "\n");
    ASSERT_TRUE(Game.LoadFen(START_POSITION_FEN));
    ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
    ASSERT_NE(Engine->SendCommand("e2e4"), TSendResult::Failed);
    EXPECT_TRUE(Engine->IsSearching());
    ASSERT_TRUE(Queue.RunUntil([this] { return Game.IsOver(); })) << ending;
    EXPECT_EQ(Game.EngineResult(), ending);
    EXPECT_TRUE(Board.Status.empty()) << ending;
    EXPECT_FALSE(Engine->IsSearching()) << ending;
    ASSERT_TRUE(Engine->LeaveGame({"force", "new"}));
    EXPECT_EQ(std::vector<std::string>(Board.Sent.end() - 3, Board.Sent.end()),
              (std::vector<std::string>{"force", "new", "st 5"}))
        << ending;
    Engine.reset();
    Board = TRecordingBoard();
  }
}

// Without ping, the search of the game left ends in a move and its result in one read:
// both are dropped, and the new game hears nothing of them.
TEST_F(FakeEngine, WithoutPingTheOwedMoveAndTheResultAfterItAreDropped) {
  const fs::path searched = Folder / "searched";
  StartByHand("expect e2e4\nawait " + searched.string() + "\nwrite move e7e5\\n0-1 {Black mates}\\n\n");
  ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
  Engine->SendCommand("e2e4");
  ASSERT_TRUE(RunStepsUntil([this] { return Board.Sent.back() == "e2e4"; }));
  ASSERT_TRUE(Game.LoadFen(START_POSITION_FEN));
  ASSERT_TRUE(Engine->LeaveGame({"force", "new"}));
  EXPECT_EQ(Engine->Play(), TEnginePlay::AwaitingOwedMove);
  std::ofstream(searched).flush();
  // The new game's lines, the pace after "new" among them, go once the owed move has come.
  ASSERT_TRUE(RunStepsUntil([this] {
    return Board.Notes.size() == 2 && Board.Sent.size() >= 3 && Board.Sent[Board.Sent.size() - 2] == "new";
  }));
  EXPECT_EQ(Board.Sent.back(), "st 5");
  EXPECT_EQ(Board.Notes, (std::vector<std::string>{"[dropped, of the game left: move e7e5]",
                                                   "[dropped, of the game left: 0-1 {Black mates}]"}));
  EXPECT_TRUE(Recorded.Messages.empty());
  EXPECT_TRUE(Board.Status.empty());
  EXPECT_TRUE(Board.Animations.empty());
  EXPECT_EQ(Game.ClipboardFen(), START_POSITION_FEN);
}

// New Match twice in a row with an engine without ping that plays light: the move of
// the first new game's search is dropped, and only the second game's first move lands.
TEST_F(FakeEngine, NewMatchTwiceWithALightEngineWithoutPingMovesOnce) {
  const fs::path searched = Folder / "searched";
  StartByHand("expect go\nawait " + searched.string() + "\nsay move d2d4\nexpect go\nsay move c2c4\n",
              FastEngineDelays(), true);
  ASSERT_TRUE(RunStepsUntil([this] { return Board.Sent.back() == "go"; }));
  EXPECT_TRUE(Engine->IsSearching());
  for (int match = 0; match < 2; ++match) {
    ASSERT_TRUE(Game.LoadFen(START_POSITION_FEN));
    ASSERT_TRUE(Engine->LeaveGame({"force", "new"}));
    for (const std::string& line : Engine->PlayLightCommands()) Engine->SendCommand(line);
  }
  std::ofstream(searched).flush();
  ASSERT_TRUE(RunStepsUntil([this] { return !Board.Animations.empty(); }));
  EXPECT_EQ(Board.Animations, std::vector<TAnimation>{PlainSlide("c2c4")});
  EXPECT_EQ(Board.Notes, std::vector<std::string>{"[dropped, of the game left: move d2d4]"});
  EXPECT_EQ(FenPlacementText(Game.Board()), "rnbqkbnr/pppppppp/8/8/2P5/8/PP1PPPPP/RNBQKBNR");
  EXPECT_EQ(std::count(Board.Sent.begin(), Board.Sent.end(), "go"), 2);
}

// A move is played only by the side to move: the engine's out of turn is reported and
// not applied, and so is the user's.
TEST_F(FakeEngine, MovesOutOfTurnAreNotApplied) {
  Start("expect hard\nsay move e7e5\n");
  ASSERT_TRUE(Queue.RunUntil([this] { return !Recorded.Messages.empty(); }));
  EXPECT_EQ(Recorded.Messages, std::vector<std::string>{std::string(ILLEGAL_ENGINE_MOVE_TEXT) + ": move e7e5"});
  EXPECT_EQ(Game.ClipboardFen(), START_POSITION_FEN);
  EXPECT_TRUE(Board.Animations.empty());
  ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
  for (const char* move : {"d2d4", "g1f3"}) EXPECT_FALSE(Game.PlayUserMove(Move(move), TSide::Light).Legal) << move;
  EXPECT_EQ(FenPlacementText(Game.Board()), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR");
  // A position file of old says " w - - 0 1" whoever is to move: dark in check is to move.
  const char* oldFile = "4k3/8/8/8/8/8/4R3/4K3/ w - - 0 1";
  TBitBoards board;
  TGameRights rights;
  ASSERT_EQ(ReadFenToPlay(oldFile, board, rights), "");
  Game.SetPosition(board, rights);
  EXPECT_TRUE(Game.PlayUserMove(Move("e8d8"), TSide::Dark).Legal);
}

// After the board refused the engine's move, the engine gets the board's position anew
// and plays on from it; one that keeps naming refused moves is stopped with a word.
TEST_F(FakeEngine, ARefusedEngineMoveBringsTheEngineBackToTheBoard) {
  Start("expect e2e4\nsay move e7e4\nexpect go\nsay move e7e5\n");
  ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
  const std::vector<std::string> setUp = Game.EngineCommands(false);
  Engine->SendCommand("e2e4");
  ASSERT_TRUE(Queue.RunUntil([this] { return !Board.Animations.empty(); }));
  EXPECT_EQ(Recorded.Messages, std::vector<std::string>{std::string(ILLEGAL_ENGINE_MOVE_TEXT) + ": move e7e4"});
  EXPECT_EQ(Board.Animations, std::vector<TAnimation>{PlainSlide("e7e5")});
  std::vector<std::string> expected = {"e2e4"};
  expected.insert(expected.end(), setUp.begin(), setUp.end());
  expected.push_back("st 5");
  expected.push_back("go");
  EXPECT_EQ(std::vector<std::string>(Board.Sent.end() - static_cast<std::ptrdiff_t>(expected.size()), Board.Sent.end()),
            expected);
  Engine.reset();
  Board = TRecordingBoard();
  Recorded.Messages.clear();
  // Refused again and again: it plays no more, and the user is told why.
  ASSERT_TRUE(Game.LoadFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
  Start("say move e7e4\nexpect go\nsay move e7e4\nexpect go\nsay move e7e4\nexpect go\nsay move e7e4\n");
  ASSERT_TRUE(Queue.RunUntil([this] { return Recorded.Messages.size() == 4 && !Board.Status.empty() &&
                                             Board.Status.back() == ENGINE_LOST_TRACK_TEXT; }));
  EXPECT_EQ(Board.Sent.back(), "force");
  EXPECT_FALSE(Engine->IsSearching());
}

// The line waits for the engine to read the opening, then is written all the same, and
// the write fails in time: reported, the status line says so at once, and the engine is
// counted as gone, searching for nothing. So does a write to an engine that closed its
// input, at once.
TEST_F(FakeEngine, AFailedWriteIsReportedAtOnceAndTheEngineCountsAsGone) {
  struct TCase {
    const char* Script;
    std::string Line;
  };
  const TCase cases[] = {{"hang\n", std::string(4 << 20, 'x')},
                         {"expect protover 2\ncloseinput\nsay closed\nhang\n", "e2e4"}};
  for (const TCase& c : cases) {
    Recorded.Messages.clear();
    Board = TRecordingBoard();
    Start(c.Script, false, "", ShortEndDelays());
    if (c.Line == "e2e4") {
      ASSERT_TRUE(Queue.RunUntil([this] { return Board.Received == "closed\n"; }));
      ASSERT_TRUE(Game.LoadFen(START_POSITION_FEN));
      ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
    }
    // As the board does when the write fails at once; a queued line's failure is
    // reported where it is written.
    if (Engine->SendCommand(c.Line) == TSendResult::Failed) ReportEngineWriteError(*Engine);
    ASSERT_TRUE(Queue.RunUntil([this] { return !Recorded.Messages.empty(); })) << c.Script;
    EXPECT_EQ(Recorded.Messages, std::vector<std::string>{ENGINE_WRITE_ERROR_TEXT}) << c.Script;
    ASSERT_EQ(Board.Status.size(), 1u) << c.Script;
    EXPECT_TRUE(Board.Status[0].starts_with(ENGINE_WRITE_FAILED_TEXT)) << Board.Status[0];
    EXPECT_GT(Board.Status[0].size(), std::string(ENGINE_WRITE_FAILED_TEXT).size()) << "no reason given";
    EXPECT_FALSE(Engine->IsConnected()) << c.Script;
    EXPECT_FALSE(Engine->IsSearching()) << c.Script;
    EXPECT_EQ(Engine->SendCommand("e2e4"), TSendResult::Failed) << c.Script;
    Engine.reset();
  }
}

// An engine with ping that never answers the ping after a game was left (hung, or deaf
// to "ping") is given up once it has said nothing for the pong's wait: the user is told,
// and nothing waits for it any more. One that answers in time plays on.
TEST_F(FakeEngine, AnEngineThatNeverAnswersItsPingIsGivenUp) {
  TEngineDelays delays = FastEngineDelays();
  delays.PongWait = 200ms;
  StartByHand("expect protover 2\nsay feature ping=1 done=1\nexpect ping 1\nsay pong 1\nexpect ping 2\n", delays);
  ASSERT_TRUE(RunStepsUntil([this] { return Engine->TakesPing(); }));
  ASSERT_TRUE(Engine->LeaveGame({"force", "new"}));
  ASSERT_TRUE(RunStepsUntil([this] { return Engine->Play() == TEnginePlay::Idle; }));
  EXPECT_FALSE(Engine->GiveUpIfNotAnswering());
  EXPECT_TRUE(Engine->IsConnected());
  ASSERT_TRUE(Engine->LeaveGame({"force", "new"}));
  EXPECT_EQ(Engine->Play(), TEnginePlay::AwaitingPong);
  // The user's move waits behind the pong, until the engine is given up.
  ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
  EXPECT_EQ(Engine->SendCommand("e2e4"), TSendResult::Queued);
  EXPECT_TRUE(Engine->IsSearching());
  // The board asks now and then.
  ASSERT_TRUE(RunStepsUntil([this] { return Engine->GiveUpIfNotAnswering() || Engine->Life() == TEngineLife::Gone; }));
  EXPECT_EQ(Recorded.Messages, std::vector<std::string>{ENGINE_NOT_ANSWERING_TEXT});
  EXPECT_EQ(Board.Status, std::vector<std::string>{ENGINE_NOT_ANSWERING_TEXT});
  EXPECT_EQ(Engine->Life(), TEngineLife::Gone);
  EXPECT_FALSE(Engine->IsSearching());
  EXPECT_EQ(Board.Sent.back(), "ping 2");
}

TEST_F(FakeEngine, UnloadStopsAnEngineThatIgnoresQuitAndTerminate) {
  Start("ignoreterm\nsay move e7e5\nhang\n", false, "", ShortEndDelays());
  pid_t pid = Engine->ProcessId();
  ASSERT_TRUE(ProcessExists(pid));
  // The reader's move is still queued when the engine object goes: it must be dropped.
  ASSERT_TRUE(Queue.WaitForWork());
  Engine.reset();
  EXPECT_FALSE(ProcessExists(pid));
  Queue.RunPending();
  EXPECT_TRUE(Board.Animations.empty());
}

TEST_F(FakeEngine, ProgramThatCannotStartIsReportedAndGivesNoEngine) {
  std::ofstream(Folder / "not executable") << "#!/bin/sh\n";
  const fs::path paths[] = {Folder / "missing", Folder / "not executable", Folder};
  for (const fs::path& path : paths) {
    Recorded.Messages.clear();
    auto engine = tloadengine::Create(path.string(), "", Game, &Board, false, Queue.Dispatcher(), FastEngineDelays());
    EXPECT_FALSE(engine) << path;
    ASSERT_EQ(Recorded.Messages.size(), 1u) << path;
    EXPECT_EQ(Recorded.Messages[0].rfind("Cannot start the engine " + path.string() + ": ", 0), 0u)
        << Recorded.Messages[0];
  }
  EXPECT_TRUE(Board.Sent.empty());
}

// ---------------------------------------------------------------------------
// Each line the engine says, judged on the board and acted on

TEST_F(FakeEngine, EngineMoveIsAppliedAnimatedAndLogged) {
  ASSERT_TRUE(Game.LoadFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR/ b KQkq e3 0 1"));
  StartSaying({"move e7e5"});
  ASSERT_TRUE(Says());
  EXPECT_EQ(Game.ClipboardFen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
  EXPECT_EQ(Board.Animations, std::vector<TAnimation>{PlainSlide("e7e5")});
  EXPECT_TRUE(Recorded.Messages.empty());
}

// A move that cannot be applied is named with the engine's line, to the user and on
// the status line; the position stays, and the engine is given it anew.
TEST_F(FakeEngine, BadEngineMovesAreReportedAndChangeNothing) {
  const std::vector<std::string> bad = {
      "move e9e5",   // no such rank
      "move i7i5",   // no such file
      "move zz99",   // no squares at all
      "move Nf6",    // a notation we do not read
      "move e5e4",   // empty from-square
      "move e2e4",   // empty from-square: the user's pawn has left it
      "move d2d4",   // a piece of the user's side
      "move d8d7",   // captures its own pawn
      "move O-O",    // the king would take its own knight
      "move e7e5k",  // no such promotion piece
      "1. ... e9e5",
      "move d8h4",   // the queen through its own pawn on e7
      "move f8b4",   // the bishop through it
      "move b8d7",   // a knight to a square it cannot reach, its own pawn there
      "move g8g6",   // a knight along a file
      "move a7a4",   // a pawn three squares
      "move e7d6",   // a pawn aside onto an empty square: no en passant from e3
      "move e8e7",   // the king onto its own pawn
  };
  ASSERT_TRUE(Game.LoadFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR/ b KQkq e3 0 1"));
  const TBitBoards before = Game.Board();
  const TGameRights rightsBefore = Game.Rights();
  StartSaying(bad);
  for (const std::string& line : bad) {
    Recorded.Messages.clear();
    Board.Status.clear();
    ASSERT_TRUE(Says()) << line;
    EXPECT_EQ(Game.Board(), before) << line;
    EXPECT_EQ(Game.Rights(), rightsBefore) << line;
    const std::string report = std::string("Illegal move from host engine: ") + line;
    EXPECT_EQ(Recorded.Messages, std::vector<std::string>{report}) << line;
    ASSERT_FALSE(Board.Status.empty()) << line;
    EXPECT_EQ(Board.Status.front(), report) << line;
  }
  EXPECT_TRUE(Board.Animations.empty());
}

// The rules judge the engine's moves as the user's: none may leave or put its own king
// in check, and a castle needs its right.
TEST_F(FakeEngine, EngineMovesIntoCheckOrWithoutTheRightAreRefused) {
  struct TCase {
    const char* Fen;
    const char* Line;
  };
  const TCase cases[] = {
      {"4k3/8/8/8/8/8/4R3/4K3 b - - 0 1", "move e8e7"},     // into the rook's file
      {"4k3/4n3/8/8/8/8/4R3/4K3 b - - 0 1", "move e7c6"},   // a pinned knight
      {"4k3/8/8/8/8/8/4R3/4K3 b - - 0 1", "move e8f8"},     // legal: the control
      {"r3k3/8/8/8/8/8/8/4K3 b - - 0 1", "move O-O-O"},     // the right is gone
      {"r3k3/8/8/8/8/8/8/2R1K3 b q - 0 1", "move e8c8"},    // onto an attacked square
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - - 0 1", "move e4d3"},    // en passant without the square
  };
  std::vector<std::string> lines;
  for (const TCase& c : cases) lines.push_back(c.Line);
  StartSaying(lines);
  for (const TCase& c : cases) {
    ASSERT_TRUE(Game.LoadFen(c.Fen));
    Recorded.Messages.clear();
    Board.Animations.clear();
    const TBitBoards before = Game.Board();
    ASSERT_TRUE(Says()) << c.Line;
    const bool legal = std::string(c.Line) == "move e8f8";
    EXPECT_EQ(Game.Board() != before, legal) << c.Fen << " " << c.Line;
    EXPECT_EQ(Board.Animations.size(), legal ? 1u : 0u) << c.Fen << " " << c.Line;
    EXPECT_EQ(Recorded.Messages.size(), legal ? 0u : 1u) << c.Fen << " " << c.Line;
  }
}

// After the engine's move the user's side is tested: mate and stalemate are told apart,
// and the game is over by the rules.
TEST_F(FakeEngine, UserLeftWithoutMovesIsToldMateOrStalemateAfterTheEngineMove) {
  struct TCase {
    const char *Fen, *EngineMove, *Told;
    TGameEnd End;
  };
  const TCase cases[] = {
      {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR/ b KQkq - 0 1", "move d8h4", USER_MATED_TEXT,
       TGameEnd::Checkmate},
      {"1q5k/8/8/8/8/8/8/K7/ b - - 0 1", "move b8b3", STALEMATE_TEXT, TGameEnd::Stalemate},
  };
  StartSaying({cases[0].EngineMove, cases[1].EngineMove});
  for (const TCase& c : cases) {
    Recorded.Messages.clear();
    ASSERT_TRUE(Game.LoadFen(c.Fen));
    ASSERT_TRUE(Says()) << c.Fen;
    EXPECT_EQ(Recorded.Messages, std::vector<std::string>{c.Told}) << c.Fen;
    EXPECT_EQ(Game.End(), c.End) << c.Fen;
  }
  EXPECT_EQ(Board.Animations.size(), 2u);
}

// The board is told the king's move and where its rook goes; a promotion letter chooses
// the piece, and the pawn taken en passant is named.
TEST_F(FakeEngine, CastlesPromotionsAndEnPassantReachTheBoardWithWhatTheyDid) {
  struct Case {
    const char* Line;
    TSide EngineSide;
    const char* After;
    unsigned RightsLeft;
    TAnimation Slide;
  } cases[] = {
      {"move O-O", TSide::Dark, "r4rk1/8/8/8/8/8/8/R3K2R", LIGHT_KING_SIDE_CASTLE | LIGHT_QUEEN_SIDE_CASTLE,
       {{{8, 4}, {8, 2}}, {{8, 1}, {8, 3}, {}, EMPTY_SQUARE}}},  // e8g8, the rook h8f8
      {"move O-O-O", TSide::Light, "r3k2r/8/8/8/8/8/8/2KR3R", DARK_KING_SIDE_CASTLE | DARK_QUEEN_SIDE_CASTLE,
       {{{1, 4}, {1, 6}}, {{1, 8}, {1, 5}, {}, EMPTY_SQUARE}}},  // e1c1, the rook a1d1
  };
  for (const Case& c : cases) {
    StartSaying({c.Line}, c.EngineSide);
    ASSERT_TRUE(Game.LoadFen(c.EngineSide == TSide::Dark ? "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"
                                                         : "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    Board.Animations.clear();
    ASSERT_TRUE(Says()) << c.Line;
    EXPECT_EQ(FenPlacementText(Game.Board()), c.After) << c.Line;
    EXPECT_EQ(Game.Rights().Castling, c.RightsLeft) << c.Line;
    EXPECT_EQ(Board.Animations, std::vector<TAnimation>{c.Slide}) << c.Line;
    Engine.reset();
  }
  Board = TRecordingBoard();
  StartSaying({"move d4e3", "move b2b1r", "move a2a1n"});
  ASSERT_TRUE(Game.LoadFen("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1"));
  ASSERT_EQ(Game.Apply(Move("e2e4"), TSide::Light), TMoveResult::Applied);
  ASSERT_TRUE(Says());
  EXPECT_EQ(FenPlacementText(Game.Board()), "4k3/8/8/8/8/4p3/8/4K3");
  ASSERT_TRUE(Game.LoadFen("4k3/8/8/8/8/8/1p6/4K3 b - - 0 1"));
  ASSERT_TRUE(Says());
  ASSERT_TRUE(Game.LoadFen("4k3/8/8/8/8/8/p7/4K3/ b - - 0 1"));
  ASSERT_TRUE(Says());
  EXPECT_EQ(FenPlacementText(Game.Board()), "4k3/8/8/8/8/8/8/n3K3");
  const std::vector<TAnimation> expected = {{Move("d4e3"), {{}, {}, {4, 4}, EMPTY_SQUARE}},  // the pawn on e4
                                            {Move("b2b1r"), {{}, {}, {}, DARK_ROOK}},
                                            {Move("a2a1n"), {{}, {}, {}, DARK_KNIGHT}}};
  EXPECT_EQ(Board.Animations, expected);
  EXPECT_TRUE(Recorded.Messages.empty());
}

// The engine's result or resignation ends a game that the rules let go on, in its own
// words; once the rules have ended the game, their verdict stands, and the engine's goes
// to the log only.
TEST_F(FakeEngine, ResultsEndTheGameUnlessTheRulesHaveEndedIt) {
  StartSaying({"1/2-1/2 {Stalemate}\n0-1 {Black resigns}\nresign\n1-0 {White Mates}", "0-1 {White resigns}"});
  ASSERT_TRUE(Says());
  EXPECT_TRUE(Game.IsOver());
  EXPECT_EQ(Game.EngineResult(), "1-0 {White Mates}");
  EXPECT_TRUE(Board.Status.empty());
  EXPECT_TRUE(Board.Notes.empty());
  EXPECT_EQ(Recorded.Messages, std::vector<std::string>{ENGINE_MATES_TEXT});
  // The user stalemated the engine's side.
  ASSERT_TRUE(Game.LoadFen("7k/5Q2/6K1/8/8/8/8/8 w - - 0 1"));
  ASSERT_TRUE(Game.PlayUserMove(Move("g6g5"), TSide::Light).Legal);
  ASSERT_TRUE(Says());
  EXPECT_EQ(Game.End(), TGameEnd::Stalemate);
  EXPECT_EQ(Game.EngineResult(), "");
  EXPECT_EQ(Board.Notes, std::vector<std::string>{"[the board's verdict stands over: 0-1 {White resigns}]"});
}

TEST_F(FakeEngine, OneChunkCanMoveReportMateAndIllegal) {
  ASSERT_TRUE(Game.LoadFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR/ b KQkq e3 0 1"));
  StartSaying({"Illegal move: e2e5\nmove e7e5\n0-1 {Black mates}"});
  ASSERT_TRUE(Says());
  EXPECT_EQ(Board.Animations.size(), 1u);
  EXPECT_EQ(Board.Notices, std::vector<std::string>{"Illegal move: e2e5"});
  EXPECT_EQ(Recorded.Messages, std::vector<std::string>{ENGINE_MATES_TEXT});
}

// The engine refuses the user's move of a game already left (an engine without ping, a
// new game begun while it owed its answer): the refusal answers the search the move
// would have started. It is dropped as a line of the game left, and the new game's
// lines go at once, without waiting out the owed move's wait.
TEST_F(FakeEngine, ARefusalOfTheGameLeftIsItsOwedAnswerAndStaysThere) {
  const fs::path refuse = Folder / "refuse";
  TEngineDelays delays = FastEngineDelays();
  delays.OwedMoveWait = 600s;
  // Steps by hand: the end of the wait, however long, does nothing before its time.
  StartByHand("expect e2e4\nawait " + refuse.string() + "\nsay Illegal move: e2e4\nexpect d2d4\nsay move d7d5\n",
              delays);
  ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
  Engine->SendCommand("e2e4");
  ASSERT_TRUE(RunStepsUntil([this] { return Board.Sent.back() == "e2e4" && Steps.empty(); }));
  ASSERT_TRUE(Engine->IsSearching());
  ASSERT_TRUE(Game.LoadFen(START_POSITION_FEN));
  ASSERT_TRUE(Engine->LeaveGame({"force", "new"}));
  EXPECT_EQ(Engine->Play(), TEnginePlay::AwaitingOwedMove);
  std::ofstream(refuse).flush();
  ASSERT_TRUE(RunStepsUntil([this] { return Engine->Play() == TEnginePlay::Idle && Board.Sent.back() == "st 5"; }));
  EXPECT_EQ(Board.Notes, std::vector<std::string>{"[dropped, of the game left: Illegal move: e2e4]"});
  EXPECT_TRUE(Board.Notices.empty());
  EXPECT_TRUE(Board.Status.empty());
  EXPECT_TRUE(Recorded.Messages.empty());
  ASSERT_TRUE(Game.PlayUserMove(Move("d2d4"), TSide::Light).Legal);
  Engine->SendCommand("d2d4");
  ASSERT_TRUE(RunStepsUntil([this] { return !Board.Animations.empty(); }));
  EXPECT_EQ(Board.Animations, std::vector<TAnimation>{PlainSlide("d7d5")});
}

// The board hears of every change of the engine's life and search, and only of changes.
TEST_F(FakeEngine, TheBoardIsToldWhenTheEnginesStateChanges) {
  Start("expect e2e4\nsay move e7e5\n");
  EXPECT_EQ(Engine->Life(), TEngineLife::Ready);
  const int started = Board.StateChanges;
  EXPECT_GE(started, 1);
  Engine->SendCommand("post");
  EXPECT_EQ(Board.StateChanges, started);
  ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
  Engine->SendCommand("e2e4");
  EXPECT_TRUE(Engine->IsSearching());
  EXPECT_EQ(Board.StateChanges, started + 1);
  ASSERT_TRUE(Queue.RunUntil([this] { return !Engine->IsSearching(); }));
  EXPECT_EQ(Board.StateChanges, started + 2);
  EXPECT_TRUE(Engine->Quit());
  EXPECT_EQ(Board.StateChanges, started + 3);
}

}  // namespace

namespace {

// The engine's pace: told after the opening, again after every new game (New Match, a
// position), and, changed, at once when it is not searching, else once its move has
// come. With clocks, "time" and "otim" go before every line that starts its search.
TEST_F(FakeEngine, ThePaceIsToldAtTheStartAfterEveryNewGameAndWhenChanged) {
  std::ofstream(Folder / "script") << "expect e2e4\nsay move e7e5\nexpect d2d4\nsay move d7d5\n";
  const std::string parameters = Quoted(Folder / "script") + " " + Quoted(Log());
  TScheduler byHand = [this](std::chrono::milliseconds, std::function<void()> work) { Steps.push_back(std::move(work)); };
  Engine = tloadengine::Start((Folder / "fake engine").string(), parameters, Game, &Board, false, Queue.Dispatcher(),
                              byHand, nullptr, FastEngineDelays());
  ASSERT_TRUE(Engine);
  Engine->SetPace({TEnginePace::TKind::Clocks, 5, 5, 3, 0, 4});
  std::optional<TEngineClocks> clocks = TEngineClocks{300000ms, 250000ms, 0};
  Engine->SetClocks([&clocks] { return clocks; });
  ASSERT_TRUE(RunStepsUntil([this] { return Engine->HasStarted(); }));
  auto last = [this](std::size_t count) {
    return std::vector<std::string>(Board.Sent.end() - static_cast<std::ptrdiff_t>(count), Board.Sent.end());
  };
  EXPECT_EQ(last(3), (std::vector<std::string>{"protover 2", "level 0 5 3", "sd 4"}));
  // The user's move: the clocks before it, the engine's own first.
  ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
  Engine->SendCommand("e2e4");
  ASSERT_TRUE(RunStepsUntil([this] { return Board.Sent.back() == "e2e4"; }));
  EXPECT_EQ(last(3), (std::vector<std::string>{"time 25000", "otim 30000", "e2e4"}));
  // Changed while it searches: after its move.
  Engine->SetPace({TEnginePace::TKind::TimePerMove, 2});
  EXPECT_EQ(Board.Sent.back(), "e2e4");
  ASSERT_TRUE(RunStepsUntil([this] { return Board.Sent.back() == "st 2"; }));
  EXPECT_EQ(Board.Animations, std::vector<TAnimation>{PlainSlide("e7e5")});
  // Without clocks, the move alone; changed while idle, at once.
  clocks.reset();
  ASSERT_TRUE(Game.PlayUserMove(Move("d2d4"), TSide::Light).Legal);
  Engine->SendCommand("d2d4");
  ASSERT_TRUE(RunStepsUntil([this] { return Board.Animations.size() == 2; }));
  EXPECT_EQ(last(2), (std::vector<std::string>{"st 2", "d2d4"}));
  Engine->SetPace({TEnginePace::TKind::TimePerMove, 3});
  ASSERT_TRUE(RunStepsUntil([this] { return Board.Sent.back() == "st 3"; }));
  // A new game and a position are told the pace after their "new".
  std::size_t sent = Board.Sent.size();
  ASSERT_TRUE(Engine->LeaveGame({"force", "new"}));
  ASSERT_TRUE(RunStepsUntil([&] { return Board.Sent.size() == sent + 3; }));
  EXPECT_EQ(last(3), (std::vector<std::string>{"force", "new", "st 3"}));
  sent = Board.Sent.size();
  ASSERT_TRUE(Engine->LeaveGame(Game.EngineCommands(false)));
  ASSERT_TRUE(RunStepsUntil([&] { return Board.Sent.size() == sent + 4; }));
  EXPECT_EQ(last(4), (std::vector<std::string>{"new", "force", "setboard " + Game.ClipboardFen(), "st 3"}));
}

// The engine's thinking reaches the board while it searches for its move; a hint asked
// for comes back as its move, or empty when the engine refuses "hint"; its refusal of
// a pace line of ours stays in its log, and a flag fall's result ends its search.
TEST_F(FakeEngine, ThinkingHintsAndRefusedPaceLines) {
  struct THintBoard : TRecordingBoard {
    void EngineThinking(const TThinking& thinking) override { Thinking.push_back(thinking); }
    void EngineHint(const std::string& move) override { Hints.push_back(move); }
    std::vector<TThinking> Thinking;
    std::vector<std::string> Hints;
  };
  THintBoard board;
  // The engine, which points at the board, goes first, however the test ends.
  struct TEngineFirst {
    std::unique_ptr<tloadengine>& Engine;
    ~TEngineFirst() { Engine.reset(); }
  } engineFirst{Engine};
  std::ofstream(Folder / "script") << "expect protover 2\nsay 3 10 0 100 g8f6 b1c3\nexpect e2e4\nsay 4 -25 12 2000 e7e5 g1f3\n"
                                      "say move e7e5\nexpect hint\nsay Hint: g1f3\nexpect hint\nsay Illegal move: hint\n"
                                      "expect sd 3\nsay Invalid move: sd 3\nexpect d2d4\nexpect result 0-1 {Light loses on time}\n"
                                      "say move d7d5\n";
  Engine = tloadengine::Create((Folder / "fake engine").string(), Quoted(Folder / "script") + " " + Quoted(Log()), Game,
                               &board, false, Queue.Dispatcher(), FastEngineDelays());
  ASSERT_TRUE(Engine);
  ASSERT_TRUE(Queue.RunUntil([&] { return board.Received.find("g8f6") != std::string::npos; }));
  ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
  Engine->SendCommand("e2e4");
  ASSERT_TRUE(Queue.RunUntil([&] { return board.Animations.size() == 1; }));
  // The line before the search is its pondering: not shown.
  ASSERT_EQ(board.Thinking.size(), 1u);
  EXPECT_EQ(board.Thinking[0].Depth, 4);
  EXPECT_EQ(board.Thinking[0].Centipawns, -25);
  ASSERT_TRUE(Engine->AskHint());
  ASSERT_TRUE(Queue.RunUntil([&] { return board.Hints.size() == 1; }));
  ASSERT_TRUE(Engine->AskHint());
  ASSERT_TRUE(Queue.RunUntil([&] { return board.Hints.size() == 2; }));
  EXPECT_EQ(board.Hints, (std::vector<std::string>{"g1f3", ""}));
  Engine->SetPace({TEnginePace::TKind::TimePerMove, 5, 5, 3, 0, 3});
  ASSERT_TRUE(Game.PlayUserMove(Move("d2d4"), TSide::Light).Legal);
  Engine->SendCommand("d2d4");
  Game.LoseOnTime(TSide::Light);
  Engine->TellResult(Game.ResultText(), "Light loses on time");
  EXPECT_FALSE(Engine->IsSearching());
  ASSERT_TRUE(Queue.RunUntil([&] { return !board.Notes.empty(); }));
  EXPECT_EQ(board.Notes, std::vector<std::string>{"[dropped, the game has ended: move d7d5]"});
  EXPECT_TRUE(board.Notices.empty()) << board.Notices.front();
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
  EXPECT_EQ(board.Animations.size(), 1u);
}

}  // namespace

namespace {

// A scripted UCI engine, found by its answer to "uci" (after a banner) or spoken to as
// one from the start.
class UciEngine : public FakeEngine {
protected:
  void StartUci(const std::string& script, std::optional<TEngineProtocol> protocol, bool enginePlaysLight = false,
                TEngineDelays delays = FastEngineDelays()) {
    std::ofstream(Folder / "script") << script;
    Engine = tloadengine::Create((Folder / "fake engine").string(), Quoted(Folder / "script") + " " + Quoted(Log()),
                                 Game, &Board, enginePlaysLight, Queue.Dispatcher(), delays, protocol);
    ASSERT_TRUE(Engine);
  }
  std::vector<std::string> Last(std::size_t count) {
    return std::vector<std::string>(Board.Sent.end() - static_cast<std::ptrdiff_t>(std::min(count, Board.Sent.size())),
                                    Board.Sent.end());
  }
};

constexpr char UCI_ANSWER[] =
    "say id name Fake UCI 1.0\nsay id author nobody\n"
    "say option name Skill Level type spin default 20 min 0 max 20\nsay uciok\n";

// Found at its start: it prints a banner and takes the Winboard opening as unknown
// commands, then answers "uci"; it is given its strength
// and a new game, each search the game's moves and the pace, and its best move is played;
// the move it expects of the user is its hint, and its thinking comes as "info".
TEST_F(UciEngine, AUciEngineIsFoundAndPlays) {
  StartUci(std::string("say Fake UCI 1.0 by nobody\nexpect uci\n") + UCI_ANSWER +
               "expect isready\nsay readyok\nexpect go movetime 5000\n"
               "say info depth 3 score cp 20 nodes 100 pv e7e5 g1f3\nsay bestmove e7e5 ponder g1f3\n",
           std::nullopt, false, [] {
             TEngineDelays delays = FastEngineDelays();
             delays.FeatureWait = 2s;
             return delays;
           }());
  EXPECT_EQ(Engine->Protocol(), TEngineProtocol::Uci);
  EXPECT_TRUE(Engine->ProtocolFound());
  EXPECT_EQ(Engine->Name(), "Fake UCI 1.0");
  EXPECT_EQ(Engine->Strength(), (TUciStrength{TUciStrength::TKind::SkillLevel, 0, 20}));
  EXPECT_EQ(Board.Sent.front(), "xboard");
  EXPECT_EQ(Last(4), (std::vector<std::string>{"uci", "setoption name Skill Level value 20", "ucinewgame", "isready"}));
  ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
  bool withGo = true;
  ASSERT_TRUE(Engine->UserMoved("e2e4", withGo));
  EXPECT_FALSE(withGo);
  ASSERT_TRUE(Queue.RunUntil([this] { return !Board.Animations.empty(); }));
  EXPECT_EQ(Last(2), (std::vector<std::string>{"position startpos moves e2e4", "go movetime 5000"}));
  EXPECT_EQ(Board.Animations, std::vector<TAnimation>{PlainSlide("e7e5")});
  EXPECT_FALSE(Engine->IsSearching());
  // Its hint is the move it expects: asked, it is on its way to the board.
  EXPECT_TRUE(Engine->AskHint());
  EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
}

// New Match or a position while it searches: "stop", and the best move that answers it
// is dropped, never played; nothing of the new game goes before the "readyok" of its
// "isready". An engine that never answers "isready" is given up.
TEST_F(UciEngine, AStoppedSearchsMoveIsDroppedAndAWithheldReadyokGivesItUp) {
  TEngineDelays delays = FastEngineDelays();
  delays.PongWait = 200ms;
  StartUci(std::string("expect uci\n") + UCI_ANSWER +
               "expect isready\nsay readyok\nexpect go movetime 5000\nexpect stop\nsay bestmove d7d5\n"
               "expect isready\nsay readyok\nexpect go movetime 5000\nsay bestmove e7e5\nexpect isready\n",
           TEngineProtocol::Uci, false, delays);
  EXPECT_FALSE(Engine->ProtocolFound());
  ASSERT_TRUE(Game.PlayUserMove(Move("d2d4"), TSide::Light).Legal);
  bool withGo = false;
  ASSERT_TRUE(Engine->UserMoved("d2d4", withGo));
  ASSERT_TRUE(Queue.RunUntil([this] { return Board.Sent.back().rfind("go", 0) == 0; }));
  ASSERT_TRUE(Engine->IsSearching());
  ASSERT_TRUE(Game.LoadFen(START_POSITION_FEN));
  Engine->NewGame();
  // "stop" and the new game's lines at once: the move that answers "stop" is owed and
  // dropped whenever it comes, before or after the "readyok".
  EXPECT_EQ(Last(3), (std::vector<std::string>{"stop", "ucinewgame", "isready"}));
  ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
  ASSERT_TRUE(Engine->UserMoved("e2e4", withGo));
  ASSERT_TRUE(Queue.RunUntil([this] { return !Board.Animations.empty(); }));
  EXPECT_EQ(Board.Notes, std::vector<std::string>{"[dropped, of the game left: bestmove d7d5]"});
  EXPECT_EQ(Board.Animations, std::vector<TAnimation>{PlainSlide("e7e5")});
  // Its next "isready" stays unanswered: the board asks now and then.
  Engine->GiveGame();
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (Engine->IsConnected() && !Engine->GiveUpIfNotAnswering() && std::chrono::steady_clock::now() < deadline)
    Queue.RunUntil([] { return false; }, 20ms);
  EXPECT_EQ(Recorded.Messages, std::vector<std::string>{ENGINE_NOT_ANSWERING_TEXT});
}

// What a UCI engine may get wrong: no move while the game goes on, a move against the
// rules, garbage; each told as a Winboard engine's is, and the game on the board kept.
// One that ends early is reported as any engine that ends.
TEST_F(UciEngine, ItsErrorsAreToldAndTheGameIsKept) {
  StartUci(std::string("expect uci\n") + UCI_ANSWER +
               "expect isready\nsay readyok\nexpect go movetime 5000\nsay \x01\x02 garbage ((( \nsay bestmove (none)\n"
               "expect isready\nsay readyok\nexpect go movetime 5000\nsay bestmove e7e4\n"
               "expect isready\nsay readyok\nexpect go movetime 5000\nsay bestmove e7e5\n"
               "expect go movetime 5000\nexit 3\n",
           TEngineProtocol::Uci);
  ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
  bool withGo = false;
  ASSERT_TRUE(Engine->UserMoved("e2e4", withGo));
  ASSERT_TRUE(Queue.RunUntil([this] { return !Board.Animations.empty(); }));
  EXPECT_EQ(Recorded.Messages, (std::vector<std::string>{std::string(ILLEGAL_ENGINE_MOVE_TEXT) + ": bestmove (none)",
                                                         std::string(ILLEGAL_ENGINE_MOVE_TEXT) + ": bestmove e7e4"}));
  EXPECT_EQ(Board.Animations, std::vector<TAnimation>{PlainSlide("e7e5")});
  ASSERT_TRUE(Game.PlayUserMove(Move("d2d4"), TSide::Light).Legal);
  ASSERT_TRUE(Engine->UserMoved("d2d4", withGo));
  ASSERT_TRUE(Queue.RunUntil([this] { return !Engine->IsConnected(); }));
  Queue.RunPending();
  EXPECT_EQ(Recorded.Messages.back(), "The engine has ended: exit code 3");
  EXPECT_EQ(FenPlacementText(Game.Board()), "rnbqkbnr/pppp1ppp/8/4p3/3PP3/8/PPP2PPP/RNBQKBNR");
}

// Finding the protocol: a Winboard engine answers the Winboard opening as one, or says
// nothing (the protocol's first version): it is one, and never asked "uci". One that
// says something else, and nothing to "uci", speaks neither: refused and ended.
TEST_F(UciEngine, WinboardEnginesAreFoundAndOneThatSpeaksNeitherIsRefused) {
  struct TCase {
    const char* Script;
    bool Refused;
  };
  const TCase cases[] = {
      {"say HoiChess-like banner\nexpect protover 2\nsay feature done=1\n", false},
      {"", false},
      {"say what?\nexpect protover 2\nsay what?\n", true},
  };
  for (const TCase& c : cases) {
    Recorded.Messages.clear();
    Board = TRecordingBoard();
    TEngineDelays delays = FastEngineDelays();
    delays.FeatureWait = 300ms;
    StartUci(c.Script, std::nullopt, false, delays);
    EXPECT_EQ(Engine->Protocol(), TEngineProtocol::Winboard) << c.Script;
    EXPECT_EQ(Board.Sent.front(), "xboard") << c.Script;
    EXPECT_EQ(std::count(Board.Sent.begin(), Board.Sent.end(), "uci"), c.Refused ? 1 : 0) << c.Script;
    EXPECT_EQ(Engine->IsConnected(), !c.Refused) << c.Script;
    EXPECT_EQ(Engine->ProtocolFound(), !c.Refused) << c.Script;
    if (c.Refused) {
      EXPECT_EQ(Recorded.Messages, std::vector<std::string>{"fake engine" + std::string(ENGINE_SPEAKS_NEITHER_TEXT)});
    } else {
      EXPECT_TRUE(Recorded.Messages.empty()) << Recorded.Messages.front();
    }
    Engine.reset();
  }
}

}  // namespace

namespace {

// A line queued while the pong of a game left is awaited (a typed command) does not
// keep the ping of the next game left from being written: the games after it go on.
TEST_F(FakeEngine, ALineWaitingForAPongDoesNotHoldTheNextPing) {
  // It answers the first ping only once it has read the second.
  StartByHand("expect protover 2\nsay feature ping=1 done=1\nexpect ping 2\nsay pong 1\nsay pong 2\n"
              "expect e2e4\nsay move e7e5\n");
  ASSERT_TRUE(RunStepsUntil([this] { return Engine->TakesPing(); }));
  ASSERT_TRUE(Engine->LeaveGame({"force", "new"}));
  ASSERT_TRUE(RunStepsUntil([this] { return Board.Sent.back() == "ping 1"; }));
  EXPECT_EQ(Engine->SendCommand("post"), TSendResult::Queued);
  ASSERT_TRUE(Engine->LeaveGame({"force", "new"}));
  ASSERT_TRUE(RunStepsUntil([this] { return Engine->Play() == TEnginePlay::Idle && Board.Sent.back() == "post"; }));
  ASSERT_TRUE(Game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
  Engine->SendCommand("e2e4");
  ASSERT_TRUE(RunStepsUntil([this] { return !Board.Animations.empty(); }));
  EXPECT_EQ(Board.Animations, std::vector<TAnimation>{PlainSlide("e7e5")});
}

}  // namespace
