/*
 * Provides small text helpers: case folding and comparison for ASCII letters only, trimming and
 * token splitting on the C whitespace set, path pieces split at '/', a quoted excerpt that is
 * aware of UTF-8, and strict number parsing over std::from_chars. None of them depend on the
 * locale.
 */
#include "base/Strings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr std::string_view BLANKS = " \t\n\v\f\r";

// Only the letters A to Z change; every other byte, including UTF-8 ones, passes unchanged.
char LowerCaseLetter(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return std::string();
  // Text that is empty or all blanks yields an empty string; otherwise both ends are cut, so "  ab
  // " gives "ab".
  return std::string(text.substr(first, text.find_last_not_of(BLANKS) - first + 1));
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerCaseLetter(c);
  return lower;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerCaseLetter(a[i]) != LowerCaseLetter(b[i])) return false;
  return true;
}

std::string QuotedExcerpt(std::string_view text, std::size_t shown) {
  if (text.size() <= shown) return "\"" + std::string(text) + "\"";
  // A byte 10xxxxxx continues a UTF-8 character: the cut goes before its first byte.
  auto continues = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  // Example: shown 3 on "abéx", where é takes bytes 2 and 3, backs the cut up to 2 and gives
  // "\"ab...\" (4 characters)"; the count is of characters, not bytes.
  std::size_t cut = shown;
  while (cut > 0 && continues(text[cut])) --cut;
  const auto characters = std::count_if(text.begin(), text.end(), [&](char c) { return !continues(c); });
  return "\"" + std::string(text.substr(0, cut)) + "...\" (" + std::to_string(characters) + " characters)";
}

std::string ExtractFileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderOfPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  // A file at the root keeps "/" as its folder, while a name without a slash has none.
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string LowerCaseFileExtension(std::string_view path) {
  const std::string name = ExtractFileName(path);
  // The dot is looked for in the name only, so a dotted folder gives no extension; the result
  // keeps the dot, as in ".fen".
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : LowerCase(std::string_view(name).substr(dot));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder leaves the name as it is, relative.
  if (!path.empty() && path.back() != '/') path += '/';
  return path.append(name);
}

std::string SlashedPath(std::string_view path) {
  std::string slashed(path);
  // Backslashes become '/', the only separator the other path helpers look for.
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return slashed;
}

namespace {

// std::from_chars takes no "+"; a second sign after it is still refused.
std::string_view WithoutPlus(std::string_view text) {
  // "+5" becomes "5", while "+", "+-5" and "++5" are kept as they are and so fail to parse.
  return text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+' ? text.substr(1) : text;
}

template <class T>
bool TryTextToNumber(std::string_view text, T& value) {
  text = WithoutPlus(text);
  T parsed{};
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, parsed);
  // The whole text must be a number: "12x" stops early and is refused, as is empty text, and
  // `value` is left unchanged on any failure.
  if (text.empty() || error != std::errc() || stop != end) return false;
  if constexpr (std::is_floating_point_v<T>)
    if (!std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

}  // namespace

bool TryTextToFloat(std::string_view text, float& value) { return TryTextToNumber(text, value); }

bool TryTextToInt(std::string_view text, int& value) { return TryTextToNumber(text, value); }
bool TryTextToLong(std::string_view text, long long& value) { return TryTextToNumber(text, value); }

std::string_view NextTextToken(std::string_view text, std::size_t& position) {
  // A position past the end is clamped. Example: "  ab cd" from 0 gives "ab" and leaves the
  // position at 4, on the blank after it; the next call gives "cd" and position 7.
  const std::size_t first = text.find_first_not_of(BLANKS, std::min(position, text.size()));
  if (first == std::string_view::npos) {
    // With no token left, the position goes to the end and the view is empty, which is how callers
    // see the end of the text.
    position = text.size();
    return {};
  }
  const std::size_t last = std::min(text.find_first_of(BLANKS, first), text.size());
  position = last;
  return text.substr(first, last - first);
}
