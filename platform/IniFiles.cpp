/*
 * Reads an INI file into lines without their line ends and answers every read and write by
 * scanning those lines. FindKey is the one scan behind ReadString and WriteString: it follows
 * which section each line falls in, returns the first matching key line, and for writes also finds
 * where the first section of that name ends. ReadInteger and WriteInteger go through the string
 * forms, and Text() joins the lines again with CR LF.
 */
#include "platform/IniFiles.h"

#include <cerrno>
#include <charconv>
#include <utility>

#include "platform/UserFiles.h"

namespace {

std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r\n\f\v";
  std::size_t first = text.find_first_not_of(blanks);
  // A line of blanks only gives an empty view.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) + 1 - first);
}

bool SameName(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 'a' - 'A') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The name of a "[section]" line (up to its "]" or the line's end), or false.
bool SectionOfLine(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.empty() || line[0] != '[') return false;
  // Without a "]" the find gives npos, and npos minus one still reaches past the end, so the name
  // runs to the line's end; "[]" gives an empty name.
  name = Trim(line.substr(1, line.find(']') - 1));
  return true;
}

// The key and value of a "key=value" line with a key, or false.
bool KeyOfLine(std::string_view line, std::string_view& key, std::string_view& value) {
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  key = Trim(line.substr(0, equals));
  value = Trim(line.substr(equals + 1));
  return !key.empty();
}

}  // namespace

TIniFile::TIniFile(std::string fileName, std::size_t maxSize, std::string_view kind) : FFileName(std::move(fileName)) {
  std::string text;
  try {
    // One byte past the limit is enough to tell a file that is too large, without reading all of
    // it.
    text = ReadRegularFile(FFileName, maxSize + 1);
  } catch (const EFileError& failure) {
    // A missing file leaves FLines empty, so every read gives its default.
    if (failure.SystemError() == ENOENT) return;
    throw EIniFileException(failure.what());
  }
  if (text.size() > maxSize)
    throw EIniFileException("Cannot read file \"" + FFileName + "\". More than " + std::to_string(maxSize) +
                            " bytes, too many for " + std::string(kind));
  // Editors that save UTF-8 may put a byte order mark first; it belongs to no line.
  constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
  if (text.starts_with(BYTE_ORDER_MARK)) text.erase(0, BYTE_ORDER_MARK.size());
  // A last "\n" adds no empty line, since start then reaches the size: "a\r\nb\n" gives the two
  // lines "a" and "b".
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    FLines.emplace_back(line);
    start = end + 1;
  }
}

TIniFile TIniFile::NewText(std::string fileName) { return TIniFile(std::move(fileName), TNoFile()); }

std::string TIniFile::Text() const {
  std::string text;
  for (const std::string& line : FLines) text += line + "\r\n";
  return text;
}

int TIniFile::FindKey(std::string_view section, std::string_view key, int* sectionEnd) const {
  if (sectionEnd) *sectionEnd = -1;
  bool inSection = false, firstSection = false;
  for (int i = 0; i < int(FLines.size()); ++i) {
    std::string_view name, lineKey, value;
    if (SectionOfLine(FLines[i], name)) {
      inSection = SameName(name, section);
      // Once sectionEnd is set, later sections of the same name do not move it, so new keys always
      // go into the first one.
      firstSection = inSection && (!sectionEnd || *sectionEnd < 0);
      // Set just below the header, so that a key written to an empty section goes right under it.
      if (firstSection && sectionEnd) *sectionEnd = i + 1;
    } else if (inSection && KeyOfLine(FLines[i], lineKey, value) && SameName(lineKey, key)) {
      return i;
    } else if (firstSection && sectionEnd && !Trim(FLines[i]).empty()) {
      *sectionEnd = i + 1;
    }
  }
  return -1;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  int line = FindKey(section, key);
  std::string_view lineKey, value = defaultValue;
  if (line >= 0) KeyOfLine(FLines[line], lineKey, value);
  return std::string(value);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  std::string text = ReadString(section, key, "");
  std::string_view digits = text;
  // from_chars takes no leading "+", so one is dropped; "+-3" keeps it and fails instead of
  // reading -3.
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
  int value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // An overflowing value (out of range), trailing text such as "12x" and an empty value all give
  // the default.
  return error == std::errc() && end == digits.data() + digits.size() && !digits.empty() ? value : defaultValue;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  auto refuse = [this](std::string_view what, std::string_view text) {
    throw EIniFileException("Cannot write file \"" + FFileName + "\". The " + std::string(what) + " \"" +
                            std::string(text) + "\" does not fit on a line of an INI file");
  };
  auto blankAtEnds = [](std::string_view text) { return Trim(text).size() != text.size(); };
  // All three checks come before FindKey, so a refusal leaves the lines unchanged.
  if (section.find_first_of("]\r\n") != std::string_view::npos || blankAtEnds(section)) refuse("section", section);
  if (key.empty() || key[0] == '[' || key.find_first_of("=\r\n") != std::string_view::npos || blankAtEnds(key))
    refuse("key", key);
  if (value.find_first_of("\r\n") != std::string_view::npos || blankAtEnds(value)) refuse("value", value);

  std::string keyLine = std::string(key) + "=" + std::string(value);
  // FindKey sets sectionEnd even when it finds the key.
  int sectionEnd, line = FindKey(section, key, &sectionEnd);
  if (line >= 0) {
    FLines[line] = std::move(keyLine);
  } else if (sectionEnd >= 0) {
    FLines.insert(FLines.begin() + sectionEnd, std::move(keyLine));
  } else {
    FLines.push_back("[" + std::string(section) + "]");
    FLines.push_back(std::move(keyLine));
  }
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}
