#include "platform/UserFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Links followed in a row before they are taken for a ring, as many as the system follows.
constexpr int MAX_LINKS = 40;
// Temporary names drawn before the folder is taken to be full of them.
constexpr int MAX_TEMPORARY_NAMES = 100;

std::string SystemReason(int error) { return std::system_category().message(error); }

// Why a file of this kind is not read or replaced as a file.
std::string NotRegularReason(mode_t mode) {
  const char* kind = S_ISDIR(mode)                    ? "a folder"
                     : S_ISFIFO(mode)                 ? "a named pipe"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                     : S_ISSOCK(mode)                 ? "a socket"
                                                      : "something else";
  return std::string("It is ") + kind + ", not a regular file";
}

// The folder part of a path: "." for a bare name, "/" for a name at the root.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The file `path` finally names: itself, or the end of its chain of symbolic links,
// each relative link read from its own link's folder. A name that is not there (a
// new file, or the missing end of a link) is the file to make.
std::string FinalTarget(const std::string& path) {
  std::string target = path;
  for (int links = 0;; ++links) {
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0) {
      const int error = errno;
      if (error == ENOENT) return target;
      throw EFileError("write", path, SystemReason(error), error);
    }
    if (!S_ISLNK(info.st_mode)) return target;
    if (links == MAX_LINKS) throw EFileError("write", path, SystemReason(ELOOP), ELOOP);
    std::vector<char> text(PATH_MAX);
    const ssize_t n = ::readlink(target.c_str(), text.data(), text.size());
    if (n < 0 || std::size_t(n) >= text.size()) {
      const int error = n < 0 ? errno : ENAMETOOLONG;
      throw EFileError("write", path, SystemReason(error), error);
    }
    const std::string link(text.data(), std::size_t(n));
    target = link.starts_with('/') ? link : InFolder(FolderOf(target), link);
  }
}

// A short name for a new file beside the target, whatever the target's name: a name of
// 255 bytes, the most a folder takes, still has its temporary beside it. The leading
// dot keeps it out of file listings for the moment it exists.
std::string TemporaryName() {
  static std::atomic<std::uint64_t> serial{0};
  std::uint64_t x = serial++ * 0x9E3779B97F4A7C15ull ^ (std::uint64_t(::getpid()) << 32) ^
                    std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  // Mixed so that names drawn by two processes at once differ in their first letters.
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  constexpr char LETTERS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = ".";
  for (int i = 0; i < 8; ++i, x /= 36) name += LETTERS[x % 36];
  return name + ".tmp";
}

}  // namespace

EFileError::EFileError(const std::string& action, const std::string& path, const std::string& reason,
                       int systemError)
    : std::runtime_error("Cannot " + action + " file \"" + path + "\". " + reason),
      FPath(path),
      FReason(reason),
      FSystemError(systemError) {}

int OpenRegularFile(const std::string& path) {
  auto fail = [&path](int error, mode_t mode) {
    throw EFileError("read", path, error != 0 ? SystemReason(error) : NotRegularReason(mode), error);
  };
  // Looked at before it is opened: opening a device may act on it.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) fail(errno, 0);
  if (!S_ISREG(info.st_mode)) fail(0, info.st_mode);
  // Should the name have become a pipe since, the open still returns at once.
  const int handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) fail(errno, 0);
  const int error = ::fstat(handle, &info) != 0 ? errno : 0;
  if (error != 0 || !S_ISREG(info.st_mode)) {
    ::close(handle);
    fail(error, info.st_mode);
  }
  return handle;
}

std::string ReadRegularFile(const std::string& path, std::size_t limit) {
  const int handle = OpenRegularFile(path);
  std::string bytes;
  char buffer[65536];
  while (bytes.size() < limit) {
    const ssize_t n = ::read(handle, buffer, std::min(sizeof buffer, limit - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(handle);
      throw EFileError("read", path, SystemReason(error), error);
    }
    if (n == 0) break;
    bytes.append(buffer, std::size_t(n));
  }
  ::close(handle);
  return bytes;
}

TFileReplacement::TFileReplacement(const std::string& path) : FPath(path), FTarget(FinalTarget(path)) {
  struct stat target;
  const bool exists = ::stat(FTarget.c_str(), &target) == 0;
  if (!exists && errno != ENOENT) Fail(errno);
  if (exists && !S_ISREG(target.st_mode)) Fail(NotRegularReason(target.st_mode), 0);
  // The rename would replace a file that its owner keeps from being written.
  if (exists && ::faccessat(AT_FDCWD, FTarget.c_str(), W_OK, AT_EACCESS) != 0) {
    const int error = errno;
    Fail("It is not writable (" + SystemReason(error) + ")", error);
  }

  const std::string folder = FolderOf(FTarget);
  for (int attempt = 1; FHandle < 0; ++attempt) {
    FTemporary = InFolder(folder, TemporaryName());
    FHandle = ::open(FTemporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (FHandle >= 0) break;
    const int error = errno;
    FTemporary.clear();
    // The file itself may be writable, as a user's own file in a folder of others.
    if (error == EACCES || error == EPERM)
      Fail("The folder \"" + folder + "\" cannot take a new file, which saving writes before it replaces the old " +
               "one (" + SystemReason(error) + ")",
           error);
    if (error != EEXIST || attempt == MAX_TEMPORARY_NAMES) Fail(error);
  }
  if (!exists) return;
  // The file replaced keeps its owner where the user may give it (root may; a member of
  // the file's group may give that group), and its permissions.
  if (target.st_uid != ::geteuid() || target.st_gid != ::getegid())
    if (::fchown(FHandle, target.st_uid, target.st_gid) != 0 && ::fchown(FHandle, uid_t(-1), target.st_gid) != 0) {
      // The new file stays the user's own, as any file the user makes.
    }
  if (::fchmod(FHandle, target.st_mode & 07777) != 0) {
    const int error = errno;
    Discard();
    Fail(error);
  }
}

TFileReplacement::~TFileReplacement() {
  if (!FCommitted) Discard();
}

void TFileReplacement::Discard() {
  if (FHandle >= 0) ::close(std::exchange(FHandle, -1));
  if (!FTemporary.empty()) ::unlink(FTemporary.c_str());
  FTemporary.clear();
}

void TFileReplacement::Fail(const std::string& reason, int systemError) const {
  throw EFileError("write", FPath, reason, systemError);
}

void TFileReplacement::Fail(int systemError) const { Fail(SystemReason(systemError), systemError); }

void TFileReplacement::Write(std::string_view bytes) {
  if (FHandle < 0) throw std::logic_error("TFileReplacement::Write(): the file was committed already");
  while (!bytes.empty()) {
    const ssize_t n = ::write(FHandle, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno);
    // A write that takes nothing would take nothing again.
    if (n == 0) Fail(ENOSPC);
    bytes.remove_prefix(std::size_t(n));
  }
}

void TFileReplacement::Commit() {
  if (FHandle < 0) throw std::logic_error("TFileReplacement::Commit(): the file was committed already");
  if (::fsync(FHandle) != 0) Fail(errno);
  // Linux frees the descriptor also when close reports an interruption; any other
  // error means written data was lost (a network file system reports it here).
  if (::close(std::exchange(FHandle, -1)) != 0 && errno != EINTR) Fail(errno);
  if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0) Fail(errno);
  FCommitted = true;
  // The new name reaches the disk with its folder. The file is in place, old or new,
  // whatever this gives: a folder that cannot be flushed loses nothing now.
  const int folder = ::open(FolderOf(FTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    if (::fsync(folder) != 0) {
      // Only what a power failure could take is at stake.
    }
    ::close(folder);
  }
}

void WriteFileAtomically(const std::string& path, std::string_view text) {
  TFileReplacement file(path);
  file.Write(text);
  file.Commit();
}
