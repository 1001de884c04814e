// The program ended by a signal, as a desktop's log-out (SIGTERM), a hang-up (SIGHUP) or
// the terminal's interrupt (SIGINT) ends it, or killed outright: its engine never
// outlives it. The program runs as a child of the test (signal_child) with the stand-in
// engine, which spins on its closed input as sjeng does.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "FormTestSupport.h"
#include "app/windows/QuitSignals.h"
#include "platform/ChildProcess.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Longer than any wait of a test: what is to end by such a wait would not end in time.
constexpr std::chrono::milliseconds FOR_EVER = 600s;

class ProgramSignals : public ::testing::Test {
protected:
  void SetUp() override {
    // An engine whose program has gone comes to us, to be seen ending and reaped.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    Folder = TestFolder("signals");
  }
  void TearDown() override {
    if (Program.Started()) {
      Program.Stop(0ms);
      Program.WakeReader();
    }
    if (Drain.joinable()) Drain.join();
    // A test that stopped early leaves no engine behind.
    if (EnginePid > 0) EndedWithin(EnginePid, 0s);
    fs::remove_all(Folder);
  }

  // Starts the program with the stand-in engine on `script`; true once the engine has
  // started, its process id in EnginePid.
  bool StartProgram(const std::string& script, std::chrono::milliseconds quitWait = TEngineDelays().QuitWait,
                    std::chrono::milliseconds closeWait = TQuitSignals::CLOSE_WAIT) {
    WriteBytes(Folder / "script", script);
    const std::string parameters = "\"" + (Folder / "script").string() + "\" \"" + Log().string() + "\"";
    const fs::path pidFile = Folder / "engine pid";
    if (!Program.Start(SIGNAL_CHILD_PATH,
                       {std::to_string(quitWait.count()), std::to_string(closeWait.count()), pidFile.string(),
                        FAKE_ENGINE_PATH, parameters},
                       "")) {
      ADD_FAILURE() << Program.ErrorText();
      return false;
    }
    // What the program says goes to the test's output when the test fails.
    Drain = std::thread([this] {
      char buffer[4096];
      std::size_t count = 0;
      while (Program.ReadOutput(buffer, sizeof buffer, count) == TChildProcess::TReadResult::Data) {
        std::lock_guard<std::mutex> lock(FOutputMutex);
        FOutput.append(buffer, count);
      }
    });
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(pidFile) || ReadBytes(pidFile).find('\n') == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline || Program.WaitForExit(0ms)) {
        ADD_FAILURE() << "the engine did not start: " << Output();
        return false;
      }
      std::this_thread::sleep_for(10ms);
    }
    EnginePid = std::stoi(ReadBytes(pidFile));
    return true;
  }

  // Waits until process `pid` has ended: reaped by the program, or by us once it came
  // to us. False after `wait`.
  static bool EndedWithin(pid_t pid, std::chrono::seconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid || (::kill(pid, 0) != 0 && errno == ESRCH)) return true;
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
  }

  // True once the program has ended, within a minute; the engine then has a minute to
  // have ended too.
  void ExpectBothEnd() {
    EXPECT_TRUE(Program.WaitForExit(60s)) << "the program is still running";
    EXPECT_TRUE(EndedWithin(EnginePid, 60s)) << "the engine outlived the program";
    EnginePid = -1;
  }

  void SendSignal(int signal) { ASSERT_EQ(::kill(Program.Pid(), signal), 0); }

  fs::path Log() const { return Folder / "received"; }
  std::string Output() {
    std::lock_guard<std::mutex> lock(FOutputMutex);
    return FOutput;
  }

  fs::path Folder;
  TChildProcess Program;
  std::thread Drain;
  pid_t EnginePid = -1;

private:
  std::mutex FOutputMutex;
  std::string FOutput;
};

class QuitSignal : public ProgramSignals, public ::testing::WithParamInterface<int> {};

// The engine is quit as Exit quits it, and the program then ends, its exit code telling
// which signal ended it.
TEST_P(QuitSignal, QuitsTheEngineAsExitDoesThenEndsTheProgram) {
  ASSERT_TRUE(StartProgram("spin\n"));
  SendSignal(GetParam());
  ExpectBothEnd();
  EXPECT_EQ(Program.ExitText(), "exit code " + std::to_string(128 + GetParam())) << Output();
  const std::string received = ReadBytes(Log());
  EXPECT_EQ(received.substr(received.size() - 5), "quit\n");
}

INSTANTIATE_TEST_SUITE_P(TermHupInt, QuitSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// No handler runs: the kernel ends the engine with the program.
TEST_F(ProgramSignals, KilledOutrightTheProgramTakesItsEngineAlong) {
  ASSERT_TRUE(StartProgram("spin\n"));
  SendSignal(SIGKILL);
  ExpectBothEnd();
  EXPECT_EQ(Program.ExitText(), "signal 9 (Killed)");
}

// An engine that ignores "quit" and "terminate", and a quit that waits for it for ever:
// the close's own wait ends the program, and the engine is killed on the way out.
TEST_F(ProgramSignals, ACloseThatCannotFinishStillEndsTheProgram) {
  ASSERT_TRUE(StartProgram("ignoreterm\nexpect quit\nhang\n", FOR_EVER, 1s));
  SendSignal(SIGTERM);
  ExpectBothEnd();
  EXPECT_EQ(Program.ExitText(), "exit code 143") << Output();
}

// The same engine and a close that may wait for ever: a second signal, once the engine
// has been sent "quit", ends the program.
TEST_F(ProgramSignals, ASecondSignalEndsTheProgramAtOnce) {
  ASSERT_TRUE(StartProgram("ignoreterm\nexpect quit\nhang\n", FOR_EVER, FOR_EVER));
  SendSignal(SIGTERM);
  ASSERT_TRUE(WaitFor([this] { return ReadBytes(Log()).find("quit\n") != std::string::npos; })) << Output();
  SendSignal(SIGHUP);
  ExpectBothEnd();
  EXPECT_EQ(Program.ExitText(), "exit code 143") << Output();
}

// Started with hang-ups ignored, as nohup starts it, the program ignores them still; the
// terminate signal after one is the first it takes.
TEST_F(ProgramSignals, AHangUpIgnoredFromTheStartStaysIgnored) {
  const auto former = std::signal(SIGHUP, SIG_IGN);
  const bool started = StartProgram("spin\n");
  std::signal(SIGHUP, former);
  ASSERT_TRUE(started);
  SendSignal(SIGHUP);
  SendSignal(SIGTERM);
  ExpectBothEnd();
  EXPECT_EQ(Program.ExitText(), "exit code 143") << Output();
}

}  // namespace
