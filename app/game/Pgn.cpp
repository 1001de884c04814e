#include "app/game/Pgn.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "app/game/Notation.h"
#include "app/game/utility.h"
#include "base/Strings.h"
#include "base/Exceptions.h"

namespace {

constexpr const char* ROSTER[] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};
constexpr std::size_t LINE_WIDTH = 80;

bool IsResult(std::string_view text) { return text == "1-0" || text == "0-1" || text == "1/2-1/2" || text == "*"; }

// A tag name is letters, digits and underscores; anything else would end it early.
std::string WrittenTagName(std::string_view name) {
  std::string written(name);
  for (char& c : written)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
  return written;
}

// A value in quotes with "\" and the quote escaped; a tag stands on one line, so line
// ends and tabs become blanks.
std::string WrittenTagValue(std::string_view value) {
  std::string written = "\"";
  for (char c : value) {
    if (c == '\\' || c == '"') written += '\\';
    written += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
  }
  return written + "\"";
}

std::string TagLine(std::string_view name, std::string_view value) {
  return "[" + WrittenTagName(name) + " " + WrittenTagValue(value) + "]\n";
}

void StandardStart(TBitBoards& board, TGameRights& rights) { ReadFen(START_POSITION_FEN, board, rights); }

// The position a game starts from: its own for a set-up start, else the standard one.
void StartOf(const TPgnGame& game, TBitBoards& board, TGameRights& rights) {
  if (game.SetUp) {
    board = game.StartBoard;
    rights = game.StartRights;
  } else {
    StandardStart(board, rights);
  }
}

// The moves with their numbers, one entry per move: "1. e4", "e5", and "12... Nf6" for a
// game whose first move is dark's.
std::vector<std::string> NumberedMoves(const TPgnGame& game) {
  TBitBoards board;
  TGameRights rights;
  StartOf(game, board, rights);
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < game.Moves.size(); ++i) {
    const TBoardMove& move = game.Moves[i];
    const std::string san = SanOfMove(board, rights, move);
    BRV_ASSERT_MSG(!san.empty(), "WritePgn(): move " + std::to_string(i + 1) + ", " + MoveToText(move) +
                                     ", is not legal in " + FenClipboardText(board, rights));
    const std::string number = std::to_string(rights.FullMoveNumber);
    if (rights.SideToMove == TSide::Light)
      entries.push_back(number + ". " + san);
    else if (i == 0)
      entries.push_back(number + "... " + san);
    else
      entries.push_back(san);
    ApplyGameMove(board, rights, move, rights.SideToMove);
  }
  return entries;
}

}  // namespace

TPgnGame::TPgnGame() { StandardStart(StartBoard, StartRights); }

std::string TPgnGame::Tag(std::string_view name) const {
  for (const TPgnTag& tag : Tags)
    if (tag.Name == name) return tag.Value;
  return std::string();
}

std::string WritePgn(const TPgnGame& game) {
  std::string text;
  const std::string result = IsResult(game.Result) ? game.Result : "*";
  for (const char* name : ROSTER) {
    std::string value = std::string_view(name) == "Result" ? result : game.Tag(name);
    text += TagLine(name, value.empty() ? "?" : value);
  }
  if (game.SetUp) {
    text += TagLine("SetUp", "1");
    text += TagLine("FEN", FenClipboardText(game.StartBoard, game.StartRights));
  }
  for (const TPgnTag& tag : game.Tags) {
    const bool ownTag = std::find(std::begin(ROSTER), std::end(ROSTER), tag.Name) != std::end(ROSTER) ||
                        tag.Name == "SetUp" || tag.Name == "FEN";
    if (!ownTag && !tag.Name.empty()) text += TagLine(tag.Name, tag.Value);
  }
  text += '\n';
  std::vector<std::string> entries = NumberedMoves(game);
  entries.push_back(result);
  std::size_t lineLength = 0;
  for (const std::string& entry : entries) {
    if (lineLength > 0 && lineLength + 1 + entry.size() > LINE_WIDTH) {
      // A move's number and its SAN may stand on two lines; the line breaks between them
      // only when the entry alone is too long for one.
      text += '\n';
      lineLength = 0;
    } else if (lineLength > 0) {
      text += ' ';
      ++lineLength;
    }
    text += entry;
    lineLength += entry.size();
  }
  return text + '\n';
}

std::string PgnMoveText(const TPgnGame& game) {
  std::string text;
  for (const std::string& entry : NumberedMoves(game)) text += (text.empty() ? "" : " ") + entry;
  return text;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
// Characters that end a token of movetext besides blanks and line ends.
bool EndsToken(char c) { return IsBlank(c) || c == '\n' || std::string_view("{}()[];$").find(c) != std::string_view::npos; }
bool IsTagNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("_+#=:-").find(c) != std::string_view::npos;
}

// Signs some programs write as text rather than as NAGs: "+-" for a winning light, "="
// for equality, and the like.
bool IsEvaluationSign(std::string_view token) {
  constexpr std::string_view SIGNS[] = {"=", "+-", "-+", "+/-", "-/+", "+/=", "=/+", "+=", "=+", "~", "N"};
  return std::find(std::begin(SIGNS), std::end(SIGNS), token) != std::end(SIGNS) ||
         token.find_first_not_of("!?") == std::string_view::npos;
}

// Reads the first game of a PGN text in one pass, with no recursion: a variation's
// depth is a count, a comment is skipped to its end.
class TPgnReader {
public:
  explicit TPgnReader(std::string_view text) : FText(text) {}

  std::string Read(TPgnGame& game) {
    while (FAt < FText.size() && !FDone) {
      if (std::string error = Step(); !error.empty()) return error;
    }
    if (!FAny) return "The text holds no PGN game";
    if (FDepth > 0) return "The variation opened at line " + std::to_string(FVariationLine) + " is not closed";
    if (std::string error = BeginMoves(); !error.empty()) return error;
    game = FGame;
    return std::string();
  }

private:
  std::string_view FText;
  std::size_t FAt = 0;
  int FLine = 1;
  bool FAny = false;       // a tag or movetext has been read
  bool FInMoves = false;   // the movetext has begun
  bool FDone = false;      // the result token has been read
  int FDepth = 0;          // how deep in variations
  int FVariationLine = 0;  // where the outermost open variation began
  TPgnGame FGame;
  TBitBoards FBoard{};
  TGameRights FRights;

  std::string Unexpected(std::string_view text) const {
    return "Unexpected text at line " + std::to_string(FLine) + ": " + QuotedExcerpt(text);
  }

  // The text from `at` to the end of its line.
  std::string_view RestOfLine(std::size_t at) const {
    const std::size_t end = FText.find('\n', at);
    return FText.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
  }

  void SkipLine() {
    const std::size_t end = FText.find('\n', FAt);
    FAt = end == std::string_view::npos ? FText.size() : end;
  }

  // One step: a line end, blanks, a comment, a tag, a variation's bracket, a NAG or a token.
  std::string Step() {
    const char c = FText[FAt];
    if (c == '\n') {
      ++FLine;
      ++FAt;
    } else if (IsBlank(c)) {
      ++FAt;
    } else if (c == '%' && (FAt == 0 || FText[FAt - 1] == '\n')) {
      // An escape line: text for other programs, not for us.
      SkipLine();
    } else if (c == ';') {
      SkipLine();
    } else if (c == '{') {
      const std::size_t end = FText.find('}', FAt);
      if (end == std::string_view::npos) return "The comment opened at line " + std::to_string(FLine) + " is not closed";
      FLine += static_cast<int>(std::count(FText.begin() + FAt, FText.begin() + end, '\n'));
      FAt = end + 1;
    } else if (FDepth > 0) {
      // Inside a variation only its brackets count; comments are skipped above, so a
      // bracket in a comment is no bracket.
      if (c == '(') ++FDepth;
      if (c == ')') --FDepth;
      ++FAt;
    } else if (c == '[') {
      // Tags after the movetext are the next game's.
      if (FInMoves) FDone = true;
      else return ReadTag();
    } else if (c == '(') {
      if (FGame.Moves.empty()) return Unexpected(RestOfLine(FAt));
      FDepth = 1;
      FVariationLine = FLine;
      ++FAt;
    } else if (c == '$') {
      const std::size_t end = FText.find_first_not_of("0123456789", FAt + 1);
      if (end == FAt + 1) return Unexpected(RestOfLine(FAt));
      FAt = end == std::string_view::npos ? FText.size() : end;
    } else {
      std::size_t end = FAt;
      while (end < FText.size() && !EndsToken(FText[end])) ++end;
      if (end == FAt) return Unexpected(RestOfLine(FAt));
      const std::string_view token = FText.substr(FAt, end - FAt);
      FAt = end;
      return ReadToken(token);
    }
    return std::string();
  }

  // A tag pair, [Name "value"], from the "[" at FAt.
  std::string ReadTag() {
    const std::size_t start = FAt;
    auto malformed = [&] {
      return "Line " + std::to_string(FLine) + " holds a tag that is not of the form [Name \"value\"]: " +
             QuotedExcerpt(RestOfLine(start));
    };
    std::size_t at = FAt + 1;
    auto skipBlanks = [&] {
      while (at < FText.size() && IsBlank(FText[at])) ++at;
    };
    skipBlanks();
    const std::size_t nameStart = at;
    while (at < FText.size() && IsTagNameCharacter(FText[at])) ++at;
    TPgnTag tag;
    tag.Name = FText.substr(nameStart, at - nameStart);
    skipBlanks();
    if (tag.Name.empty() || at >= FText.size() || FText[at] != '"') return malformed();
    for (++at;; ++at) {
      if (at >= FText.size() || FText[at] == '\n') return malformed();
      if (FText[at] == '"') break;
      // Only the quote and the backslash are escaped; any other backslash is itself.
      if (FText[at] == '\\' && at + 1 < FText.size() && (FText[at + 1] == '"' || FText[at + 1] == '\\')) ++at;
      tag.Value += FText[at];
    }
    ++at;
    skipBlanks();
    if (at >= FText.size() || FText[at] != ']') return malformed();
    FAt = at + 1;
    FAny = true;
    FGame.Tags.push_back(std::move(tag));
    return std::string();
  }

  // The start position, from the FEN tag when there is one, once the movetext begins.
  std::string BeginMoves() {
    if (FInMoves) return std::string();
    FInMoves = true;
    FAny = true;
    const auto fen = std::find_if(FGame.Tags.begin(), FGame.Tags.end(), [](const TPgnTag& t) { return t.Name == "FEN"; });
    if (fen != FGame.Tags.end()) {
      if (std::string error = ReadFen(fen->Value, FGame.StartBoard, FGame.StartRights); !error.empty())
        return "The FEN tag holds no position: " + error;
      if (std::string impossible = ImpossiblePositionText(FGame.StartBoard, FGame.StartRights.SideToMove);
          !impossible.empty())
        return "The FEN tag holds a position that no game can reach: " + impossible;
      FGame.SetUp = true;
    }
    FBoard = FGame.StartBoard;
    FRights = FGame.StartRights;
    return std::string();
  }

  std::string ReadToken(std::string_view token) {
    if (std::string error = BeginMoves(); !error.empty()) return error;
    if (IsResult(token) || token == "1/2") {
      FGame.Result = token == "1/2" ? "1/2-1/2" : std::string(token);
      FDone = true;
      return std::string();
    }
    if (IsEvaluationSign(token) || token == "e.p." || token == "ep") return std::string();
    // A move number with its dots ("12.", "12...", "12" before " ."), or glued to the
    // move after it ("1.e4"); "0-0" starts with a digit too.
    const std::size_t digits = token.find_first_not_of("0123456789");
    if (digits == std::string_view::npos) return std::string();
    if (token[digits] == '.') {
      const std::size_t move = token.find_first_not_of('.', digits);
      if (move == std::string_view::npos) return std::string();
      token.remove_prefix(move);
    }
    return PlayMove(token);
  }

  std::string PlayMove(std::string_view token) {
    const TSanReading reading = ReadSan(FBoard, FRights, token);
    const std::string which = "Move " + std::to_string(FRights.FullMoveNumber) + " for " +
                              SideName(FRights.SideToMove) + ", " + reading.Text + ", ";
    switch (reading.Fault) {
      case TSanFault::Unreadable: return Unexpected(token);
      case TSanFault::NotLegal: return which + "is not legal in this game";
      case TSanFault::Ambiguous: return which + "is ambiguous in this game: it can be " + ChoicesText(reading.Choices);
      case TSanFault::None: break;
    }
    ApplyGameMove(FBoard, FRights, reading.Move, FRights.SideToMove);
    FGame.Moves.push_back(reading.Move);
    return std::string();
  }
};

}  // namespace

std::string ReadPgn(std::string_view text, TPgnGame& game) {
  if (text.size() > MAX_PGN_TEXT)
    return "The text is too long to be read as PGN: " + std::to_string(text.size()) + " bytes, at most " +
           std::to_string(MAX_PGN_TEXT);
  return TPgnReader(WithoutByteOrderMark(text)).Read(game);
}
