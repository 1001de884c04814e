#include "platform/UserFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

}  // namespace
