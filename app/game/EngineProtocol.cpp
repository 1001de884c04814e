#include "app/game/EngineProtocol.h"

#include <charconv>

#include "app/game/utility.h"
#include "base/Strings.h"

namespace {

constexpr std::string_view MOVE_COMMAND = "move ";
constexpr std::string_view PONG_COMMAND = "pong ";

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The word that starts at or after `start`.
std::string_view WordAt(std::string_view line, std::size_t start) {
  while (start < line.size() && IsBlank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  return line.substr(start, end - start);
}

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsCastleWord(std::string_view word) {
  return word == "O-O" || word == "O-O-O" || word == "0-0" || word == "0-0-0";
}

// Letter, digit, letter, digit and maybe a promotion letter, or a castle: what an engine
// means as a move, whether or not its squares exist.
bool ShapedLikeMove(std::string_view word) {
  if (IsCastleWord(word)) return true;
  if (word.size() != 4 && word.size() != 5) return false;
  if (!IsLower(word[0]) || !IsDigit(word[1]) || !IsLower(word[2]) || !IsDigit(word[3])) return false;
  return word.size() == 4 || IsLower(word[4]);
}

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// Where the move word of a line starts: after "move " at the start of the line, or
// after a move number and ". ... " there. npos for any other line, such as a comment,
// a message to the user or a thinking line whose variation holds ". ... ".
std::size_t MoveWordStart(std::string_view line) {
  if (StartsWith(line, MOVE_COMMAND)) return MOVE_COMMAND.size();
  std::size_t digits = 0;
  while (digits < line.size() && IsDigit(line[digits])) ++digits;
  if (digits > 0 && StartsWith(line.substr(digits), ". ... ")) return digits + 6;
  return std::string_view::npos;
}

// A result ("1-0 {White mates}", "1/2-1/2 {Stalemate}") or a resignation.
bool IsResultLine(std::string_view line) {
  for (std::string_view start : {"1-0", "0-1", "1/2-1/2", "resign"})
    if (StartsWith(line, start)) return true;
  return false;
}

// "Error (command not legal now): e2e4", "Error (unknown command): e7e8q": the protocol's
// form of an error, which some engines use to refuse a move as others say "Illegal
// move". Only an error that names a move is its refusal; one that names another command
// ("Error (unknown command): sd") is not.
bool IsErrorNamingAMove(std::string_view line) {
  if (!StartsWith(line, "Error")) return false;
  const std::size_t open = line.find('(');
  const std::size_t close = line.find("):");
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  std::string_view named = WordAt(line, close + 2);
  if (named == "usermove") named = WordAt(line, line.find("usermove", close) + 8);
  return ShapedLikeMove(named);
}

// The word a refusal names after its colon, "move" and "usermove" passed over: "e2e5" of
// "Illegal move (no piece): move e2e5", "sd" of "Invalid move: sd 3"; empty when it
// names none ("Illegal move").
std::string_view RefusedWord(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::string_view();
  std::size_t at = colon + 1;
  std::string_view word = WordAt(line, at);
  if (word == "move" || word == "usermove") word = WordAt(line, line.find(word, at) + word.size());
  return word;
}

}  // namespace

TEngineLine ParseEngineLine(std::string_view line) {
  TEngineLine found;
  found.Uci = ParseUciLine(line);
  for (std::string_view command : {"tellics", "tellall", "telluser", "tellusererror", "tellopponent", "tellothers",
                                   "askuser", "offer draw", "#"})
    if (StartsWith(line, command)) found.WinboardCommand = true;
  found.Mates = Contains(LowerCase(line), "mates}");
  found.Illegal = Contains(line, "Illegal") || Contains(line, "Invalid move") || IsErrorNamingAMove(line);
  if (found.Illegal) {
    // Some engines word their refusal of any command as one of a move.
    const std::string_view refused = RefusedWord(line);
    if (!refused.empty() && !ShapedLikeMove(refused)) {
      found.Illegal = false;
      found.RefusedCommand = std::string(refused);
      found.Line = std::string(line);
      return found;
    }
  }
  found.Thinking = ParseThinkingLine(line);
  if (found.Thinking) return found;
  found.Hint = ParseHintLine(line);
  if (found.Hint) return found;
  std::size_t first = line.find_first_not_of(" \t");
  if (first != std::string_view::npos && IsResultLine(line.substr(first)))
    found.Result = std::string(line.substr(first, line.find_last_not_of(" \t") + 1 - first));
  // The engine's answer to "protover 2": "feature ping=1 setboard=0 xedit=1".
  if (StartsWith(line, "feature ")) {
    found.Features = ParseFeatureLine(line);
    return found;
  }
  if (StartsWith(line, PONG_COMMAND)) {
    const std::string_view number = WordAt(line, PONG_COMMAND.size());
    long long value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc() && end == number.data() + number.size() && value > 0) found.Pong = value;
    return found;
  }
  if (found.Illegal || found.Mates || !found.Result.empty()) found.Line = std::string(line);
  if (found.Illegal || Contains(line, "My move is")) return found;
  std::size_t start = MoveWordStart(line);
  if (start == std::string_view::npos) return found;
  std::string_view word = WordAt(line, start);
  // "move" starts nothing but the engine's move, whatever follows it; after a move
  // number only a word shaped like a move counts, as the number may start a line of
  // the engine's thinking in another notation.
  if (!StartsWith(line, MOVE_COMMAND) && !ShapedLikeMove(word)) return found;
  found.HasMove = true;
  found.MoveText = std::string(word);
  found.Line = std::string(line);
  return found;
}

void TEngineFeatures::Merge(const TEngineFeatures& later) {
  if (later.SetBoard) SetBoard = later.SetBoard;
  if (later.Colors) Colors = later.Colors;
  if (later.Done) Done = later.Done;
  if (later.Ping) Ping = later.Ping;
  if (later.MyName) MyName = later.MyName;
}

TEngineFeatures ParseFeatureLine(std::string_view line) {
  TEngineFeatures features;
  if (!StartsWith(line, "feature ")) return features;
  std::size_t at = std::string_view("feature ").size();
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    const std::size_t nameStart = at;
    while (at < line.size() && line[at] != '=' && !IsBlank(line[at])) ++at;
    const std::string_view name = line.substr(nameStart, at - nameStart);
    if (at >= line.size() || line[at] != '=') continue;
    ++at;
    std::string_view value;
    if (at < line.size() && line[at] == '"') {
      // A quoted value runs to the next quote (to the line's end if none comes).
      const std::size_t close = line.find('"', at + 1);
      value = line.substr(at + 1, close == std::string_view::npos ? std::string_view::npos : close - at - 1);
      at = close == std::string_view::npos ? line.size() : close + 1;
    } else {
      const std::size_t valueStart = at;
      while (at < line.size() && !IsBlank(line[at])) ++at;
      value = line.substr(valueStart, at - valueStart);
    }
    if (name == "myname") {
      features.MyName = std::string(value);
      continue;
    }
    if (value != "0" && value != "1") continue;
    const bool on = value == "1";
    if (name == "setboard") features.SetBoard = on;
    if (name == "colors") features.Colors = on;
    if (name == "done") features.Done = on;
    if (name == "ping") features.Ping = on;
  }
  return features;
}

bool EngineMoveOfText(std::string_view text, TSide engineSide, TBoardMove& move) {
  if (!IsCastleWord(text)) return ParseMoveText(text, move);
  // The king goes from the e-file to the g-file (king side) or the c-file (queen side).
  int row = engineSide == TSide::Light ? 1 : 8;
  move = TBoardMove{{row, 4}, {row, text.size() == 3 ? 2 : 6}};
  return true;
}

TEngineCommand CommandOfLine(std::string_view line) {
  const std::string_view word = WordAt(line, 0);
  if (word == "go") return TEngineCommand::Go;
  if (word == "force") return TEngineCommand::Force;
  if (word == "new") return TEngineCommand::New;
  if (word == "usermove" || ShapedLikeMove(word)) return TEngineCommand::Move;
  // And the UCI protocol's: a position, a new game, a search stopped.
  for (std::string_view setUp : {"undo", "remove", "setboard", "edit", "white", "black", "playother", "analyze", "result",
                                 "position", "ucinewgame", "stop"})
    if (word == setUp) return TEngineCommand::SetsUpGame;
  return TEngineCommand::Other;
}
