#include "platform/UserFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/base/FileTestSupport.h"
#include "tests/base/PersistenceTestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// What `action` raised, or "done".
template <class F>
std::string Outcome(F action) {
  try {
    action();
  } catch (const EFileError& failure) {
    return failure.what();
  }
  return "done";
}

// What shell command `line` printed, errors included, with its failure's status after it.
std::string Shell(const std::string& line) {
  std::string output;
  FILE* pipe = ::popen(("(" + line + ") 2>&1").c_str(), "r");
  if (!pipe) return "[no shell]";
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  return status == 0 ? output : output + "[status " + std::to_string(status) + "]";
}

// Who may do what with file `path`, as the system's tools show it: its mode, its access
// control list and every extended attribute with its value.
std::string Permissions(const std::string& path) {
  const std::string quoted = "'" + path + "'";
  return Shell("stat -c %A " + quoted + " && getfacl -cp " + quoted + " && getfattr -d -m - --absolute-names " +
               quoted);
}

// The name and mode of each file opened in a folder, as they are when it is opened: the
// kernel holds every open there until the listener has looked (fanotify's permission
// events, which need CAP_SYS_ADMIN).
class TOpenWatch {
public:
  explicit TOpenWatch(const std::string& folder)
      : FHandle(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC)) {
    if (FHandle < 0) return;
    if (::fanotify_mark(FHandle, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.c_str()) == 0)
      FListener = std::thread([this] { Listen(); });
  }
  ~TOpenWatch() {
    FStop = true;
    if (FListener.joinable()) FListener.join();
    if (FHandle >= 0) ::close(FHandle);
  }
  TOpenWatch(const TOpenWatch&) = delete;
  TOpenWatch& operator=(const TOpenWatch&) = delete;

  bool Watching() const { return FListener.joinable(); }
  // "name mode" of each open so far: ".k3v9q0zz.tmp 600".
  std::vector<std::string> Opens() {
    const std::lock_guard lock(FMutex);
    return FOpens;
  }

private:
  void Listen() {
    alignas(fanotify_event_metadata) char buffer[4096];
    while (!FStop) {
      pollfd ready{FHandle, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      ssize_t n = ::read(FHandle, buffer, sizeof buffer);
      for (auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer); FAN_EVENT_OK(event, n);
           event = FAN_EVENT_NEXT(event, n)) {
        struct stat info {};
        ::fstat(event->fd, &info);
        char name[PATH_MAX] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(event->fd);
        [[maybe_unused]] const ssize_t length = ::readlink(link.c_str(), name, sizeof name - 1);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%o", unsigned(info.st_mode & 07777));
        {
          const std::lock_guard lock(FMutex);
          FOpens.push_back(fs::path(name).filename().string() + " " + mode);
        }
        const fanotify_response allow{event->fd, FAN_ALLOW};
        [[maybe_unused]] const ssize_t answered = ::write(FHandle, &allow, sizeof allow);
        ::close(event->fd);
      }
    }
  }

  int FHandle;
  std::atomic<bool> FStop{false};
  std::thread FListener;
  std::mutex FMutex;
  std::vector<std::string> FOpens;
};

class UserFiles : public ::testing::Test {
protected:
  std::string Path(const std::string& name) const { return Folder.File(name); }
  std::size_t Entries(const std::string& folder = ".") const {
    return std::size_t(std::distance(fs::directory_iterator(Folder.Path() / folder), fs::directory_iterator()));
  }

  TScratchFolder Folder;
};

// A symbolic link stays a link and the file at the end of its chain is replaced, the
// new file being written in that file's folder: a relative link is read from its own
// folder, and a link to a file that is not there makes that file.
TEST_F(UserFiles, ALinkStaysAndTheFileItNamesIsReplaced) {
  fs::create_directories(Folder.Path() / "tgt");
  fs::create_directories(Folder.Path() / "links");
  WriteBytes(Path("tgt/real.bvl"), "old");
  fs::create_symlink("../tgt/real.bvl", Path("links/relative.bvl"));
  fs::create_symlink(Path("links/relative.bvl"), Path("absolute.bvl"));
  fs::create_symlink("tgt/new.bvl", Path("dangling.bvl"));
  const std::pair<const char*, const char*> saves[] = {{"links/relative.bvl", "one"}, {"absolute.bvl", "two"}};
  for (const auto& [link, text] : saves) {
    WriteFileAtomically(Path(link), text);
    EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
    EXPECT_EQ(ReadBytes(Path("tgt/real.bvl")), text) << link;
  }
  WriteFileAtomically(Path("dangling.bvl"), "three");
  EXPECT_TRUE(fs::is_symlink(Path("dangling.bvl")));
  EXPECT_EQ(ReadBytes(Path("tgt/new.bvl")), "three");
  EXPECT_EQ(Entries("tgt"), 2u);
  EXPECT_EQ(Entries("links"), 1u);
  // Links in a ring name no file.
  fs::create_symlink("ring2", Path("ring1"));
  fs::create_symlink("ring1", Path("ring2"));
  EXPECT_EQ(Outcome([&] { WriteFileAtomically(Path("ring1"), "x"); }),
            "Cannot write file \"" + Path("ring1") + "\". Too many levels of symbolic links");
}

// A folder, a named pipe or a device is neither read nor replaced by a file, and the
// refusal says what it is; a pipe is refused at once, without waiting for a writer. A
// regular file is read whole, or as far as the limit; a missing one gives the reason.
TEST_F(UserFiles, OnlyRegularFilesAreReadOrReplaced) {
  fs::create_directory(Path("folder.fen"));
  TNamedPipe pipe(Path("pipe.fen"));
  ASSERT_TRUE(pipe.Made());
  const std::pair<std::string, std::string> cases[] = {
      {Path("folder.fen"), "It is a folder, not a regular file"},
      {pipe.Path(), "It is a named pipe, not a regular file"},
      {"/dev/null", "It is a device, not a regular file"},
  };
  for (const auto& [path, reason] : cases) {
    EXPECT_EQ(Outcome([&path = path] { ReadRegularFile(path, 10); }), "Cannot read file \"" + path + "\". " + reason);
    // Root could replace a device: the system's own files are only read here.
    if (path.starts_with(Folder.Path().string())) {
      EXPECT_EQ(Outcome([&path = path] { WriteFileAtomically(path, "x"); }),
                "Cannot write file \"" + path + "\". " + reason);
    }
  }
  EXPECT_TRUE(fs::is_directory(Path("folder.fen")));
  EXPECT_TRUE(fs::is_fifo(pipe.Path()));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  WriteBytes(Path("game.fen"), std::string(100, 'g'));
  EXPECT_EQ(ReadRegularFile(Path("game.fen"), 1000), std::string(100, 'g'));
  EXPECT_EQ(ReadRegularFile(Path("game.fen"), 10), std::string(10, 'g'));
  EXPECT_EQ(Outcome([&] { ReadRegularFile(Path("none.fen"), 10); }),
            "Cannot read file \"" + Path("none.fen") + "\". No such file or directory");
  EXPECT_EQ(Entries(), 3u);
}

// A regular file, opened without waiting, is then read as any file is: blocking.
TEST_F(UserFiles, AnOpenedFileReadsInBlockingMode) {
  WriteBytes(Path("game.fen"), "x");
  const int handle = OpenRegularFile(Path("game.fen"));
  EXPECT_EQ(::fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
  ::close(handle);
}

// The copy of a file that others may not read is never open to them: the new file of a
// save over an existing one is made readable by its owner alone, and gets the old one's
// mode after; a file saved for the first time is made with the user's usual mode.
TEST_F(UserFiles, TheNewFileIsPrivateFromItsFirstMoment) {
  WriteBytes(Path("open.fen"), "old");
  fs::permissions(Path("open.fen"), fs::perms(0644));
  TOpenWatch watch(Folder.Path().string());
  if (!watch.Watching()) GTEST_SKIP() << "the kernel's permission events need CAP_SYS_ADMIN";
  WriteFileAtomically(Path("open.fen"), "new");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  WriteFileAtomically(Path("first.fen"), "new");
  const std::vector<std::string> opens = watch.Opens();
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_TRUE(opens[0].ends_with(".tmp 600")) << opens[0];
  char usual[8];
  std::snprintf(usual, sizeof usual, "%o", unsigned(0666 & ~mask));
  EXPECT_TRUE(opens[1].ends_with(std::string(".tmp ") + usual)) << opens[1];
  EXPECT_EQ(fs::status(Path("open.fen")).permissions(), fs::perms(0644));
}

// Run as root: a save keeps what the old file had, its mode, its access control list
// (whose mask the mode does not widen) and every extended attribute; where the folder
// has a default list, a file that had none gets none.
TEST_F(UserFiles, ASaveKeepsTheAccessListAndTheAttributes) {
  ASSERT_EQ(Shell("for tool in setfacl getfacl setfattr getfattr; do command -v $tool >/dev/null || echo $tool; done"),
            "")
      << "missing: the packages acl and attr bring them";
  if (::geteuid() != 0) GTEST_SKIP() << "trusted attributes are set by root alone";
  WriteBytes(Path("probe"), "");
  const std::string probe = "'" + Path("probe") + "'";
  if (Shell("setfattr -n user.probe -v 1 " + probe + " && setfacl -m u:nobody:r " + probe) != "")
    GTEST_SKIP() << "the test folder's file system takes no user attributes or access control lists";
  fs::create_directory(Path("shared"));
  ASSERT_EQ(Shell("setfacl -d -m u:nobody:rwx '" + Path("shared") + "'"), "");
  const std::pair<const char*, const char*> cases[] = {
      {"listed.fen",
       "chmod 640 \"$F\" && setfacl -m u:nobody:rw- \"$F\" && setfattr -n user.origin -v shop \"$F\" && "
       "setfattr -n trusted.note -v kept \"$F\""},
      {"shared/plain.fen", "setfacl -b \"$F\" && chmod 644 \"$F\""},
  };
  for (const auto& [name, setUp] : cases) {
    const std::string path = Path(name);
    WriteBytes(path, "old");
    ASSERT_EQ(Shell("F='" + path + "'; " + setUp), "") << name;
    const std::string before = Permissions(path);
    WriteFileAtomically(path, "new");
    EXPECT_EQ(ReadBytes(path), "new") << name;
    EXPECT_EQ(Permissions(path), before) << name;
  }
  EXPECT_EQ(Entries(), 3u);
  EXPECT_EQ(Entries("shared"), 1u);
}

// An ordinary user's save keeps the access control list that lets the user write, and
// the user's attributes; one that would lose a security module's label, which the user
// may not set, is refused and the file kept. Root sets the files up, "nobody" saves.
TEST_F(UserFiles, AnOrdinaryUsersSaveKeepsTheListOrIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up files of another user";
  const std::string shared = Path("shared.fen"), labelled = Path("labelled.fen");
  for (const std::string& path : {shared, labelled}) {
    WriteBytes(path, "old");
    ASSERT_EQ(Shell("chmod 644 '" + path + "' && setfacl -m u:nobody:rw- '" + path +
                    "' && setfattr -n user.origin -v shop '" + path + "'"),
              "")
        << "the test folder's file system takes no user attributes or access control lists";
  }
  if (Shell("setfattr -n security.brovanel -v x '" + labelled + "'") != "")
    GTEST_SKIP() << "a security module here keeps labels of its own";
  fs::permissions(Folder.Path(), fs::perms::all);
  const std::string list = Shell("getfacl -c '" + shared + "'");
  auto save = [](const std::string& path) { return Outcome([&] { WriteFileAtomically(path, "new"); }); };
  std::string skipped;
  const std::optional<std::string> outcome =
      RunInChild({.AsOrdinaryUser = true}, [&] { return save(shared) + "\n" + save(labelled); }, skipped);
  if (!outcome) GTEST_SKIP() << skipped;
  EXPECT_EQ(*outcome, "done\nCannot write file \"" + labelled +
                          "\". It cannot keep its extended attribute security.brovanel: Operation not permitted");
  EXPECT_EQ(ReadBytes(shared), "new");
  EXPECT_EQ(Shell("getfacl -c '" + shared + "'"), list);
  EXPECT_EQ(Shell("getfattr --absolute-names --only-values -n user.origin '" + shared + "'"), "shop");
  EXPECT_EQ(ReadBytes(labelled), "old");
  EXPECT_EQ(Entries(), 2u) << "a temporary file was left";
}

// Past the file-size limit a save fails and names the file, the old one kept and no
// temporary file left, once the program's start has ignored the limit's signal, which
// would otherwise end the program.
TEST_F(UserFiles, AFileSizeLimitFailsTheSaveInsteadOfEndingTheProgram) {
  const std::string path = Path("big.fen");
  WriteBytes(path, "old");
  std::string skipped;
  const std::optional<std::string> outcome = RunInChild(
      {.FileSizeLimit = 8, .FileSizeSignalIgnored = false},
      [&] {
        IgnoreFileSizeLimitSignal();
        return Outcome([&] { WriteFileAtomically(path, std::string(100, 'x')); });
      },
      skipped);
  ASSERT_TRUE(outcome) << skipped;
  EXPECT_EQ(*outcome, "Cannot write file \"" + path + "\". File too large");
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(Entries(), 1u);
}

}  // namespace
