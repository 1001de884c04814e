#include "app/game/UserSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class UserSettingsFile : public ::testing::Test {
protected:
  void SetUp() override {
    Folder = fs::temp_directory_path() / ("brv settings " + std::to_string(::getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder);
  }
  void TearDown() override { fs::remove_all(Folder); }
  void Write(const std::string& text) { std::ofstream(Folder / "brovanel.ini", std::ios::binary) << text; }
  std::string Path() const { return (Folder / "brovanel.ini").string(); }

  fs::path Folder;
};

// The file lies in the XDG config folder, or in ~/.config without one; a relative
// XDG_CONFIG_HOME is ignored as the base directory specification says.
TEST(UserSettingsPlace, FollowsXdgConfigHome) {
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string oldHome = home ? home : "", oldConfig = config ? config : "";
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(UserSettingsPath(), "/tmp/cfg/brovanel/brovanel.ini");
  ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  EXPECT_EQ(UserSettingsPath(), "/home/someone/.config/brovanel/brovanel.ini");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(UserSettingsPath(), "/home/someone/.config/brovanel/brovanel.ini");
  ::setenv("HOME", oldHome.c_str(), 1);
  if (config) ::setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
}

// What is written is read back, its folder made on the way.
TEST_F(UserSettingsFile, WrittenSettingsReadBack) {
  TUserSettings settings;
  settings.MovesShown = false;
  settings.MovesWidth = 311;
  settings.AlwaysPromoteToQueen = false;
  settings.Pace = {TEnginePace::TKind::Clocks, 7, 3, 2, 40, 6};
  settings.EngineProtocols["/usr/games/stockfish"] = TEngineProtocol::Uci;
  settings.EngineProtocols["/opt/my engines/fairy=max"] = TEngineProtocol::Winboard;
  const std::string path = (Folder / "made" / "brovanel.ini").string();
  WriteUserSettings(path, settings);
  TUserSettings read;
  EXPECT_EQ(ReadUserSettings(path, read), "");
  EXPECT_EQ(read, settings);
  // No file: the defaults, and nothing to say.
  EXPECT_EQ(ReadUserSettings((Folder / "none.ini").string(), read), "");
  EXPECT_EQ(read, TUserSettings());
}

// Nonsense in the file gives the defaults for what it could not say, and a note naming
// the file and the values; a file that cannot be read gives all the defaults.
TEST_F(UserSettingsFile, NonsenseGivesTheDefaultsAndANote) {
  Write("[view]\nmoves=2\nmoveswidth=300\n[pace]\nkind=fast\nseconds=0\ndepth=7x\nminutes=10\n"
        "[engines]\nengine1=uci\nengine2=tcp /usr/games/x\nengine3=uci /usr/games/stockfish\n\x01\xff junk\n");
  TUserSettings read;
  EXPECT_EQ(ReadUserSettings(Path(), read),
            "The settings file " + Path() +
                " holds values that make no sense (view/moves, pace/kind, pace/seconds, pace/depth, engines/engine1, "
                "engines/engine2): the defaults are used for them");
  TUserSettings expected;
  expected.MovesWidth = 300;
  expected.Pace.ClockMinutes = 10;
  expected.EngineProtocols["/usr/games/stockfish"] = TEngineProtocol::Uci;
  EXPECT_EQ(read, expected);
  // Clocks that give no time at all.
  Write("[pace]\nkind=clocks\nminutes=0\nincrement=0\n");
  EXPECT_NE(ReadUserSettings(Path(), read), "");
  EXPECT_EQ(read.Pace.ClockMinutes, TEnginePace().ClockMinutes);
  // A folder where the file should be, and a file too large to be ours.
  fs::remove(Folder / "brovanel.ini");
  fs::create_directories(Folder / "brovanel.ini");
  std::string note = ReadUserSettings(Path(), read);
  EXPECT_NE(note.find(Path()), std::string::npos) << note;
  EXPECT_NE(note.find("the default settings are used"), std::string::npos) << note;
  EXPECT_EQ(read, TUserSettings());
  fs::remove(Folder / "brovanel.ini");
  Write("[view]\n" + std::string(300 * 1024, ';') + "\n");
  note = ReadUserSettings(Path(), read);
  EXPECT_NE(note.find("the default settings are used"), std::string::npos) << note;
}

}  // namespace
