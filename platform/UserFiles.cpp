#include "platform/UserFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// The access control list, which the kernel keeps as an extended attribute.
constexpr char ACCESS_LIST[] = "system.posix_acl_access";

// Reads a list of names (listxattr) or a value (getxattr) into `bytes` through `read`,
// called as read(buffer, size), whose size may grow between asking for it and reading
// it. Returns 0 or the errno.
template <class F>
int ReadAttributeBytes(F read, std::string& bytes) {
  for (;;) {
    ssize_t size = read(nullptr, 0);
    if (size < 0) return errno;
    bytes.resize(std::size_t(size));
    size = read(bytes.data(), bytes.size());
    if (size >= 0) {
      bytes.resize(std::size_t(size));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

// An extended attribute of the file replaced, as the new file is to have it.
struct TAttribute {
  std::string Name;
  std::string Value;
  int Error = 0;  // why it could not be read, or 0
};

// Whether the new file may go without attribute `name` of the old one, when it cannot
// be read or set for lack of support or privilege (`error`): only where that lets
// nobody do more with the file. The user's own attributes and the trusted ones (seen by
// privileged processes alone) grant nothing, and a program's capabilities only add to
// what it may do. The access control list and a security module's label decide who may
// open the file, and are kept or the save is refused.
bool MayGoWithout(const std::string& name, int error) {
  const bool refused = error == ENOTSUP || error == EPERM || error == EACCES;
  return refused && (name.starts_with("user.") || name.starts_with("trusted.") || name == "security.capability");
}

// Why the new file cannot have attribute `name` of the old one.
std::string CannotKeepReason(const std::string& name, int error) {
  const std::string what = name == ACCESS_LIST ? "its access control list" : "its extended attribute " + name;
  return "It cannot keep " + what + ": " + SystemReason(error);
}

}  // namespace

void IgnoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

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
  int error = ::fstat(handle, &info) != 0 ? errno : 0;
  // A regular file after all: its reads block as any file's do.
  if (error == 0 && S_ISREG(info.st_mode)) {
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  }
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
  // The copy of a file that others may not read is no more open to them for a moment: a
  // replacement is made private, and gets the target's permissions below; a new file is
  // made as any file of the user's.
  const mode_t mode = exists ? 0600 : 0666;
  for (int attempt = 1; FHandle < 0; ++attempt) {
    FTemporary = InFolder(folder, TemporaryName());
    FHandle = ::open(FTemporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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
  try {
    KeepPermissions(target.st_mode);
  } catch (...) {
    Discard();
    throw;
  }
}

void TFileReplacement::KeepPermissions(mode_t mode) {
  std::string names;
  int error = ReadAttributeBytes(
      [this](char* buffer, std::size_t size) { return ::listxattr(FTarget.c_str(), buffer, size); }, names);
  // A file system without extended attributes holds none.
  if (error != 0 && error != ENOTSUP) Fail("It cannot keep its extended attributes: " + SystemReason(error), error);
  std::vector<TAttribute> attributes;
  for (std::size_t at = 0; at < names.size();) {
    TAttribute attribute;
    attribute.Name = names.c_str() + at;
    at += attribute.Name.size() + 1;
    // The integrity hashes and signatures vouch for the old bytes, not the new; the kernel
    // gives the new file its own where it keeps them.
    if (attribute.Name == "security.ima" || attribute.Name == "security.evm") continue;
    const char* name = attribute.Name.c_str();
    attribute.Error = ReadAttributeBytes(
        [this, name](char* buffer, std::size_t size) { return ::getxattr(FTarget.c_str(), name, buffer, size); },
        attribute.Value);
    // Removed since it was listed.
    if (attribute.Error == ENODATA) continue;
    if (attribute.Error != 0 && !MayGoWithout(attribute.Name, attribute.Error))
      Fail(CannotKeepReason(attribute.Name, attribute.Error), attribute.Error);
    attributes.push_back(std::move(attribute));
  }
  auto set = [this](const TAttribute& attribute) {
    if (attribute.Error != 0) return;
    if (::fsetxattr(FHandle, attribute.Name.c_str(), attribute.Value.data(), attribute.Value.size(), 0) == 0) return;
    const int error = errno;
    if (!MayGoWithout(attribute.Name, error)) Fail(CannotKeepReason(attribute.Name, error), error);
  };
  // A new file in a folder with a default access list has taken that list, which may
  // let in more than the old file did: the old file's own list, or none, is what counts.
  if (::fremovexattr(FHandle, ACCESS_LIST) != 0 && errno != ENODATA && errno != ENOTSUP) {
    error = errno;
    Fail(CannotKeepReason(ACCESS_LIST, error), error);
  }
  // The other attributes before the mode: the mode may keep even the owner from setting
  // them.
  for (const TAttribute& attribute : attributes)
    if (attribute.Name != ACCESS_LIST) set(attribute);
  if (::fchmod(FHandle, mode & 07777) != 0) Fail(errno);
  // The list last: setting it makes the mode agree with it (its owner, mask and other
  // entries), so that the new file ends with the old one's list and mode exactly.
  for (const TAttribute& attribute : attributes)
    if (attribute.Name == ACCESS_LIST) set(attribute);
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
