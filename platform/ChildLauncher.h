#pragma once
// What TChildProcess and its launcher agree on. The launcher is a program of its own,
// built beside the program, that TChildProcess::Start runs in the child's place:
//   brovanel-child PARENT PROGRAM [ARGUMENTS...]
// It asks the kernel to kill it when the thread that started it ends, checks that its
// parent PARENT (a process id) is still there, closes every descriptor above
// LAUNCH_STATUS_FD, and then becomes PROGRAM with the same process id, PROGRAM as its
// argv[0] and ARGUMENTS after it: searched on PATH when it has no "/", as posix_spawnp
// does. When it cannot become PROGRAM it writes the errno (an int) to LAUNCH_STATUS_FD
// and ends with LAUNCH_FAILED; when it can, that descriptor closes on the exec and the
// starter reads its end.

// The launcher's file name, as platform/CMakeLists.txt makes it.
inline constexpr char LAUNCHER_NAME[] = "brovanel-child";
inline constexpr int LAUNCH_STATUS_FD = 3;
inline constexpr int LAUNCH_FAILED = 127;
