/*
 * Checks move generation and algebraic notation. Legal-move counts are compared with perft
 * figures, and LegalMoves must agree with IsLegalMove on every from–to pair. SanOfMove's text is
 * checked for chosen positions, and MoveOfSan's reading of many notations and its error messages
 * are checked too. A SAN round trip covers every legal move of seeded random walks. Positions come
 * from FEN through Position and the walks from PlayRandomMoves. Because the seed is fixed, the
 * walk's positions and the counts the last test asserts are the same on every run.
 */
#include "app/game/Notation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/app/game/RandomGames.h"
#include "tests/app/game/TestMove.h"

namespace {

struct TPosition {
  // Zero-initialised; it is filled only through PositionOfFen, which throws on a refused FEN, so a
  // half-read board is never used.
  TBitBoards Board{};
  TGameRights Rights;
};

// A mistyped FEN in a test case throws std::invalid_argument through PositionOfFen, so the case
// fails instead of testing an empty board.
TPosition Position(std::string_view fen) {
  TPosition position;
  PositionOfFen(fen, position.Board, position.Rights);
  return position;
}

// Counts the leaf positions of the legal-move tree, depth plies deep; callers pass a depth of at
// least 1. Each move is applied to copies, so siblings all start from the same position, and the
// mover is the side to move before the move. Example: from the start, depth 2 gives 20 moves each
// answered by 20, which is 400 leaves.
long Perft(const TBitBoards& board, const TGameRights& rights, int depth) {
  const std::vector<TBoardMove> moves = LegalMoves(board, rights);
  // At the last ply the moves are counted, not played, which saves applying a whole level of
  // moves.
  if (depth == 1) return static_cast<long>(moves.size());
  long leaves = 0;
  for (const TBoardMove& move : moves) {
    TBitBoards after = board;
    TGameRights rightsAfter = rights;
    ApplyGameMove(after, rightsAfter, move, rights.SideToMove);
    leaves += Perft(after, rightsAfter, depth - 1);
  }
  return leaves;
}

// Positions of random games from the start and from a position with castles, pins and
// promotions near, with a fixed seed.
std::vector<TPosition> RandomWalkPositions() {
  std::vector<TPosition> positions;
  // A fixed seed keeps the walk, and so the positions and counts below, the same on every run.
  std::mt19937 random(20240611);
  for (const char* fen : {START_POSITION_FEN, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"})
    for (int game = 0; game < 12; ++game) {
      TPosition position = Position(fen);
      for (int ply = 0; ply < 160; ++ply) {
        // The position is kept before its move is tried, so a mated or stalemated position is kept
        // as well; the walk breaks only after pushing it.
        positions.push_back(position);
        if (PlayRandomMoves(position.Board, position.Rights, random, 1).empty()) break;
      }
    }
  return positions;
}

}  // namespace

TEST(LegalMoves, CountsMatchKnownPerftFigures) {
  struct TCase {
    const char* Fen;
    std::vector<long> Leaves;  // at depth 1, 2, ...
  };
  const TCase cases[] = {
      {START_POSITION_FEN, {20, 400, 8902}},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {48, 2039, 97862}},
      // En passant along a rank that holds both kings, and checks by pawns.
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238}},
      // Promotions with and without capture, castling out of reach, a dark pawn on b2.
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467}},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379}},
  };
  for (const TCase& c : cases) {
    const TPosition position = Position(c.Fen);
    // Leaves holds one figure per depth starting at 1, so Leaves[depth - 1] is the count for that
    // depth.
    for (std::size_t depth = 1; depth <= c.Leaves.size(); ++depth)
      EXPECT_EQ(Perft(position.Board, position.Rights, static_cast<int>(depth)), c.Leaves[depth - 1])
          << c.Fen << " at depth " << depth;
  }
}

TEST(LegalMoves, AreExactlyTheMovesTheRulesAllowFromEverySquareToEverySquare) {
  for (const TPosition& position : RandomWalkPositions()) {
    // Only from and to are kept, so the four promotions of one pawn step collapse into the single
    // pair the inner loop asks about.
    std::set<std::pair<int, int>> listed;
    for (const TBoardMove& move : LegalMoves(position.Board, position.Rights))
      listed.insert({move.From.Index(), move.To.Index()});
    for (int from = 0; from < 64; ++from) {
      // Squares without a piece of the side to move are skipped; every other square is tried
      // against all 64 targets, its own square included.
      if (PieceOfSide(position.Board, position.Rights.SideToMove, from) == EMPTY_SQUARE) continue;
      for (int to = 0; to < 64; ++to) {
        const TBoardMove move{TSquare::OfIndex(from), TSquare::OfIndex(to)};
        // A pair must be legal exactly when LegalMoves listed it; the move carries no promotion
        // piece, which the test expects IsLegalMove to accept for a promoting step.
        ASSERT_EQ(IsLegalMove(position.Board, position.Rights, move, position.Rights.SideToMove),
                  listed.count({from, to}) == 1)
            << MoveToText(move) << " in " << FenClipboardText(position.Board, position.Rights);
      }
    }
  }
}

TEST(SanOfMove, WritesWhatTellsTheMoveApartAndWhatItDoes) {
  struct TCase {
    const char* Fen;
    const char* Move;
    const char* San;
  };
  // Each case gives a position, the move as from-to text with an optional promotion letter, and
  // the SAN expected; an empty SAN means the move must be refused.
  const TCase cases[] = {
      {START_POSITION_FEN, "e2e4", "e4"},
      {START_POSITION_FEN, "g1f3", "Nf3"},
      {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", "e4d5", "exd5"},
      // Disambiguation by file, by rank, by both; a pinned rival needs none.
      {"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "b1d2", "Nbd2"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a5a3", "R5a3"},
      {"8/8/1k6/8/4Q2Q/8/8/K6Q w - - 0 1", "h4e1", "Qh4e1"},
      {"8/8/1k6/8/4Q2Q/8/8/K6Q w - - 0 1", "h1e1", "Q1e1"},
      {"8/8/1k6/8/4Q2Q/8/8/K6Q w - - 0 1", "e4e1", "Qee1"},
      {"4k3/8/8/8/1b6/2N5/8/4K1N1 w - - 0 1", "g1e2", "Ne2"},
      // Promotions, with capture and check; a promotion of 0 is a queen.
      {"3r4/4Pk2/8/8/8/8/8/4K3 w - - 0 1", "e7d8n", "exd8=N+"},
      {"3r4/4Pk2/8/8/8/8/8/4K3 w - - 0 1", "e7d8q", "exd8=Q"},
      {"3r4/4Pk2/8/8/8/8/8/4K3 w - - 0 1", "e7e8", "e8=Q+"},
      {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a2a1r", "a1=R+"},
      // Castles, with check and with mate.
      {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", "O-O-O"},
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O+"},
      {"4rkr1/4p1p1/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O#"},
      // En passant is the plain capture.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", "exd6"},
      {"r1bqkbnr/pppp1ppp/2n5/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "h5f7", "Qxf7#"},
      // Not legal: nothing.
      {START_POSITION_FEN, "e2e5", ""},
      {START_POSITION_FEN, "e7e5", ""},
      {"5k2/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1", ""},
  };
  for (const TCase& c : cases) {
    const TPosition position = Position(c.Fen);
    EXPECT_EQ(SanOfMove(position.Board, position.Rights, Move(c.Move)), c.San) << c.Move << " in " << c.Fen;
  }
}

TEST(MoveOfSan, ReadsTheFormsOtherProgramsWrite) {
  struct TCase {
    const char* Fen;
    const char* Text;
    const char* Move;
  };
  // An empty Move column means the text must be refused; elsewhere marks, check signs, hyphens,
  // e.p., a named pawn and zeros for castling are read past, and a promotion with no piece named
  // gives a queen.
  const TCase cases[] = {
      {START_POSITION_FEN, "e4", "e2e4"},
      {START_POSITION_FEN, " e4!? ", "e2e4"},
      {START_POSITION_FEN, "Nf3?!", "g1f3"},
      {START_POSITION_FEN, "Ngf3", "g1f3"},
      {START_POSITION_FEN, "Ng1f3", "g1f3"},
      {START_POSITION_FEN, "Ng1-f3", "g1f3"},
      {START_POSITION_FEN, "Pe4", "e2e4"},
      {START_POSITION_FEN, "e2-e4", "e2e4"},
      {START_POSITION_FEN, "g1-f3", "g1f3"},
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1-g1", "e1g1"},
      {START_POSITION_FEN, "e2e4", "e2e4"},
      {START_POSITION_FEN, "b1c3", "b1c3"},
      {"8/8/1k6/8/4Q2Q/8/8/K6Q w - - 0 1", "Qh4e1", "h4e1"},
      {"8/8/1k6/8/4Q2Q/8/8/K6Q w - - 0 1", "Q4xe1", ""},
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "O-O+", "e1g1"},
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "0-0", "e1g1"},
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "e1g1"},
      {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "0-0-0", "e8c8"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "exd6 e.p.", "e5d6"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "exd6e.p.", "e5d6"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "ed6", "e5d6"},
      {"3r4/4Pk2/8/8/8/8/8/4K3 w - - 0 1", "e8Q+", "e7e8q"},
      {"3r4/4Pk2/8/8/8/8/8/4K3 w - - 0 1", "e8", "e7e8q"},
      {"3r4/4Pk2/8/8/8/8/8/4K3 w - - 0 1", "exd8=N", "e7d8n"},
      {"3r4/4Pk2/8/8/8/8/8/4K3 w - - 0 1", "exd8b", "e7d8b"},
      {"3r4/4Pk2/8/8/8/8/8/4K3 w - - 0 1", "e7d8R", "e7d8r"},
  };
  for (const TCase& c : cases) {
    const TPosition position = Position(c.Fen);
    TBoardMove move;
    const std::string error = MoveOfSan(position.Board, position.Rights, c.Text, move);
    if (*c.Move == '\0') {
      EXPECT_NE(error, "") << c.Text;
      continue;
    }
    EXPECT_EQ(error, "") << c.Text << " in " << c.Fen;
    EXPECT_EQ(MoveToText(move), c.Move) << c.Text << " in " << c.Fen;
  }
}

TEST(MoveOfSan, RefusesWithWhatIsWrongAndLeavesTheMove) {
  struct TCase {
    const char* Fen;
    const char* Text;
    const char* Error;
  };
  // Words over 40 characters are quoted clipped to 40 with their full length; check signs are
  // dropped from the text named, and an ambiguous text lists its candidates in SAN, joined by
  // commas and a final or.
  const TCase cases[] = {
      {START_POSITION_FEN, "", "not a move: \"\""},
      {START_POSITION_FEN, "e9", "not a move: \"e9\""},
      {START_POSITION_FEN, "Xe4", "not a move: \"Xe4\""},
      {START_POSITION_FEN, "nf3", "not a move: \"nf3\""},
      {START_POSITION_FEN, "Nf3xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
       "not a move: \"Nf3xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" (50 characters)"},
      {START_POSITION_FEN, "e5", "not a legal move here: e5"},
      {START_POSITION_FEN, "Nf6+", "not a legal move here: Nf6"},
      {START_POSITION_FEN, "O-O", "not a legal move here: O-O"},
      {START_POSITION_FEN, "e4=Q", "not a legal move here: e4=Q"},
      {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", "d5", "not a legal move here: d5"},
      {"1n2k3/8/5n2/8/8/8/8/4K3 b - - 0 1", "Nd7", "ambiguous: Nd7 can be Nbd7 or Nfd7"},
      {"8/8/1k6/8/4Q2Q/8/8/K6Q w - - 0 1", "Qe1+", "ambiguous: Qe1 can be Q1e1, Qee1 or Qh4e1"},
      {"8/8/1k6/8/4Q2Q/8/8/K6Q w - - 0 1", "Qhe1", "ambiguous: Qhe1 can be Q1e1 or Qh4e1"},
  };
  for (const TCase& c : cases) {
    const TPosition position = Position(c.Fen);
    // The output starts with a known value, so the second check shows whether a refusal wrote to
    // it.
    const TBoardMove before = Move("a1a2");
    TBoardMove move = before;
    EXPECT_EQ(MoveOfSan(position.Board, position.Rights, c.Text, move), c.Error) << c.Text;
    EXPECT_EQ(move, before) << c.Text;
  }
}

TEST(SanOfMove, EveryLegalMoveOfRandomGamesReadsBackAsItself) {
  // These counters show, after the loop, that the walk reached each kind of move the round trip is
  // meant to cover.
  int promotions = 0, castles = 0, enPassant = 0, checks = 0, mates = 0;
  for (const TPosition& position : RandomWalkPositions()) {
    // SAN texts already written in this position; a repeat would mean two different moves are
    // written alike.
    std::set<std::string> written;
    for (const TBoardMove& move : LegalMoves(position.Board, position.Rights)) {
      const std::string san = SanOfMove(position.Board, position.Rights, move);
      TBoardMove read;
      // Reading the written text back must succeed and give the very same move, promotion piece
      // included.
      ASSERT_EQ(MoveOfSan(position.Board, position.Rights, san, read), "")
          << san << " in " << FenClipboardText(position.Board, position.Rights);
      ASSERT_EQ(read, move) << san << " in " << FenClipboardText(position.Board, position.Rights);
      EXPECT_TRUE(written.insert(san).second) << san << " twice";
      promotions += san.find('=') != std::string::npos;
      castles += san.starts_with("O-O");
      // Counts captures written with one letter before the x that land on the en-passant square,
      // as exd6 does.
      enPassant += move.To.Index() == position.Rights.EnPassant && san.find('x') == 1;
      checks += san.ends_with('+');
      mates += san.ends_with('#');
    }
  }
  // The walk reaches every kind of move it is meant to check.
  EXPECT_GT(promotions, 20);
  EXPECT_GT(castles, 20);
  // The bar is low because such captures arise only right after a double step next to an enemy
  // pawn.
  EXPECT_GT(enPassant, 2);
  EXPECT_GT(checks, 100);
  EXPECT_GT(mates, 0);
}
