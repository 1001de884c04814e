#pragma once
// Files the user names: read only when they are regular files, so that a named pipe
// or a device chosen by mistake never blocks the window, and written whole or not at
// all, so that a full disk or a cut-off write never leaves half a file.
//
//   std::string text = ReadRegularFile("game.fen", 64 * 1024);
//   WriteFileAtomically("game.fen", "8/8/8/8/8/8/8/8 w - - 0 1\r\n");
//
// A save writes a new file beside the one it replaces, flushes it to the disk and
// renames it over the old one: the old file stays whole until the new one is. A
// symbolic link stays a link, and the file it points to is replaced; a file replaced
// keeps its permissions, its access control list and its other extended attributes
// (and its owner, where the user may give it).

#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

// A file that cannot be read or written. The text names the file the user named,
// never a temporary one, and the reason: `Cannot write file "a/keep.fen". No space
// left on device`.
class EFileError : public std::runtime_error {
public:
  EFileError(const std::string& action, const std::string& path, const std::string& reason, int systemError);
  // The file as the user named it.
  const std::string& Path() const { return FPath; }
  // Why, without the file's name: the system's words ("Permission denied") or ours.
  const std::string& Reason() const { return FReason; }
  // The system's error number, 0 for a reason of our own.
  int SystemError() const { return FSystemError; }

private:
  std::string FPath;
  std::string FReason;
  int FSystemError;
};

// Opens an existing regular file for reading and returns its descriptor, which the
// caller closes. Anything else (a folder, a named pipe, a device) is refused at once,
// without waiting for a writer, and so is a file that cannot be opened: EFileError.
int OpenRegularFile(const std::string& path);

// The bytes of a regular file (OpenRegularFile), its first `limit` bytes when it holds
// more. Raises EFileError.
std::string ReadRegularFile(const std::string& path, std::size_t limit);

// A new version of a file, written beside the file it replaces under a short
// temporary name and put in its place by Commit. Freed without Commit, it removes the
// temporary file and the old file is as it was. The file replaced is the final target
// of `path` when that is a symbolic link (a relative link read from the link's folder).
// Refused with EFileError: a target that is not a regular file, one the user may not
// write, a folder that cannot take the new file (then the message says so), and a
// target whose access control list or security label the new file cannot be given.
// The new file is the user's alone until it has the target's permissions.
class TFileReplacement {
public:
  explicit TFileReplacement(const std::string& path);
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  // The new file's descriptor, open for reading and writing, until Commit.
  int Handle() const { return FHandle; }
  const std::string& Path() const { return FPath; }
  // Writes all of `bytes` at the descriptor's position, or raises EFileError.
  void Write(std::string_view bytes);
  // Flushes the new file to the disk, closes it, renames it over the target and
  // flushes the folder. Raises EFileError, and then the old file is as it was.
  void Commit();

private:
  [[noreturn]] void Fail(const std::string& reason, int systemError) const;
  [[noreturn]] void Fail(int systemError) const;
  // Gives the new file the target's extended attributes and `mode`, or raises
  // EFileError where going without one could let anyone do more with the file.
  void KeepPermissions(mode_t mode);
  // Closes and removes the temporary file.
  void Discard();

  std::string FPath;       // as the user named it
  std::string FTarget;     // the file replaced: FPath, or the final target of its link
  std::string FTemporary;  // the new file, in FTarget's folder
  int FHandle = -1;
  bool FCommitted = false;
};

// Replaces the file `path` names with `text` through a TFileReplacement. Raises
// EFileError, and then the old file is as it was and no temporary file is left.
void WriteFileAtomically(const std::string& path, std::string_view text);

// Makes a write past the file-size limit (ulimit -f) fail with EFBIG, which the writer
// reports, instead of ending the program with SIGXFSZ. Called once at the program's
// start; the disposition holds for the whole process.
void IgnoreFileSizeLimitSignal();
