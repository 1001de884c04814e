#include "app/game/UciProtocol.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <type_traits>

#include "app/game/utility.h"
#include "base/Strings.h"

namespace {

using TWords = std::vector<std::string_view>;

// The words of `line`, each a view into it, so that a value's text runs from its first
// word to its last with the blanks between as the engine wrote them.
TWords WordsOf(std::string_view line) {
  TWords words;
  std::size_t at = 0;
  for (std::string_view word; !(word = NextTextToken(line, at)).empty();) words.push_back(word);
  return words;
}

// The text from words[first] to words[last - 1] as it stands in the line; empty when
// first >= last.
std::string_view Span(const TWords& words, std::size_t first, std::size_t last) {
  if (first >= last) return {};
  const char* begin = words[first].data();
  const char* end = words[last - 1].data() + words[last - 1].size();
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

// The index of the first of `keys` at or after `from`, or words.size().
template <std::size_t N>
std::size_t NextKey(const TWords& words, std::size_t from, const std::string_view (&keys)[N]) {
  for (std::size_t i = from; i < words.size(); ++i)
    if (std::find(std::begin(keys), std::end(keys), words[i]) != std::end(keys)) return i;
  return words.size();
}

constexpr std::string_view OPTION_KEYS[] = {"type", "default", "min", "max", "var"};

std::optional<TUciOptionType> OptionTypeOf(std::string_view word) {
  if (word == "check") return TUciOptionType::Check;
  if (word == "spin") return TUciOptionType::Spin;
  if (word == "combo") return TUciOptionType::Combo;
  if (word == "button") return TUciOptionType::Button;
  if (word == "string") return TUciOptionType::String;
  return std::nullopt;
}

std::optional<long long> NumberOf(std::string_view text) {
  long long value = 0;
  if (!TryTextToLong(text, value)) return std::nullopt;
  return value;
}

// "option name <name> type <type> [default <d>] [min <a>] [max <b>] [var <v>]...":
// false for a line without a name or with a type UCI does not have.
bool ReadOption(const TWords& words, TUciOption& option) {
  if (words.size() < 3 || words[1] != "name") return false;
  // The name runs to "type", blanks and all: "Skill Level", "Clear Hash".
  const std::size_t typeAt = std::find(words.begin() + 2, words.end(), "type") - words.begin();
  if (typeAt == 2 || typeAt + 1 >= words.size()) return false;
  const std::optional<TUciOptionType> type = OptionTypeOf(words[typeAt + 1]);
  if (!type) return false;
  option.Name = std::string(Span(words, 2, typeAt));
  option.Type = *type;
  for (std::size_t key = NextKey(words, typeAt + 2, OPTION_KEYS); key < words.size();) {
    // A string's default is the rest of the line, whatever words it holds; stockfish's
    // "default " with nothing after it is an empty one.
    const bool restOfLine = words[key] == "default" && option.Type == TUciOptionType::String;
    const std::size_t next = restOfLine ? words.size() : NextKey(words, key + 1, OPTION_KEYS);
    const std::string_view value = Span(words, key + 1, next);
    if (words[key] == "default") option.Default = std::string(value);
    if (words[key] == "min") option.Min = NumberOf(value);
    if (words[key] == "max") option.Max = NumberOf(value);
    if (words[key] == "var") option.Vars.emplace_back(value);
    key = next;
  }
  return true;
}

// No move: stockfish's "(none)", the protocol's null move "0000", and a move that
// stays on its square (toga2's "a1a1" when it has no move).
bool NamesNoMove(std::string_view word) {
  if (word == "(none)" || word == "0000") return true;
  const bool square = word.size() >= 4 && word[0] >= 'a' && word[0] <= 'h' && word[1] >= '1' && word[1] <= '8';
  return square && word.substr(0, 2) == word.substr(2, 2);
}

TUciBestMove ReadBestMove(const TWords& words) {
  TUciBestMove best;
  if (words.size() < 2 || NamesNoMove(words[1])) return best;
  best.Move = std::string(words[1]);
  if (words.size() >= 4 && words[2] == "ponder" && !NamesNoMove(words[3])) best.Ponder = std::string(words[3]);
  return best;
}

// The words that start a field of an "info" line; the moves of "pv" run to the next.
constexpr std::string_view INFO_KEYS[] = {"depth",  "seldepth", "time",           "nodes",      "pv",       "multipv",
                                          "score",  "currmove", "currmovenumber", "hashfull",   "nps",      "tbhits",
                                          "sbhits", "cpuload",  "string",         "refutation", "currline", "wdl"};

// The thinking of an "info" line's words, when they give a score and every number read
// fits; `text` gets what follows "string".
std::optional<TThinking> ReadInfo(std::string_view line, const TWords& words, std::string& text) {
  TThinking thinking;
  bool scored = false;
  bool fits = true;
  // Reads words[at] into `value`; a number missing, out of `value`'s range or, for a
  // count, below zero refuses the line.
  const auto number = [&](std::size_t at, auto& value, bool count) {
    using TValue = std::remove_reference_t<decltype(value)>;
    long long read = 0;
    if (at >= words.size() || !TryTextToLong(words[at], read) ||
        read < (count ? 0 : std::numeric_limits<TValue>::min()) || read > std::numeric_limits<TValue>::max())
      fits = false;
    else
      value = static_cast<TValue>(read);
  };
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "string") {
      // The rest of the line is the engine's message, whatever words it holds.
      const std::size_t from = static_cast<std::size_t>(words[i].data() + word.size() - line.data());
      text = Trimmed(line.substr(from));
      break;
    }
    if (word == "depth") {
      number(++i, thinking.Depth, true);
    } else if (word == "time") {
      int milliseconds = 0;
      number(++i, milliseconds, true);
      thinking.Milliseconds = milliseconds;
    } else if (word == "nodes") {
      long long nodes = 0;
      number(++i, nodes, true);
      thinking.Nodes = nodes;
    } else if (word == "score" && i + 2 < words.size() && (words[i + 1] == "cp" || words[i + 1] == "mate")) {
      int score = 0;
      number(i + 2, score, false);
      thinking.Centipawns.reset();
      thinking.MateIn.reset();
      (words[i + 1] == "cp" ? thinking.Centipawns : thinking.MateIn) = score;
      scored = true;
      i += 2;
    } else if (word == "lowerbound") {
      thinking.Bound = TScoreBound::Lower;
    } else if (word == "upperbound") {
      thinking.Bound = TScoreBound::Upper;
    } else if (word == "pv") {
      const std::size_t end = NextKey(words, i + 1, INFO_KEYS);
      for (++i; i < end; ++i) thinking.Pv.emplace_back(words[i]);
      --i;
    }
    // Any other word (seldepth, multipv, nps, currmove and the rest, with their values)
    // is passed over.
  }
  if (!scored || !fits) return std::nullopt;
  return thinking;
}

}  // namespace

TUciLine ParseUciLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const TWords words = WordsOf(line);
  TUciLine found;
  if (words.empty()) return found;
  const std::string_view command = words[0];
  if (command == "uciok") {
    found.Kind = TUciLineKind::UciOk;
  } else if (command == "readyok") {
    found.Kind = TUciLineKind::ReadyOk;
  } else if (command == "id" && words.size() >= 2 && (words[1] == "name" || words[1] == "author")) {
    found.Kind = words[1] == "name" ? TUciLineKind::IdName : TUciLineKind::IdAuthor;
    found.Text = std::string(Span(words, 2, words.size()));
  } else if (command == "option") {
    if (ReadOption(words, found.Option)) found.Kind = TUciLineKind::Option;
  } else if (command == "bestmove") {
    found.Kind = TUciLineKind::BestMove;
    found.BestMove = ReadBestMove(words);
  } else if (command == "info") {
    found.Kind = TUciLineKind::Info;
    found.Thinking = ReadInfo(line, words, found.Text);
  }
  return found;
}

std::string UciMoveText(const TBitBoards& board, const TBoardMove& move) {
  std::string text = move.From.Name() + move.To.Name();
  if (!move.From.OnBoard() || !move.To.OnBoard()) return text;
  const int from = move.From.Index();
  const bool lightPawn = PieceOfSide(board, TSide::Light, from) == LIGHT_PAWN && move.To.Row == 8;
  const bool darkPawn = PieceOfSide(board, TSide::Dark, from) == DARK_PAWN && move.To.Row == 1;
  // Only a promotion carries a letter, a queen's when the move names no piece.
  if (lightPawn || darkPawn)
    text += move.Promotion ? static_cast<char>(std::tolower(static_cast<unsigned char>(move.Promotion))) : 'q';
  return text;
}

std::string UciPositionLine(const TBitBoards& board, const TGameRights& rights, const std::vector<TBoardMove>& moves) {
  const std::string fen = FenClipboardText(board, rights);
  std::string line = fen == START_POSITION_FEN ? "position startpos" : "position fen " + fen;
  if (moves.empty()) return line;
  line += " moves";
  // Each move is written on the position before it, to tell its promotions.
  TBitBoards position = board;
  for (const TBoardMove& move : moves) {
    line += " " + UciMoveText(position, move);
    ApplyMoveToBitboards(position, move);
  }
  return line;
}

std::string UciGoLine(const TEnginePace& pace, const TEngineClocks& clocks) {
  const TEnginePace bounded = WithinLimits(pace);
  const auto milliseconds = [](std::chrono::milliseconds left) {
    return std::to_string(std::max<long long>(left.count(), 0));
  };
  std::string line = "go";
  if (bounded.Kind == TEnginePace::TKind::TimePerMove) {
    line += " movetime " + std::to_string(bounded.SecondsPerMove * 1000LL);
  } else {
    const std::string increment = std::to_string(bounded.IncrementSeconds * 1000LL);
    line += " wtime " + milliseconds(clocks.LightLeft) + " btime " + milliseconds(clocks.DarkLeft) + " winc " +
            increment + " binc " + increment;
    if (clocks.MovesToGo > 0) line += " movestogo " + std::to_string(clocks.MovesToGo);
  }
  if (bounded.DepthLimit > 0) line += " depth " + std::to_string(bounded.DepthLimit);
  return line;
}

std::string UciSetOptionLine(std::string_view name, std::optional<std::string_view> value) {
  std::string line = "setoption name " + std::string(name);
  if (value) line += " value " + std::string(*value);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return line;
}

namespace {

const TUciOption* FindOption(const std::vector<TUciOption>& options, std::string_view name, TUciOptionType type) {
  for (const TUciOption& option : options)
    if (option.Type == type && SameText(option.Name, name)) return &option;
  return nullptr;
}

constexpr std::string_view LIMIT_STRENGTH = "UCI_LimitStrength";
constexpr std::string_view ELO = "UCI_Elo";
constexpr std::string_view SKILL_LEVEL = "Skill Level";

}  // namespace

TUciStrength UciStrengthOf(const std::vector<TUciOption>& options) {
  const TUciOption* elo = FindOption(options, ELO, TUciOptionType::Spin);
  if (FindOption(options, LIMIT_STRENGTH, TUciOptionType::Check) && elo && elo->Min && elo->Max &&
      *elo->Min <= *elo->Max)
    return {TUciStrength::TKind::Elo, *elo->Min, *elo->Max};
  const TUciOption* skill = FindOption(options, SKILL_LEVEL, TUciOptionType::Spin);
  if (skill && skill->Min && skill->Max && *skill->Min <= *skill->Max)
    return {TUciStrength::TKind::SkillLevel, *skill->Min, *skill->Max};
  return {};
}

std::vector<std::string> UciStrengthLines(const TUciStrength& strength, long long value) {
  const std::string bounded = std::to_string(std::clamp(value, strength.Min, std::max(strength.Min, strength.Max)));
  switch (strength.Kind) {
    case TUciStrength::TKind::Elo:
      return {UciSetOptionLine(LIMIT_STRENGTH, "true"), UciSetOptionLine(ELO, bounded)};
    case TUciStrength::TKind::SkillLevel:
      return {UciSetOptionLine(SKILL_LEVEL, bounded)};
    case TUciStrength::TKind::None:
      break;
  }
  return {};
}
