#include "app/game/EngineThinking.h"

#include <climits>

#include "base/Strings.h"

namespace {

// Where each engine puts its mate scores (ParseThinkingLine): a magnitude from Lowest to
// Highest is a mate, whose distance is magnitude - Zero moves when CountsMoves, else
// Zero - magnitude plies.
struct TMateRange {
  long long Lowest;
  long long Highest;
  long long Zero;
  bool CountsMoves;
};

constexpr TMateRange MATE_RANGES[] = {
    {100001, 100999, 100000, true},   // fairymax
    {99000, 100000, 100000, false},   // hoichess
    {999000, 999999, 999999, false},  // sjeng
    {29000, 30000, 30000, false},     // phalanx
    {9000, 10000, 10000, false},      // gnuchess
};

bool IsDigits(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

// A move number as engines write it before a move: "2.", "12...", or "..." alone.
bool IsMoveNumber(std::string_view word) {
  std::size_t digits = 0;
  while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9') ++digits;
  if (digits == word.size()) return false;
  return word.find_first_not_of('.', digits) == std::string_view::npos;
}

// The bound a fail mark gives, or nothing when `word` is none.
std::optional<TScoreBound> FailMark(std::string_view word) {
  if (word == "!" || word == "!!" || word == "(+)") return TScoreBound::Lower;
  if (word == "?" || word == "??" || word == "(-)") return TScoreBound::Upper;
  return std::nullopt;
}

// `word` without the brackets an engine puts around a move: "(exd5)", "<Nc3>".
std::string_view Unbracketed(std::string_view word) {
  if (word.size() > 2 && ((word.front() == '(' && word.back() == ')') || (word.front() == '<' && word.back() == '>')))
    return word.substr(1, word.size() - 2);
  return word;
}

// Sets the score of `thinking` from a Winboard engine's number.
void SetScore(TThinking& thinking, int score) {
  const long long magnitude = score < 0 ? -static_cast<long long>(score) : score;
  for (const TMateRange& range : MATE_RANGES) {
    if (magnitude < range.Lowest || magnitude > range.Highest) continue;
    const long long moves = range.CountsMoves ? magnitude - range.Zero : (range.Zero - magnitude + 1) / 2;
    thinking.MateIn = static_cast<int>(score < 0 ? -moves : moves);
    return;
  }
  thinking.Centipawns = score;
}

// phalanx lists the moves its book offers in a line of zeros:
// "  0      0     0        0  (e7-e5  c7-c5  e7-e6 , book1)".
bool IsBookList(std::string_view variation) {
  const std::string trimmed = Trimmed(variation);
  return trimmed.size() > 2 && trimmed.front() == '(' && trimmed.back() == ')' &&
         trimmed.find(", book") != std::string::npos;
}

}  // namespace

std::optional<TThinking> ParseThinkingLine(std::string_view line) {
  std::size_t at = 0;
  const std::string_view depthWord = NextTextToken(line, at);
  const std::string_view scoreWord = NextTextToken(line, at);
  const std::string_view timeWord = NextTextToken(line, at);
  const std::string_view nodesWord = NextTextToken(line, at);
  TThinking thinking;
  int score = 0;
  long long centiseconds = 0;
  long long nodes = 0;
  // Depth, time and nodes are plain digits; the score may carry a sign ("+9997").
  if (!IsDigits(depthWord) || !IsDigits(timeWord) || !IsDigits(nodesWord)) return std::nullopt;
  if (!TryTextToInt(depthWord, thinking.Depth) || !TryTextToInt(scoreWord, score) ||
      !TryTextToLong(timeWord, centiseconds) || !TryTextToLong(nodesWord, nodes))
    return std::nullopt;
  if (IsBookList(line.substr(at))) return std::nullopt;
  SetScore(thinking, score);
  thinking.Milliseconds = centiseconds > INT_MAX / 10 ? INT_MAX : static_cast<int>(centiseconds * 10);
  thinking.Nodes = nodes;
  for (std::string_view word; !(word = NextTextToken(line, at)).empty();) {
    if (IsMoveNumber(word)) continue;
    if (const std::optional<TScoreBound> bound = FailMark(word)) {
      thinking.Bound = *bound;
      continue;
    }
    thinking.Pv.emplace_back(Unbracketed(word));
  }
  return thinking;
}

std::optional<std::string> ParseHintLine(std::string_view line) {
  constexpr std::string_view HINT = "Hint:";
  if (line.substr(0, HINT.size()) != HINT) return std::nullopt;
  std::size_t at = HINT.size();
  const std::string_view move = NextTextToken(line, at);
  if (move.empty()) return std::nullopt;
  return std::string(move);
}
