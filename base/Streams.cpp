/*
 * Implements the byte streams over memory and over POSIX file descriptors, and the stream that
 * writes a file's replacement. Both kinds of seek go through SeekTarget, which turns an origin and
 * an offset into an absolute position and refuses anything before zero. File reads and writes loop
 * over partial transfers and retry after EINTR; other failures become exceptions that name the
 * file and the system's reason. TReplacingFileStream borrows the descriptor of a TFileReplacement
 * and lets go of it before Commit hands the file over.
 */
#include "base/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/UserFiles.h"

namespace {

// Turns an errno value into the system's wording, which ends each file error message.
std::string SystemReason(int error) { return std::system_category().message(error); }

// Example: offset -3 from End on a 10-byte stream gives 7, and offset -11 gives -1 and throws. An
// addition that overflows throws as well instead of wrapping.
std::int64_t SeekTarget(std::int64_t offset, TSeekOrigin origin, std::int64_t position, std::int64_t size) {
  std::int64_t base = origin == TSeekOrigin::Beginning ? 0 : origin == TSeekOrigin::Current ? position : size;
  std::int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0)
    throw EStreamError("Seek to " + std::to_string(offset) + " from " + std::to_string(base) +
                       " lies before the start of the stream");
  return target;
}

}  // namespace

// ---------------------------------------------------------------------------
// TStream

std::int64_t TStream::BytesLeft() const { return std::max<std::int64_t>(Size() - Position(), 0); }

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  // A zero count returns at once without calling Read; any short read throws.
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

// ---------------------------------------------------------------------------
// TMemoryStream

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  // BytesLeft is clamped to zero, so a read after a seek past the end returns 0 instead of copying
  // from beyond FData.
  std::uint64_t available = static_cast<std::uint64_t>(BytesLeft());
  std::size_t n = count < available ? count : static_cast<std::size_t>(available);
  if (n == 0) return 0;
  std::memcpy(buffer, FData.data() + FPosition, n);
  FPosition += static_cast<std::int64_t>(n);
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  // After a seek past the end the gap is filled with zero bytes. Example: writing 2 bytes at
  // position 10 of a 4-byte stream resizes it to 12, with bytes 4 to 9 zero.
  std::size_t end = static_cast<std::size_t>(FPosition) + count;
  // end < count catches a size_t addition that wrapped around.
  if (end < count || end > FData.max_size()) throw EWriteError("Stream write error");
  if (end > FData.size()) FData.resize(end, '\0');
  std::memcpy(FData.data() + FPosition, buffer, count);
  FPosition = static_cast<std::int64_t>(end);
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  FPosition = SeekTarget(offset, origin, FPosition, Size());
  return FPosition;
}

void TMemoryStream::SetSize(std::int64_t size) {
  if (size < 0 || static_cast<std::uint64_t>(size) > FData.max_size())
    throw EStreamError("Invalid stream size " + std::to_string(size));
  FData.resize(static_cast<std::size_t>(size), '\0');
  // Shrinking pulls the position back to the new end; growing leaves it where it was.
  FPosition = std::min(FPosition, size);
}

// ---------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : FFileName(fileName) {
  // A file opened for reading is never changed under its reader by our own saves:
  // they write a new file and rename it over the old one (TReplacingFileStream).
  if (mode == TFileMode::Create) {
    // The process umask narrows 0666; O_CLOEXEC keeps the descriptor out of programs started
    // later.
    FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FHandle < 0) throw EFCreateError("Cannot create file \"" + fileName + "\". " + SystemReason(errno));
  } else {
    try {
      // A failure of OpenRegularFile is rethrown as EFOpenError with the file name, keeping its
      // reason, so callers catch one stream error type.
      FHandle = OpenRegularFile(fileName);
    } catch (const EFileError& failure) {
      throw EFOpenError("Cannot open file \"" + fileName + "\". " + failure.Reason());
    }
  }
}

TFileStream::~TFileStream() {
  // A borrowed descriptor, or one already let go of, is not closed here.
  if (FOwnsHandle && FHandle >= 0) ::close(FHandle);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(FHandle, static_cast<char*>(buffer) + done, count - done);
    // A call interrupted by a signal is retried instead of failing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError("Cannot read file \"" + FFileName + "\". " + SystemReason(errno));
    // End of file ends the loop early, so the count returned is short only there.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    // write may take fewer bytes than asked; the loop carries on from where it stopped.
    ssize_t n = ::write(FHandle, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EWriteError("Cannot write file \"" + FFileName + "\". " + SystemReason(errno));
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // The size is asked for only when seeking from the end; the target is then applied as an
  // absolute position with SEEK_SET.
  std::int64_t target = SeekTarget(offset, origin, Position(), origin == TSeekOrigin::End ? Size() : 0);
  off_t result = ::lseek(FHandle, static_cast<off_t>(target), SEEK_SET);
  if (result < 0) throw EStreamError("Cannot seek in file \"" + FFileName + "\". " + SystemReason(errno));
  return result;
}

std::int64_t TFileStream::Position() const {
  // The position is asked of the kernel with a zero relative seek instead of being tracked, so it
  // follows every read and write made through the descriptor.
  off_t result = ::lseek(FHandle, 0, SEEK_CUR);
  if (result < 0) throw EStreamError("Cannot seek in file \"" + FFileName + "\". " + SystemReason(errno));
  return result;
}

std::int64_t TFileStream::Size() const {
  struct stat info;
  if (::fstat(FHandle, &info) != 0)
    throw EStreamError("Cannot read the size of file \"" + FFileName + "\". " + SystemReason(errno));
  return info.st_size;
}

void TFileStream::SetSize(std::int64_t size) {
  // A negative size is refused before ftruncate is called; growing a file this way makes the new
  // bytes read as zero.
  if (size < 0 || ::ftruncate(FHandle, static_cast<off_t>(size)) != 0)
    throw EWriteError("Cannot set the size of file \"" + FFileName + "\" to " + std::to_string(size));
}

// ---------------------------------------------------------------------------
// TReplacingFileStream

namespace {

// A replacement that cannot be made becomes EFCreateError naming the target file, just as a failed
// create in TFileStream does.
std::unique_ptr<TFileReplacement> ReplacementOf(const std::string& fileName) {
  try {
    return std::make_unique<TFileReplacement>(fileName);
  } catch (const EFileError& failure) {
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + failure.Reason());
  }
}

}  // namespace

TReplacingFileStream::TReplacingFileStream(const std::string& fileName)
    : TReplacingFileStream(fileName, ReplacementOf(fileName)) {}

// The base class is built first and borrows replacement->Handle() while the parameter still owns
// the replacement; only then does FReplacement take ownership.
TReplacingFileStream::TReplacingFileStream(const std::string& fileName, std::unique_ptr<TFileReplacement> replacement)
    : TFileStream(fileName, replacement->Handle()), FReplacement(std::move(replacement)) {}

// The replacement removes its temporary file unless it was committed.
TReplacingFileStream::~TReplacingFileStream() = default;

void TReplacingFileStream::Commit() {
  BRV_ASSERT_MSG(FReplacement->Handle() >= 0, "TReplacingFileStream::Commit(): committed already");
  // The stream drops the descriptor first, so that once the replacement closes it, no later Read
  // or Write through this stream reaches that number.
  LetGoOfHandle();
  try {
    FReplacement->Commit();
  } catch (const EFileError& failure) {
    // File errors from the replacement's commit come out as EWriteError, keeping their message.
    throw EWriteError(failure.what());
  }
}
