#pragma once
// INI files: lines "[section]" that open a section, followed by lines "key=value".
// Sections and keys are found without regard to the letter case of A to Z; values
// are kept as the text between the equals sign and the line's end, blanks at
// either end aside. Lines ending in CR LF or LF are both read. Writes change the
// text in memory only, and its owner writes Text() (lines ending in CR LF) through
// the careful writer; lines of any other shape (comments, junk) are passed over
// when reading and kept in the text, as are all the other keys.
//
//   TIniFile look("res/conf/wood.bvl");
//   int back = look.ReadInteger("back", "color", -1);
//   TIniFile saved = TIniFile::NewText("res/conf/marble.bvl");
//   saved.WriteString("white", "texture", "res/textures/marble.jpg");
//   WriteFileAtomically(saved.FileName(), saved.Text());

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A file that cannot be read or written, or a name or value that a line cannot hold;
// the text names the file and the reason.
class EIniFileException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TIniFile {
public:
  // The largest file read: more is no INI file of ours.
  static constexpr std::size_t MAX_FILE_SIZE = 1 << 24;

  // Reads the file; a missing file reads as one without sections. A file that
  // exists but cannot be read, is no regular file or holds more than `maxSize`
  // bytes raises EIniFileException, whose text calls it `kind` ("a look file");
  // no more than maxSize + 1 bytes are read.
  explicit TIniFile(std::string fileName, std::size_t maxSize = MAX_FILE_SIZE, std::string_view kind = "an INI file");
  // A text without lines for the file, read from nothing; its owner writes Text().
  static TIniFile NewText(std::string fileName);

  const std::string& FileName() const { return FFileName; }
  // The text of the file as it stands, lines ending in CR LF.
  std::string Text() const;

  // The value of the first such key in a section of that name; `defaultValue` when
  // there is none.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  // The value as a decimal integer ("-12", "+7"); `defaultValue` when the key is
  // missing or its value is no 32-bit integer.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;

  // Gives the key that value in the text, in place when the key exists, else as the
  // last key of the section, which is added at the end of the text when missing. A
  // section, key or value that a line cannot hold (line ends, "]" in a section, "="
  // in a key, blanks at the ends) raises EIniFileException and changes nothing.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Writes the value in decimal.
  void WriteInteger(std::string_view section, std::string_view key, int value);

private:
  // The line of the key within a section of that name, or -1; `sectionEnd` is set
  // to the line after the first such section's last non-blank line, or -1 when
  // there is no such section.
  int FindKey(std::string_view section, std::string_view key, int* sectionEnd = nullptr) const;

  struct TNoFile {};
  TIniFile(std::string fileName, TNoFile) : FFileName(std::move(fileName)) {}

  std::string FFileName;
  std::vector<std::string> FLines;  // without their line ends
};
