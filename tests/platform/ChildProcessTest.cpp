#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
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

}  // namespace
