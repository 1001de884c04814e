/*
 * Tests of the string helpers: trimming and letter case that touch only A to Z, quoted excerpts
 * cut at whole UTF-8 characters, the parts of paths and their joining, and number reading that
 * takes the whole text or nothing. A number that fails to read leaves its target as it was, which
 * each table checks by starting from 7. The last test builds a locale with a decimal comma in a
 * scratch folder with localedef, to show that the text files are read the same in it; where that
 * locale cannot be made or used, the test is skipped.
 */
#include "base/Strings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/base/PersistenceTestSupport.h"

namespace {

TEST(Strings, TrimmingAndLetterCase) {
  const std::pair<const char*, const char*> trimmed[] = {
      {"", ""}, {" \t\r\n", ""}, {"  256 x 256 ", "256 x 256"}, {"\t/usr/games/engine\r\n", "/usr/games/engine"},
      {"a", "a"}, {"a b", "a b"},
  };
  for (const auto& [text, expected] : trimmed) EXPECT_EQ(Trimmed(text), expected) << text;
  // Letters outside A to Z are left alone, whatever the locale.
  EXPECT_EQ(LowerCase("Width=2 \xC3\x84Z"), "width=2 \xC3\x84z");
  // Comparison ignores case in A to Z alone, so two-byte letters that differ only in case outside
  // it count as different.
  const std::tuple<const char*, const char*, bool> same[] = {
      {"Width", "WIDTH", true}, {"width", "width", true}, {"", "", true},
      {"Width", "Widt", false}, {"Width", "Wideh", false}, {"\xC3\x84", "\xC3\xA4", false},
  };
  for (const auto& [a, b, expected] : same) EXPECT_EQ(SameText(a, b), expected) << a << " / " << b;
}

// Outside text in a message: whole up to the length shown, else its start, whole UTF-8
// characters only, with "..." and its length in characters.
TEST(Strings, QuotedExcerptsCutLongTextsAtACharacter) {
  const std::string a40(40, 'a'), a1m(1 << 20, 'a');
  // The length shown counts bytes: "abcdef", a three-byte character and "gh" make 11 bytes but 9
  // characters. A cut at 7 would split that character, so only 6 bytes are kept; at 9 it fits
  // whole.
  const std::tuple<std::string, std::size_t, std::string> cases[] = {
      {"", 40, "\"\""},
      {a40, 40, "\"" + a40 + "\""},
      {a40 + "b", 40, "\"" + a40 + "...\" (41 characters)"},
      {a1m, 8, "\"aaaaaaaa...\" (1048576 characters)"},
      // A three-byte character across the cut goes whole to the part left out.
      {"abcdef\xE2\x80\xA6gh", 7, "\"abcdef...\" (9 characters)"},
      {"abcdef\xE2\x80\xA6gh", 9, "\"abcdef\xE2\x80\xA6...\" (9 characters)"},
  };
  for (const auto& [text, shown, expected] : cases) EXPECT_EQ(QuotedExcerpt(text, shown), expected) << text.size();
}

TEST(Strings, PartsOfPaths) {
  struct TCase {
    const char* Path;
    const char* Name;
    const char* Folder;
    const char* Extension;
  };
  // The extension is lower-cased and keeps its dot. Only the last dot of the name counts, so
  // ".tar.BMP" gives ".bmp", and a dot in a folder name gives none. A trailing slash leaves an
  // empty name.
  const TCase cases[] = {
      {"/usr/games/engine", "engine", "/usr/games", ""},
      {"/opt/my engines/x/engine", "engine", "/opt/my engines/x", ""},
      {"/engine", "engine", "/", ""},
      {"engine", "engine", "", ""},
      {"res/3ds/re.3ds", "re.3ds", "res/3ds", ".3ds"},
      {"Board.JPEG", "Board.JPEG", "", ".jpeg"},
      {"pictures.d/board", "board", "pictures.d", ""},
      {"a/b.tar.BMP", "b.tar.BMP", "a", ".bmp"},
      {"folder/", "", "folder", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(ExtractFileName(c.Path), c.Name);
    EXPECT_EQ(FolderOfPath(c.Path), c.Folder);
    EXPECT_EQ(LowerCaseFileExtension(c.Path), c.Extension);
  }
  // A slash is added only between a non-empty folder and the name, and only where the folder does
  // not already end in one.
  const std::tuple<const char*, const char*, const char*> joined[] = {
      {"models", "cube.3ds", "models/cube.3ds"}, {"models/", "cube.3ds", "models/cube.3ds"},
      {"/", "cube.3ds", "/cube.3ds"}, {"", "cube.3ds", "cube.3ds"},
  };
  for (const auto& [folder, name, expected] : joined) EXPECT_EQ(JoinPath(folder, name), expected) << folder;
}

TEST(Strings, NumbersOfTextFilesAreReadWholeAndTheSameInEveryLocale) {
  const std::tuple<const char*, bool, float> floats[] = {
      {"1.5", true, 1.5f},     {"-2", true, -2},        {"+0.25", true, 0.25f}, {".5", true, 0.5f},
      {"1e3", true, 1000},     {"-1.5E-2", true, -0.015f}, {"1,5", false, 0},   {" 1", false, 0},
      {"1 ", false, 0},        {"", false, 0},          {"+", false, 0},        {"+-1", false, 0},
      {"nan", false, 0},       {"inf", false, 0},       {"1e999", false, 0},    {"0x10", false, 0},
  };
  for (const auto& [text, ok, expected] : floats) {
    float value = 7;
    EXPECT_EQ(TryTextToFloat(text, value), ok) << text;
    EXPECT_EQ(value, ok ? expected : 7) << text;
  }
  // 2147483648 is one past the largest int, so it fails here but reads as a long long below.
  const std::tuple<const char*, bool, int> ints[] = {
      {"42", true, 42}, {"-7", true, -7}, {"+3", true, 3}, {"2147483648", false, 0}, {"1.0", false, 0}, {"x", false, 0},
  };
  for (const auto& [text, ok, expected] : ints) {
    int value = 7;
    EXPECT_EQ(TryTextToInt(text, value), ok) << text;
    EXPECT_EQ(value, ok ? expected : 7) << text;
  }
  // The least long long reads whole, while its magnitude written as a positive number overflows
  // and fails.
  const std::tuple<const char*, bool, long long> longs[] = {
      {"2147483648", true, 2147483648LL}, {"-9223372036854775808", true, std::numeric_limits<long long>::min()},
      {"9223372036854775808", false, 0},  {"12x", false, 0},
  };
  for (const auto& [text, ok, expected] : longs) {
    long long value = 7;
    EXPECT_EQ(TryTextToLong(text, value), ok) << text;
    EXPECT_EQ(value, ok ? expected : 7) << text;
  }
  std::size_t position = 0;
  const std::string_view line = "  v 1.5\t-2  3\r\n";
  std::vector<std::string_view> tokens;
  // Each call moves `position` past blanks, tabs, CR and LF; the empty token at the end of the
  // line stops the loop.
  for (std::string_view token; !(token = NextTextToken(line, position)).empty();) tokens.push_back(token);
  EXPECT_EQ(tokens, (std::vector<std::string_view>{"v", "1.5", "-2", "3"}));

  // Under a locale whose decimal separator is a comma, the C library reads "1.5" as
  // 1; the text files still mean 1.5. The locale is made in a scratch folder.
  TScratchFolder folder;
  // The path is quoted because the scratch folder may hold blanks, and localedef's output is
  // thrown away; only its exit status decides the skip.
  const std::string make = "localedef -i de_DE -f UTF-8 '" + folder.File("de_DE.UTF-8") + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  ::setenv("LOCPATH", folder.Path().c_str(), 1);
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  ::unsetenv("LOCPATH");
  if (!comma) GTEST_SKIP() << "the locale made cannot be used";
  const double theirs = std::strtod("1.5", nullptr);
  float ours = 0;
  const bool read = TryTextToFloat("1.5", ours);
  // The C locale comes back before the checks, so later tests run in it whatever the results.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(theirs, 1.0);
  EXPECT_TRUE(read);
  EXPECT_EQ(ours, 1.5f);
}


}  // namespace
