#include "app/game/Notation.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "app/game/utility.h"
#include "base/Strings.h"

namespace {

// Files count from the h-file (0) to the a-file (7), as the square numbers run.
int FileOf(int square) { return square % 8; }
int RankOf(int square) { return square / 8; }
bool InBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

std::uint64_t PiecesOf(const TBitBoards& board, TSide side) {
  std::uint64_t pieces = 0;
  for (int code = SideIndex(side); code < EMPTY_SQUARE; code += 2) pieces |= board[code];
  return pieces;
}

// A piece code without its side: the dark piece of the kind.
int KindOf(int code) { return code & ~1; }

bool IsHomeKingSquare(int square, TSide side) { return square == (side == TSide::Light ? 3 : 59); }

// The squares the piece `code` on `from` reaches by its step or slide onto a square
// without a piece of its own, whether or not that leaves its king in check; a pawn's
// diagonal reaches an enemy piece or the en passant square, and a king on its start
// square reaches both castling squares. The rules (IsLegalMove) judge the rest.
std::uint64_t ReachOf(const TBitBoards& board, const TGameRights& rights, int from, int code) {
  const TSide side = SideOfPiece(code);
  const std::uint64_t own = PiecesOf(board, side);
  const std::uint64_t enemy = PiecesOf(board, OtherSide(side));
  const std::uint64_t occupied = own | enemy;
  const int file = FileOf(from), rank = RankOf(from);
  std::uint64_t reach = 0;
  auto add = [&](int f, int r) {
    if (InBoard(f, r)) reach |= SquareBit[8 * r + f];
  };
  switch (KindOf(code)) {
    case DARK_PAWN: {
      const int forward = side == TSide::Light ? 1 : -1;
      const int startRank = side == TSide::Light ? 1 : 6;
      const int next = rank + forward;
      if (!InBoard(file, next)) break;
      if (!(occupied & SquareBit[8 * next + file])) {
        add(file, next);
        const int two = next + forward;
        if (rank == startRank && !(occupied & SquareBit[8 * two + file])) add(file, two);
      }
      for (int f : {file - 1, file + 1}) {
        if (!InBoard(f, next)) continue;
        const int target = 8 * next + f;
        if ((enemy & SquareBit[target]) || target == rights.EnPassant) reach |= SquareBit[target];
      }
      break;
    }
    case DARK_KNIGHT: {
      constexpr int STEPS[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
      for (const auto& step : STEPS) add(file + step[0], rank + step[1]);
      break;
    }
    case DARK_KING: {
      for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr)
          if (df != 0 || dr != 0) add(file + df, rank + dr);
      if (IsHomeKingSquare(from, side)) reach |= SquareBit[from - 2] | SquareBit[from + 2];
      break;
    }
    default: {
      const int kind = KindOf(code);
      constexpr int LINES[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
      // Rooks take the first four lines, bishops the last four, queens all eight.
      const int first = kind == DARK_BISHOP ? 4 : 0;
      const int last = kind == DARK_ROOK ? 4 : 8;
      for (int l = first; l < last; ++l)
        for (int f = file + LINES[l][0], r = rank + LINES[l][1]; InBoard(f, r); f += LINES[l][0], r += LINES[l][1]) {
          reach |= SquareBit[8 * r + f];
          if (occupied & SquareBit[8 * r + f]) break;
        }
      break;
    }
  }
  return reach & ~own;
}

TBoardMove MoveOf(int from, int to, char promotion = 0) {
  return {TSquare::OfIndex(from), TSquare::OfIndex(to), promotion};
}

// Whether the side to move's piece on `from` may go to `to`.
bool CanMove(const TBitBoards& board, const TGameRights& rights, int from, int to) {
  const int code = PieceOfSide(board, rights.SideToMove, from);
  return code != EMPTY_SQUARE && (ReachOf(board, rights, from, code) & SquareBit[to]) &&
         IsLegalMove(board, rights, MoveOf(from, to), rights.SideToMove);
}

bool IsLastRank(int square, TSide side) { return RankOf(square) == (side == TSide::Light ? 7 : 0); }

// The promotion letters in the order LegalMoves lists them.
constexpr char PROMOTIONS[] = {'q', 'r', 'b', 'n'};

// The lower-case letter of a promotion, a queen for 0 or a letter that names none.
char PromotionLetter(char promotion) {
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(promotion)));
  for (char known : PROMOTIONS)
    if (letter == known) return letter;
  return 'q';
}

char SanLetterOfKind(int kind) {
  switch (kind) {
    case DARK_ROOK: return 'R';
    case DARK_BISHOP: return 'B';
    case DARK_KNIGHT: return 'N';
    case DARK_KING: return 'K';
    case DARK_QUEEN: return 'Q';
    default: return 'P';
  }
}

int KindOfSanLetter(char letter) {
  switch (letter) {
    case 'R': return DARK_ROOK;
    case 'B': return DARK_BISHOP;
    case 'N': return DARK_KNIGHT;
    case 'K': return DARK_KING;
    case 'Q': return DARK_QUEEN;
    case 'P': return DARK_PAWN;
    default: return EMPTY_SQUARE;
  }
}

bool IsCastle(int code, int from, int to) {
  return KindOf(code) == DARK_KING && IsHomeKingSquare(from, SideOfPiece(code)) && std::abs(to - from) == 2;
}

// "+" when the move gives check, "#" when it mates, else empty.
std::string CheckSuffix(const TBitBoards& board, const TGameRights& rights, const TBoardMove& move) {
  TBitBoards after = board;
  TGameRights rightsAfter = rights;
  if (ApplyGameMove(after, rightsAfter, move, rights.SideToMove) != TMoveResult::Applied) return std::string();
  const TSide other = OtherSide(rights.SideToMove);
  if (!InCheck(after, other)) return std::string();
  return IsMate(after, rightsAfter, other) ? "#" : "+";
}

// The from-square's part of a piece's SAN: what tells it apart from the other pieces of
// its kind that may go to the same square.
std::string Disambiguation(const TBitBoards& board, const TGameRights& rights, int code, int from, int to) {
  bool rivals = false, sameFile = false, sameRank = false;
  for (std::uint64_t others = board[code] & SquareClearMask[from]; others; others &= others - 1) {
    const int other = std::countr_zero(others);
    if (!CanMove(board, rights, other, to)) continue;
    rivals = true;
    sameFile = sameFile || FileOf(other) == FileOf(from);
    sameRank = sameRank || RankOf(other) == RankOf(from);
  }
  const TSquare square = TSquare::OfIndex(from);
  if (!rivals) return std::string();
  if (!sameFile) return ColumnToFileLetter(square.Col);
  if (!sameRank) return std::to_string(square.Row);
  return square.Name();
}

std::string_view WithoutBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::string_view();
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The move text without what follows the move proper: check and mate signs, "!"/"?"
// marks and " e.p.", in any order.
std::string_view WithoutSuffixes(std::string_view text) {
  constexpr std::string_view EN_PASSANT = "e.p.";
  for (;;) {
    text = WithoutBlanks(text);
    if (!text.empty() && (text.back() == '+' || text.back() == '#' || text.back() == '!' || text.back() == '?'))
      text.remove_suffix(1);
    else if (text.size() > EN_PASSANT.size() && text.ends_with(EN_PASSANT))
      text.remove_suffix(EN_PASSANT.size());
    else
      return text;
  }
}

// The longest move text read: a piece, its from-square, a capture, the target and a
// promotion ("Qh4xe1", "Pe7xd8=Q"). Anything longer is no move, however it ends.
constexpr std::size_t LONGEST_MOVE = 8;

bool IsFileLetter(char c) { return c >= 'a' && c <= 'h'; }
bool IsRankDigit(char c) { return c >= '1' && c <= '8'; }

// What a SAN text names: the kind of piece, what it tells of the from-square (-1 where
// nothing), the target and a promotion letter (0 for none).
struct TSanParts {
  int Kind = DARK_PAWN;
  int FromFile = -1;
  int FromRank = -1;
  int To = 0;
  char Promotion = 0;
};

bool ParseSanParts(std::string_view text, TSanParts& parts) {
  if (text.empty()) return false;
  if (int kind = KindOfSanLetter(text.front()); kind != EMPTY_SQUARE) {
    parts.Kind = kind;
    text.remove_prefix(1);
  }
  // A promotion: its letter after the target's rank, with or without "=".
  if (text.size() >= 3 && std::string_view("QRBNqrbn").find(text.back()) != std::string_view::npos &&
      (IsRankDigit(text[text.size() - 2]) || text[text.size() - 2] == '=')) {
    parts.Promotion = static_cast<char>(std::tolower(static_cast<unsigned char>(text.back())));
    text.remove_suffix(1);
    if (text.back() == '=') text.remove_suffix(1);
  }
  if (text.size() < 2 || !IsFileLetter(text[text.size() - 2]) || !IsRankDigit(text.back())) return false;
  const TSquare to{text.back() - '0', FileLetterToColumn(text[text.size() - 2])};
  parts.To = to.Index();
  text.remove_suffix(2);
  if (!text.empty() && (text.back() == 'x' || text.back() == ':' || text.back() == '-')) text.remove_suffix(1);
  if (!text.empty() && IsFileLetter(text.front())) {
    parts.FromFile = FileLetterToColumn(text.front()) - 1;  // column 1, the h-file, is file 0
    text.remove_prefix(1);
  }
  if (!text.empty() && IsRankDigit(text.front())) {
    parts.FromRank = text.front() - '1';
    text.remove_prefix(1);
  }
  return text.empty();
}

// The move from `from` to `to` as it is made: a promotion with its piece, `promotion`
// or a queen; false when `promotion` names a piece and the move promotes none.
bool CompleteMove(const TBitBoards& board, TSide side, int from, int to, char promotion, TBoardMove& move) {
  const bool promotes = PieceOfSide(board, side, from) == DARK_PAWN + SideIndex(side) && IsLastRank(to, side);
  if (promotion && !promotes) return false;
  move = MoveOf(from, to, promotes ? PromotionLetter(promotion) : 0);
  return true;
}

TSanReading ReadingOf(const TBitBoards& board, const TGameRights& rights, const std::vector<TBoardMove>& found) {
  TSanReading reading;
  if (found.empty()) {
    reading.Fault = TSanFault::NotLegal;
  } else if (found.size() > 1) {
    reading.Fault = TSanFault::Ambiguous;
    for (const TBoardMove& move : found) reading.Choices.push_back(SanOfMove(board, rights, move));
    std::sort(reading.Choices.begin(), reading.Choices.end());
  } else {
    reading.Move = found.front();
  }
  return reading;
}

}  // namespace

std::vector<TBoardMove> LegalMoves(const TBitBoards& board, const TGameRights& rights) {
  const TSide side = rights.SideToMove;
  std::vector<TBoardMove> moves;
  for (int from = 0; from < 64; ++from) {
    const int code = PieceOfSide(board, side, from);
    if (code == EMPTY_SQUARE) continue;
    for (std::uint64_t reach = ReachOf(board, rights, from, code); reach; reach &= reach - 1) {
      const int to = std::countr_zero(reach);
      if (!IsLegalMove(board, rights, MoveOf(from, to), side)) continue;
      if (KindOf(code) == DARK_PAWN && IsLastRank(to, side)) {
        for (char promotion : PROMOTIONS) moves.push_back(MoveOf(from, to, promotion));
      } else {
        moves.push_back(MoveOf(from, to));
      }
    }
  }
  return moves;
}

namespace {

// SanOfMove, with the rules asked whether the move is legal only when `ask`.
std::string SanOf(const TBitBoards& board, const TGameRights& rights, const TBoardMove& move, bool ask) {
  if (!move.From.OnBoard() || !move.To.OnBoard()) return std::string();
  const int from = move.From.Index(), to = move.To.Index();
  const TSide side = rights.SideToMove;
  const int code = PieceOfSide(board, side, from);
  if (code == EMPTY_SQUARE || (ask && !CanMove(board, rights, from, to))) return std::string();
  TBoardMove made;
  CompleteMove(board, side, from, to, move.Promotion, made);
  std::string san;
  if (IsCastle(code, from, to)) {
    // The king goes towards the h-file (lower square numbers) when it castles king side.
    san = to < from ? "O-O" : "O-O-O";
  } else {
    const bool pawn = KindOf(code) == DARK_PAWN;
    const bool capture = (PiecesOf(board, OtherSide(side)) & SquareBit[to]) || (pawn && FileOf(from) != FileOf(to));
    if (pawn) {
      if (capture) san += ColumnToFileLetter(move.From.Col);
    } else {
      san += SanLetterOfKind(KindOf(code));
      san += Disambiguation(board, rights, code, from, to);
    }
    if (capture) san += 'x';
    san += move.To.Name();
    if (made.Promotion) {
      san += '=';
      san += static_cast<char>(std::toupper(static_cast<unsigned char>(made.Promotion)));
    }
  }
  return san + CheckSuffix(board, rights, made);
}

}  // namespace

std::string SanOfMove(const TBitBoards& board, const TGameRights& rights, const TBoardMove& move) {
  return SanOf(board, rights, move, true);
}

std::string SanOfLegalMove(const TBitBoards& board, const TGameRights& rights, const TBoardMove& move) {
  return SanOf(board, rights, move, false);
}

// Long algebraic as older programs write it puts a hyphen between the two squares
// ("e2-e4", "Ng1-f3"); without it the move reads as the squares' form. Other hyphens
// stay, and make the text unreadable.
std::string_view WithoutSquaresHyphen(std::string_view text, std::string& storage) {
  const std::size_t hyphen = text.find('-');
  if (hyphen == std::string_view::npos || hyphen < 2 || hyphen + 2 >= text.size() ||
      !IsFileLetter(text[hyphen - 2]) || !IsRankDigit(text[hyphen - 1]) || !IsFileLetter(text[hyphen + 1]) ||
      !IsRankDigit(text[hyphen + 2]))
    return text;
  storage.assign(text.substr(0, hyphen));
  storage.append(text.substr(hyphen + 1));
  return storage;
}

TSanReading ReadSan(const TBitBoards& board, const TGameRights& rights, std::string_view san) {
  const TSide side = rights.SideToMove;
  std::string joined;
  const std::string_view text = WithoutSquaresHyphen(WithoutSuffixes(san), joined);
  TSanReading unreadable;
  unreadable.Fault = TSanFault::Unreadable;
  if (text.empty() || text.size() > LONGEST_MOVE) return unreadable;
  auto verdict = [&](const std::vector<TBoardMove>& found) {
    TSanReading reading = ReadingOf(board, rights, found);
    reading.Text = text;
    return reading;
  };

  std::vector<TBoardMove> found;
  if (text == "O-O" || text == "0-0" || text == "O-O-O" || text == "0-0-0") {
    const int king = side == TSide::Light ? 3 : 59;
    const int to = text.size() == 3 ? king - 2 : king + 2;
    if (PieceOfSide(board, side, king) == DARK_KING + SideIndex(side) && CanMove(board, rights, king, to))
      found.push_back(MoveOf(king, to));
    return verdict(found);
  }

  // The engines' form names both squares and leaves the piece to the position.
  TBoardMove coordinates;
  if (ParseMoveText(text, coordinates)) {
    const int from = coordinates.From.Index(), to = coordinates.To.Index();
    TBoardMove move;
    if (CanMove(board, rights, from, to) && CompleteMove(board, side, from, to, coordinates.Promotion, move))
      found.push_back(move);
    return verdict(found);
  }

  TSanParts parts;
  if (!ParseSanParts(text, parts)) return unreadable;
  const int code = parts.Kind + SideIndex(side);
  for (std::uint64_t pieces = board[code]; pieces; pieces &= pieces - 1) {
    const int from = std::countr_zero(pieces);
    if (parts.FromFile >= 0 && FileOf(from) != parts.FromFile) continue;
    if (parts.FromRank >= 0 && RankOf(from) != parts.FromRank) continue;
    // A pawn names its file when it takes: "d5" is never exd5.
    if (parts.Kind == DARK_PAWN && parts.FromFile < 0 && FileOf(from) != FileOf(parts.To)) continue;
    TBoardMove move;
    if (CanMove(board, rights, from, parts.To) && CompleteMove(board, side, from, parts.To, parts.Promotion, move))
      found.push_back(move);
  }
  return verdict(found);
}

std::string MoveOfSan(const TBitBoards& board, const TGameRights& rights, std::string_view san, TBoardMove& move) {
  const TSanReading reading = ReadSan(board, rights, san);
  switch (reading.Fault) {
    case TSanFault::None: move = reading.Move; return std::string();
    case TSanFault::Unreadable: return "not a move: " + QuotedExcerpt(WithoutBlanks(san));
    case TSanFault::NotLegal: return "not a legal move here: " + reading.Text;
    case TSanFault::Ambiguous: return "ambiguous: " + reading.Text + " can be " + ChoicesText(reading.Choices);
  }
  return std::string();
}

std::string ChoicesText(const std::vector<std::string>& choices) {
  std::string text;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) text += i + 1 == choices.size() ? " or " : ", ";
    text += choices[i];
  }
  return text;
}
