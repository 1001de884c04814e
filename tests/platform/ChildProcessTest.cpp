#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using TArgs = std::vector<std::string>;

TEST(CommandLine, SplitsAtBlanksAndKeepsQuotedBlanks) {
  const std::pair<const char*, TArgs> cases[] = {
      {"", {}},
      {"   ", {}},
      {"-depth 3", {"-depth", "3"}},
      {"  -depth\t 3  ", {"-depth", "3"}},
      {"\"my book.bin\" -x", {"my book.bin", "-x"}},
      {"-book=\"a b\"c", {"-book=a bc"}},
      {"\"\" x", {"", "x"}},
      {"\"open", {"open"}},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(SplitCommandLine(line), expected) << line;
}

// The child runs in the program's own folder, yet a relative path that holds a folder
// names the program from where we are, as the user typed it.
TEST(ChildProcess, RelativePathWithAFolderIsTakenFromOurFolder) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("brv child " + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "games");
  const fs::path program = folder / "games" / "tell";
  std::ofstream(program) << "#!/bin/sh\necho \"$(pwd -P) $0\"\n";
  fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  TChildProcess child;
  const bool started = child.Start("games/tell", {}, "games");
  fs::current_path(before);
  ASSERT_TRUE(started) << child.ErrorText();
  std::string output;
  char buffer[256];
  std::size_t count = 0;
  while (child.ReadOutput(buffer, sizeof buffer, count) == TChildProcess::TReadResult::Data) output.append(buffer, count);
  EXPECT_TRUE(child.WaitForExit(std::chrono::seconds(60)));
  EXPECT_EQ(child.ExitText(), "exit code 0");
  const std::string games = fs::canonical(folder / "games").string();
  EXPECT_EQ(output, games + " " + games + "/tell\n");
  fs::remove_all(folder);
}

// The processors that process `pid` may run on, as the kernel lists them ("0-7").
std::string CpusOf(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Cpus_allowed_list:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 18));
  return std::string();
}

// A child started on one processor runs there, and so does what it starts, until it is
// released; then they run on all of ours, but for a process that chose its own.
TEST(ChildProcess, StartedOnOneProcessorUntilReleased) {
  cpu_set_t ours;
  ASSERT_EQ(::sched_getaffinity(0, sizeof ours, &ours), 0);
  if (CPU_COUNT(&ours) < 3 || !CPU_ISSET(0, &ours) || !CPU_ISSET(1, &ours))
    GTEST_SKIP() << "needs processors 0 and 1 and one more";
  const std::string all = CpusOf("thread-self");
  TChildProcess child;
  ASSERT_TRUE(child.Start("/bin/sh", {"-c", "sleep 600 & echo $!; taskset -c 0,1 sleep 600 & echo $!; read x"}, "",
                          TChildProcess::TCpus::OneUntilReleased));
  std::string output;
  char buffer[256];
  std::size_t count = 0;
  while (std::count(output.begin(), output.end(), '\n') < 2 &&
         child.ReadOutput(buffer, sizeof buffer, count) == TChildProcess::TReadResult::Data)
    output.append(buffer, count);
  std::istringstream pids(output);
  std::string started, chooser;
  ASSERT_TRUE(pids >> started >> chooser) << output;
  const std::string self = std::to_string(child.Pid());
  EXPECT_EQ(CpusOf(self).find_first_of(",-"), std::string::npos) << CpusOf(self);
  EXPECT_EQ(CpusOf(started), CpusOf(self));
  EXPECT_EQ(CpusOf("thread-self"), all) << "the caller gets its processors back";

  child.ReleaseCpus();
  EXPECT_EQ(CpusOf(self), all);
  EXPECT_EQ(CpusOf(started), all);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (CpusOf(chooser) != "0,1" && CpusOf(chooser) != "0-1" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(CpusOf(chooser) == "0,1" || CpusOf(chooser) == "0-1") << CpusOf(chooser);
  EXPECT_TRUE(child.Stop(std::chrono::seconds(60)));
}

// Waits until process `pid` has ended: reaped by us, or gone. An orphan comes to us
// (the test is made their reaper) and is reaped here. False after a minute; the process
// is then killed.
bool EndsWithinAMinute(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid || (::kill(pid, 0) != 0 && errno == ESRCH)) return true;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return false;
}

// A child outlives no process that started it, even one killed without a chance to end
// it. It is the program itself, under the id Pid() gives.
TEST(ChildProcess, EndsWhenTheProcessThatStartedItIsKilled) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int pids[2];
  ASSERT_EQ(::pipe(pids), 0);
  const pid_t starter = ::fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    // The starter: the child's id as Pid() gives it and as the child says it, then waits
    // to be killed.
    ::close(pids[0]);
    TChildProcess child;
    std::string said;
    char buffer[64];
    std::size_t count = 0;
    if (child.Start("/bin/sh", {"-c", "echo $$; exec sleep 600"}, ""))
      while (said.find('\n') == std::string::npos &&
             child.ReadOutput(buffer, sizeof buffer, count) == TChildProcess::TReadResult::Data)
        said.append(buffer, count);
    const std::string line = std::to_string(child.Pid()) + " " + said;
    [[maybe_unused]] ssize_t ignored = ::write(pids[1], line.data(), line.size());
    for (;;) ::pause();
  }
  ::close(pids[1]);
  std::string line;
  char c;
  while (::read(pids[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(pids[0]);
  pid_t started = -1, said = -2;
  std::istringstream(line) >> started >> said;
  ::kill(starter, SIGKILL);
  ::waitpid(starter, nullptr, 0);
  ASSERT_GT(started, 0) << line;
  EXPECT_EQ(said, started);
  EXPECT_TRUE(EndsWithinAMinute(started));
}

// A program that cannot be started is reported with the system's reason, and leaves no
// process behind.
TEST(ChildProcess, ProgramThatCannotStartGivesTheSystemsReason) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("brv start " + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "not executable") << "#!/bin/sh\n";
  const std::pair<std::string, const char*> cases[] = {
      {(folder / "missing").string(), "No such file or directory"},
      {"brovanel-no-such-program", "No such file or directory"},
      {(folder / "not executable").string(), "Permission denied"},
      {folder.string(), "Permission denied"},
  };
  for (const auto& [path, reason] : cases) {
    TChildProcess child;
    EXPECT_FALSE(child.Start(path, {}, "")) << path;
    EXPECT_EQ(child.ErrorText(), reason) << path;
    EXPECT_FALSE(child.Started()) << path;
  }
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  fs::remove_all(folder);
}

// A child gets its standard streams, our pipes, and no other descriptor of ours, though
// we hold a pipe and a file open across exec; and the signals we ignore (a broken pipe,
// the file-size limit) have their default action in it. Start returns once the program
// runs, and then what it holds is read from /proc.
TEST(ChildProcess, OnlyTheStandardStreamsReachTheChild) {
  namespace fs = std::filesystem;
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const int file = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(file, 0);
  const auto fileSizeSignal = std::signal(SIGXFSZ, SIG_IGN);
  TChildProcess child;
  const bool started = child.Start("/bin/cat", {}, "");
  std::signal(SIGXFSZ, fileSizeSignal);
  for (int fd : {pipe[0], pipe[1], file}) ::close(fd);
  ASSERT_TRUE(started) << child.ErrorText();
  const std::string process = "/proc/" + std::to_string(child.Pid());
  std::vector<int> descriptors;
  for (const fs::directory_entry& entry : fs::directory_iterator(process + "/fd"))
    descriptors.push_back(std::stoi(entry.path().filename().string()));
  std::sort(descriptors.begin(), descriptors.end());
  EXPECT_EQ(descriptors, (std::vector<int>{0, 1, 2}));
  std::ifstream status(process + "/status");
  unsigned long long ignored = ~0ull;
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("SigIgn:")) ignored = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
  EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u);
  EXPECT_TRUE(child.Stop(std::chrono::seconds(60)));
}

// Without the launcher no child is started, untied from our life: the reason says so.
TEST(ChildProcess, NothingStartsWithoutTheLauncher) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("brv no launcher " + std::to_string(::getpid()));
  fs::create_directories(folder);
  TChildProcess child;
  child.SetLauncherFolder(folder.string());
  EXPECT_FALSE(child.Start("/bin/true", {}, ""));
  EXPECT_EQ(child.ErrorText(), "The engine launcher brovanel-child is missing from " + folder.string() +
                                   "; engines cannot be started without it");
  EXPECT_FALSE(child.Started());
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  fs::remove_all(folder);
}

}  // namespace
