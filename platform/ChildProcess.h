#pragma once
// A child process whose standard input and output are pipes to us: started from a
// path and its parameters without a shell, written to and read from, stopped and
// reaped. The read end can be woken from another thread, so that a reader blocked on
// it can be joined.

#include <chrono>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Splits a parameter line into arguments at blanks and tabs; double quotes group
// blanks into one argument and are dropped. `-depth 3 "my book.bin"` gives three.
std::vector<std::string> SplitCommandLine(std::string_view parameters);

class TChildProcess {
public:
  // What one ReadOutput call found.
  enum class TReadResult { Data, Ended, Woken };

  TChildProcess() = default;
  // Kills and reaps a child that is still running, then closes every handle.
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Where the child's threads may run from its start.
  enum class TCpus {
    All,               // every processor the calling thread may use
    OneUntilReleased,  // the calling thread's present one, until ReleaseCpus
  };

  // Starts `path` with `arguments` (argv[1]...) in `workFolder` (empty: our own),
  // its standard input from our pipe, its standard output and error into our other
  // pipe, in a process group of its own, on the processors `cpus` says. A path without
  // a "/" is searched on PATH; a relative one with a "/" is taken from our current
  // folder, not from `workFolder`. Returns false and sets ErrorText() when the program
  // cannot be started.
  //
  // The child is tied to our life through the launcher beside the program
  // (ChildLauncher.h): the kernel kills it when the calling thread ends, with the program
  // or when the program is killed. Without the launcher nothing is started. The child
  // gets no descriptor of ours but its standard streams. Call from a thread that
  // outlives the child.
  bool Start(const std::string& path, const std::vector<std::string>& arguments, const std::string& workFolder,
             TCpus cpus = TCpus::All);
  // Lets the threads of a child started on one processor, and of the processes it has
  // started in its group, run on every processor the caller of Start could use. Threads
  // that chose their processors themselves keep them. Once; nothing for other children.
  //
  // Why one processor at the start: a program whose threads pass a lock between them
  // as it starts can lose every pass when the waiting thread is woken on another, idle
  // processor. gnuchess's input thread holds its input stream while it waits for a
  // line, and its engine thread waits for that stream; the holder takes the stream back
  // for the next line before the engine thread, woken elsewhere, gets to run, so that
  // the engine may never speak. On one processor the woken thread runs first.
  void ReleaseCpus();

  // Where Start looks for the launcher instead of the running program's folder: for
  // tests.
  void SetLauncherFolder(const std::string& folder) { FLauncherFolder = folder; }

  bool Started() const { return FPid > 0; }
  pid_t Pid() const { return FPid; }
  // Why Start or WriteInput failed, e.g. "No such file or directory".
  const std::string& ErrorText() const { return FErrorText; }

  // Writes all of `data` to the child's input, waiting at most `timeout` for a child
  // that does not read. Returns false (ErrorText() says why) when the child is gone,
  // its input is closed, or the time ran out; nothing raises and no signal arrives.
  bool WriteInput(std::string_view data, std::chrono::milliseconds timeout);
  // How many bytes written to the child's input it has not read yet (0 without one).
  std::size_t UnreadInput() const;

  // Blocks until the child writes something (up to `capacity` bytes into `buffer`,
  // their count in `count`), its output ends or fails (Ended), or WakeReader is
  // called (Woken; it stays woken). Call from one thread at a time.
  TReadResult ReadOutput(char* buffer, std::size_t capacity, std::size_t& count);
  // Makes a blocked or later ReadOutput return Woken. Safe from any thread.
  void WakeReader();

  // Waits up to `timeout` for the child to exit and reaps it. True once it is reaped.
  bool WaitForExit(std::chrono::milliseconds timeout);
  // Sends "terminate" without waiting; WaitForExit tells when the child has gone.
  void Terminate();
  // Sends "terminate", waits up to `grace`, then kills and waits up to KILL_WAIT for
  // the kernel to end it. True once the child is reaped.
  bool Stop(std::chrono::milliseconds grace);
  // How the reaped child ended: "exit code 3", "signal 11 (Segmentation fault)"; empty
  // while it runs or when it is not known (no child, or reaped elsewhere).
  std::string ExitText() const;

  // How long a kill may take to end the child before we stop waiting for it (a process
  // stuck in the kernel cannot be ended at once).
  static constexpr std::chrono::milliseconds KILL_WAIT{2000};
  // Closes both pipes and the wake handle. Only once no thread reads any more.
  void ClosePipes();

private:
  // Sends `signal` to the child's process group while the child is not yet reaped.
  void Signal(int signal);
  // Kills the child while it is not yet reaped, and reaps it.
  void Kill();

  pid_t FPid = -1;
  bool FReaped = false;
  bool FStatusKnown = false;
  int FStatus = 0;  // the wait status of the reaped child
  int FInputFd = -1;   // write end of the child's standard input
  int FOutputFd = -1;  // read end of the child's standard output and error
  int FWakeFd = -1;    // event counter that wakes the reader
  bool FCpusHeld = false;  // started on FOneCpu, not released yet
  cpu_set_t FOneCpu{};     // the processor it was started on
  cpu_set_t FCpus{};       // the processors the caller of Start could use
  std::string FErrorText;
  std::string FLauncherFolder;  // empty: the running program's
};
