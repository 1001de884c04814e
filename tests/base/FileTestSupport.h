#pragma once
// Helpers of the tests of files the user names: a step run in a child process with the
// rights of an ordinary user or with writes cut short, and a named pipe chosen as a file.

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <thread>

// How RunInChild runs its step.
struct TChildStep {
  // With the rights of the user "nobody" when the test runs as root (root may write any
  // file); an ordinary user runs it with its own.
  bool AsOrdinaryUser = false;
  // When not 0, a write that would make a file larger than this many bytes fails with
  // EFBIG (and no signal ends the child): a full disk without a full disk.
  rlim_t FileSizeLimit = 0;
  // False: SIGXFSZ has its default action, which ends the child at the limit, for a step
  // that is to ignore it itself.
  bool FileSizeSignalIgnored = true;
};

// Runs `step` in a forked child and returns the text it returned, or nothing, with
// `skipped` set to the reason, when the child could not take the rights asked for.
// The step must not touch the test framework, which lives in the parent.
inline std::optional<std::string> RunInChild(const TChildStep& how, const std::function<std::string()>& step,
                                             std::string& skipped) {
  const bool drop = how.AsOrdinaryUser && ::geteuid() == 0;
  const passwd* nobody = drop ? ::getpwnam("nobody") : nullptr;
  int pipe[2];
  if (drop && !nobody) skipped = "running as root, and there is no user \"nobody\" to run as";
  if (!skipped.empty() || ::pipe(pipe) != 0) {
    if (skipped.empty()) skipped = "no pipe to a child";
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{how.FileSizeLimit, how.FileSizeLimit};
    if (drop && (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0 || ::geteuid() == 0)) ::_exit(4);
    std::signal(SIGXFSZ, how.FileSizeSignalIgnored ? SIG_IGN : SIG_DFL);
    if (how.FileSizeLimit != 0 && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(5);
    std::string text;
    try {
      text = step();
    } catch (...) {
      ::_exit(6);
    }
    // The pipe is no file: the size limit does not apply to it.
    ::_exit(::write(pipe[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 6);
  }
  ::close(pipe[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  ::close(pipe[0]);
  int status = 0;
  const bool ended = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status);
  if (ended && WEXITSTATUS(status) == 0) return text;
  skipped = ended && WEXITSTATUS(status) == 4 ? "running as root, and the rights of \"nobody\" could not be taken"
                                              : "the child could not run its step";
  return std::nullopt;
}

// While it lives, a write that would make a file of this process larger than `bytes`
// fails with EFBIG, and no signal ends the process: a full disk without a full disk.
// For a process whose other threads write no files meanwhile; RunInChild limits a
// child alone.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t bytes) : FOldHandler(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    const rlimit limit{bytes, FOld.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
  void (*FOldHandler)(int);
  rlimit FOld{};
};

// A named pipe at `path`, as a user may choose by mistake where a file is asked for. A
// reader must refuse it at once; one that opens it and waits for a writer gets one that
// writes nothing, so that it reads an empty file and the test ends on what it made of
// that rather than hanging.
class TNamedPipe {
public:
  explicit TNamedPipe(std::string path) : FPath(std::move(path)) {
    if (::mkfifo(FPath.c_str(), 0666) != 0) return;
    FWriter = std::thread([this] {
      const int handle = ::open(FPath.c_str(), O_WRONLY | O_CLOEXEC);
      if (handle >= 0) ::close(handle);
    });
  }
  ~TNamedPipe() {
    if (FWriter.joinable()) {
      // A reader of our own lets a writer still waiting for one go.
      const int reader = ::open(FPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      FWriter.join();
      if (reader >= 0) ::close(reader);
    }
    ::unlink(FPath.c_str());
  }
  TNamedPipe(const TNamedPipe&) = delete;
  TNamedPipe& operator=(const TNamedPipe&) = delete;

  const std::string& Path() const { return FPath; }
  // False when the pipe could not be made.
  bool Made() const { return FWriter.joinable(); }

private:
  std::string FPath;
  std::thread FWriter;
};
