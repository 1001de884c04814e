// The launcher of every child process (ChildLauncher.h says how it is run). posix_spawn
// offers no way to tie a child to our life, so the tie is made here, in the child,
// before the real program runs: the kernel kills it when the thread that started it
// ends, however that ends, a kill that no handler sees included. The tie outlives the
// exec (of anything but a set-user-ID program). The signal is SIGKILL: once we are gone
// nobody is left to follow a softer one up, and an engine that spins on its closed
// input would otherwise run on for good.

#include "ChildLauncher.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) _exit(LAUNCH_FAILED);
  const long parent = std::strtol(argv[1], nullptr, 10);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A parent that died before the tie was made sends no signal; its child ends here.
  if (::getppid() != parent) _exit(LAUNCH_FAILED);
  // The program gets its standard streams, our pipes, and nothing else of ours: what we
  // inherited or hold open without close-on-exec is not the engine's to keep open.
  if (::close_range(LAUNCH_STATUS_FD + 1, ~0U, 0) != 0) {
    // A kernel before close_range (5.9).
    const long limit = ::sysconf(_SC_OPEN_MAX);
    for (long fd = LAUNCH_STATUS_FD + 1; fd < limit; ++fd) ::close(int(fd));
  }
  // Closed by a successful exec, which the starter learns from its end of the pipe.
  ::fcntl(LAUNCH_STATUS_FD, F_SETFD, FD_CLOEXEC);
  if (std::strchr(argv[2], '/'))
    ::execv(argv[2], argv + 2);
  else
    ::execvp(argv[2], argv + 2);
  const int error = errno;
  [[maybe_unused]] ssize_t ignored = ::write(LAUNCH_STATUS_FD, &error, sizeof error);
  _exit(LAUNCH_FAILED);
}
