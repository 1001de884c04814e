/*
 * Checks that TIniFile keeps its text in memory: reads ignore letter case and line-end style and
 * pass malformed lines over, and writes edit only the line they name. Writes never touch the file
 * on disk, which stays as it was. Refused writes and unreadable files throw EIniFileException and
 * change nothing. Each test writes raw bytes into a scratch folder, opens a TIniFile on that path,
 * then compares Text() or the values read.
 */
#include "platform/IniFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/base/FileTestSupport.h"
#include "tests/base/PersistenceTestSupport.h"

namespace {

// Binary mode keeps CR and LF exactly as given, so the cases can compare line ends byte for byte.
void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
std::string ReadBytes(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// A write in another letter case finds the existing section and key, and the key takes the case
// written last ("Board","NAME" turns name=Brovanel into NAME=x). A new key goes after the
// section's last entry, before its blank line. Every line comes out ending in CR LF.
TEST(IniFile, WritesKeepEveryOtherLineAndLeaveTheFileToTheOwner) {
  using TWrite = std::array<const char*, 3>;
  const struct {
    const char* Before;  // nullptr: no file
    std::vector<TWrite> Writes;
    const char* After;
  } cases[] = {
      {nullptr,
       {{"board", "name", "Brovanel"}, {"board", "version", "Brovanel"}, {"type", "view", "classic"}, {"Board", "NAME", "x"}},
       "[board]\r\nNAME=x\r\nversion=Brovanel\r\n[type]\r\nview=classic\r\n"},
      {"; look\n[White]\nColor = 1\ntexture=a.jpg\n\n[back]\ncolor=2", {{"white", "color", "-5"}, {"white", "mod", "3"}},
       "; look\r\n[White]\r\ncolor=-5\r\ntexture=a.jpg\r\nmod=3\r\n\r\n[back]\r\ncolor=2\r\n"},
      {"x=1\r\njunk\r\n[a\r\n[b]\r\n=\r\n", {{"a", "k", "v"}, {"c", "k", ""}},
       "x=1\r\njunk\r\n[a\r\nk=v\r\n[b]\r\n=\r\n[c]\r\nk=\r\n"},
  };
  for (const auto& c : cases) {
    TScratchFolder folder;
    const std::string path = folder.File("look.bvl");
    if (c.Before) WriteBytes(path, c.Before);
    TIniFile ini(path);
    for (const TWrite& w : c.Writes) ini.WriteString(w[0], w[1], w[2]);
    EXPECT_EQ(ini.Text(), c.After);
    // Writes only change Text(); whether a file exists, and its bytes, stay as they were.
    EXPECT_EQ(std::filesystem::exists(path), c.Before != nullptr);
    if (c.Before) {
      EXPECT_EQ(ReadBytes(path), c.Before);
    }
  }
  // A new text does not read the file it is made for.
  TScratchFolder folder;
  const std::string path = folder.File("look.bvl");
  WriteBytes(path, "[back]\ncolor=1\nkeep=1\n");
  // NewText starts from an empty text, so color=1 and keep=1 on disk are ignored.
  TIniFile made = TIniFile::NewText(path);
  made.WriteInteger("back", "color", -3);
  EXPECT_EQ(made.Text(), "[back]\r\ncolor=-3\r\n");
}

TEST(IniFile, ReadsWithoutRegardToCaseOrLineEndsAndPassesJunkOver) {
  TScratchFolder folder;
  const std::string path = folder.File("a.ini");
  const char text[] = "k=before\n\xff\0 junk\r\n[White]\r\n Color = 255 \r\nbad=12abc\n[ type ]\nmod=+7\n"
                      "[white]\ncolor=1\ntexture=\nbig=2147483648\n[black\nneg=-12\nx\r\r\n";
  // sizeof - 1 keeps the embedded NUL, where a C string would stop.
  WriteBytes(path, std::string(text, sizeof text - 1));
  const TIniFile ini(path);
  // Each row holds the section, the key, the text expected with default "?", and the number
  // expected with default -1. "12abc", an empty value and 2147483648 (past int) all give the
  // default.
  const std::array<const char*, 4> cases[] = {
      {"WHITE", "COLOR", "255", "255"}, {"white", "texture", "", "-1"},  {"white", "bad", "12abc", "-1"},
      {"type", "MOD", "+7", "7"},       {"black", "neg", "-12", "-12"},  {"white", "big", "2147483648", "-1"},
      {"", "k", "?", "-1"},             {"black", "x", "?", "-1"},       {"white", "nothing", "?", "-1"},
  };
  for (const auto& [section, key, text, number] : cases) {
    EXPECT_EQ(ini.ReadString(section, key, "?"), text) << section << "/" << key;
    EXPECT_EQ(ini.ReadInteger(section, key, -1), std::stoi(number)) << section << "/" << key;
  }
}

TEST(IniFile, RefusedWritesAndUnreadableFilesChangeNothing) {
  TScratchFolder folder;
  const std::string path = folder.File("look.bvl"), old = "[back]\r\ncolor=2\r\n";
  WriteBytes(path, old);
  TIniFile ini(path);
  EXPECT_EQ(BRV_ERROR_TEXT(EIniFileException, ini.WriteString("white", "texture", "a\nb=c")),
            "Cannot write file \"" + path + "\". The value \"a\nb=c\" does not fit on a line of an INI file");
  // A ']' in a section name or an '=' in a key would break the line's parsing, so both are
  // refused.
  EXPECT_THROW(ini.WriteString("white]", "x", "1"), EIniFileException);
  EXPECT_THROW(ini.WriteString("white", "a=b", "1"), EIniFileException);
  EXPECT_EQ(ini.Text(), old);

  // A folder or a file too large is no INI file, and is not taken for an empty one.
  EXPECT_THROW(TIniFile{folder.Path().string()}, EIniFileException);
  // One byte past MAX_FILE_SIZE is refused rather than read as an empty file.
  std::filesystem::resize_file(path, TIniFile::MAX_FILE_SIZE + 1);
  EXPECT_THROW(TIniFile{path}, EIniFileException);
  // A reader's own limit, said with its kind of file.
  std::filesystem::resize_file(path, 100);
  // The limit is inclusive: 100 bytes pass a limit of 100 and fail a limit of 99.
  EXPECT_NO_THROW(TIniFile(path, 100, "a look file"));
  EXPECT_EQ(BRV_ERROR_TEXT(EIniFileException, TIniFile(path, 99, "a look file")),
            "Cannot read file \"" + path + "\". More than 99 bytes, too many for a look file");
}

}  // namespace
