#include <gtest/gtest.h>

#include <ostream>

#include "app/game/EngineThinking.h"

// Readable failures: the fields, not the bytes.
void PrintTo(const TThinking& t, std::ostream* out) {
  *out << "depth " << t.Depth << (t.Centipawns ? " cp " + std::to_string(*t.Centipawns) : "")
       << (t.MateIn ? " mate " + std::to_string(*t.MateIn) : "") << " ms " << t.Milliseconds.value_or(-1) << " nodes "
       << t.Nodes.value_or(-1) << " bound " << static_cast<int>(t.Bound) << " pv";
  for (const std::string& move : t.Pv) *out << " " << move;
}

namespace {

using enum TScoreBound;

TThinking Cp(int depth, int centipawns, int milliseconds, long long nodes, std::vector<std::string> pv,
             TScoreBound bound = Exact) {
  return {depth, centipawns, std::nullopt, nodes, milliseconds, std::move(pv), bound};
}

TThinking Mate(int depth, int moves, int milliseconds, long long nodes, std::vector<std::string> pv,
               TScoreBound bound = Exact) {
  return {depth, std::nullopt, moves, nodes, milliseconds, std::move(pv), bound};
}

struct TThinkingCase {
  const char* Line;
  TThinking Expected;
};

// Lines the five engines wrote with "post" on, verbatim: ordinary searches, and the
// positions 7k/8/8/8/8/8/8/1QR3K1 w (mate in 2), its mirror 1qr3k1/8/8/8/8/8/8/7K b,
// 6k1/8/8/8/8/2r5/1q4PP/7K w (mated in 4, in 2 by the engines' own lines), its mirror,
// and 7k/6pp/8/8/8/8/8/1QR3K1 w (mate in 1). Lines while pondering are among them.
const TThinkingCase THINKING_CASES[] = {
    // fairymax: the protocol's 100000 + moves.
    {" 1     15        0          3 c7c5", Cp(1, 15, 0, 3, {"c7c5"})},
    {" 6     17       22     264927 g8f6 b1c3 d7d5 f1d3 b8c6 f2f4",
     Cp(6, 17, 220, 264927, {"g8f6", "b1c3", "d7d5", "f1d3", "b8c6", "f2f4"})},
    {" 6    -11       10     112169 c7c5 b1c3 b8c6 f2f4 d7d6",
     Cp(6, -11, 100, 112169, {"c7c5", "b1c3", "b8c6", "f2f4", "d7d6"})},
    {" 2 100002        1       2884 b1b7 h8g8 c1c8", Mate(2, 2, 10, 2884, {"b1b7", "h8g8", "c1c8"})},
    {"28 100002        3      32952 b8b2 h1g1 c8c1", Mate(28, 2, 30, 32952, {"b8b2", "h1g1", "c8c1"})},
    {" 3 -100001        1        343 g2g4 c3c1", Mate(3, -1, 10, 343, {"g2g4", "c3c1"})},
    {" 5 -100002        1       4140 h2h4 c3g3 h1h2 b2g2", Mate(5, -2, 10, 4140, {"h2h4", "c3g3", "h1h2", "b2g2"})},
    {"10 100001        2        434 b1b8", Mate(10, 1, 20, 434, {"b1b8"})},
    // gnuchess: 10000 - plies; the move it ponders on in brackets.
    {"1 -40 0 2 a5", Cp(1, -40, 0, 2, {"a5"})},
    {"5 +15 1 17318 d5 exd5 Nf6 Bb5+ c6 dxc6 Nxc6",
     Cp(5, 15, 10, 17318, {"d5", "exd5", "Nf6", "Bb5+", "c6", "dxc6", "Nxc6"})},
    {"11 -28 200 3630000 d5 exd5 Nf6 Bb5+ Bd7 Bc4 c6 dxc6 Nxc6 Nf3 Na5 Na3 Nxc4 Nxc4",
     Cp(11, -28, 2000, 3630000,
        {"d5", "exd5", "Nf6", "Bb5+", "Bd7", "Bc4", "c6", "dxc6", "Nxc6", "Nf3", "Na5", "Na3", "Nxc4", "Nxc4"})},
    {"4 -26 0 2132 (exd5) Qxd5 Nc3 Qe5+ Be2 Nf6 d4",
     Cp(4, -26, 0, 2132, {"exd5", "Qxd5", "Nc3", "Qe5+", "Be2", "Nf6", "d4"})},
    {"1 +1557 0 22 Qa1+ Kh7 Rc7+ Kg6", Cp(1, 1557, 0, 22, {"Qa1+", "Kh7", "Rc7+", "Kg6"})},
    {"2 +9997 0 267 Rc7 Kg8 Qb8#", Mate(2, 2, 0, 267, {"Rc7", "Kg8", "Qb8#"})},
    {"45 +9997 200 13370000 Rc2 Kg1 Qb1#", Mate(45, 2, 2000, 13370000, {"Rc2", "Kg1", "Qb1#"})},
    {"1 +9999 0 16 Qb8#", Mate(1, 1, 0, 16, {"Qb8#"})},
    {"1 -9998 0 12 Kg1 Rc1#", Mate(1, -1, 0, 12, {"Kg1", "Rc1#"})},
    {"3 -9996 0 1961 h4 Rg3 Kh2 Qxg2#", Mate(3, -2, 0, 1961, {"h4", "Rg3", "Kh2", "Qxg2#"})},
    {"2 -9998 0 17 (Rg6) Kh7 Qxg7#", Mate(2, -1, 0, 17, {"Rg6", "Kh7", "Qxg7#"})},
    // phalanx: 30000 - plies, moves with their piece and both squares, "!" on a fail high.
    {"  3     62     0      439  Ng1-f3  Ng8-f6  d2-d4  ", Cp(3, 62, 0, 439, {"Ng1-f3", "Ng8-f6", "d2-d4"})},
    {" 10     29     6    71709  Ng1-f3  Nb8-c6  d2-d4  d7-d5  Nb1-c3  Ng8-f6  e2-e3  e7-e6  Bf1-e2  Bc8-d7  ",
     Cp(10, 29, 60, 71709,
        {"Ng1-f3", "Nb8-c6", "d2-d4", "d7-d5", "Nb1-c3", "Ng8-f6", "e2-e3", "e7-e6", "Bf1-e2", "Bc8-d7"})},
    {" 14     34    88  1063827  e2-e4  !       ", Cp(14, 34, 880, 1063827, {"e2-e4"}, Lower)},
    {"  3  -1399     0      450  h7-h6  Rc6-c8  Kh8-h7  Kg1-f2  ",
     Cp(3, -1399, 0, 450, {"h7-h6", "Rc6-c8", "Kh8-h7", "Kg1-f2"})},
    {"  3  29997     0     1869  Qb1-b7  Kh8-g8  Rc1-c8  ", Mate(3, 2, 0, 1869, {"Qb1-b7", "Kh8-g8", "Rc1-c8"})},
    {"  3  29999     0     2853  Rc1-c8             ", Mate(3, 1, 0, 2853, {"Rc1-c8"})},
    {"  4 -29996     0     2474  h2-h3  Rc3-g3  Kh1-g1  Qb2xg2  ",
     Mate(4, -2, 0, 2474, {"h2-h3", "Rc3-g3", "Kh1-g1", "Qb2xg2"})},
    {"  3 -29998     0      136  Kh8-g8             ", Mate(3, -1, 0, 136, {"Kh8-g8"})},
    // sjeng: 1000000 - plies - 1; "!", "!!" and "??" for fails, its table's moves in <>.
    {" 2     -15     0       55  e5 Nc3 ", Cp(2, -15, 0, 55, {"e5", "Nc3"})},
    {"10     -18   200  2342913  e6 Nf3 Nc6 Bb5 Nf6 Nc3 a6 Bxc6 dxc6 ",
     Cp(10, -18, 2000, 2342913, {"e6", "Nf3", "Nc6", "Bb5", "Nf6", "Nc3", "a6", "Bxc6", "dxc6"})},
    {" 3       0     0      417  Nf6 !", Cp(3, 0, 0, 417, {"Nf6"}, Lower)},
    {" 3       0     0      441  Nf6 <Nc3> <e5> ", Cp(3, 0, 0, 441, {"Nf6", "Nc3", "e5"})},
    {" 3  999996     0     1792  Rc7 Kg8 Qb8# ", Mate(3, 2, 0, 1792, {"Rc7", "Kg8", "Qb8#"})},
    {" 2  999998     0       42  Qb8# ", Mate(2, 1, 0, 42, {"Qb8#"})},
    {" 2 -999997     0       64  Kg8 <Qb8#> ", Mate(2, -1, 0, 64, {"Kg8", "Qb8#"})},
    {" 2 -999997     0       19  Kg8 ??", Mate(2, -1, 0, 19, {"Kg8"}, Upper)},
    {" 6 -999995     2    36144  h4 Rg3 Kh2 Qxg2# ", Mate(6, -2, 20, 36144, {"h4", "Rg3", "Kh2", "Qxg2#"})},
    {" 4 -999991     0     2918  h4 !!", Mate(4, -4, 0, 2918, {"h4"}, Lower)},
    {" 2  999992     0      698  Qc1+ Kh2 Qf4+ g3 <Qxg3+> ",
     Mate(2, 4, 0, 698, {"Qc1+", "Kh2", "Qf4+", "g3", "Qxg3+"})},
    // A fail high's bound on the way to the mate, not a distance to it.
    {" 3  999500     0     1656  Rc2 !!", Mate(3, 250, 0, 1656, {"Rc2"}, Lower)},
    // hoichess: 100000 - plies, move numbers, "(+)" and "(-)" for fails.
    {"1 42 0 38 2. d4 exd4 3. Qxd4", Cp(1, 42, 0, 38, {"d4", "exd4", "Qxd4"})},
    {"10 18 227 4816076 2. Nf3 Nf6 3. Nxe5 d6 4. Nf3 Nxe4 5. Bd3 d5 6. O-O Bd6 7. Bxe4",
     Cp(10, 18, 2270, 4816076, {"Nf3", "Nf6", "Nxe5", "d6", "Nf3", "Nxe4", "Bd3", "d5", "O-O", "Bd6", "Bxe4"})},
    {"4 1684 0 1770 (+) 1. Qb7 Kg8 2. Rc8#", Cp(4, 1684, 0, 1770, {"Qb7", "Kg8", "Rc8#"}, Lower)},
    {"3 -1350 0 292 (-) 1. g3 Rc1#", Cp(3, -1350, 0, 292, {"g3", "Rc1#"}, Upper)},
    {"4 99997 0 2024 1. Qb7 Kg8 2. Rc8#", Mate(4, 2, 0, 2024, {"Qb7", "Kg8", "Rc8#"})},
    {"4 99997 0 2048 1. ... Rc2 2. Kg1 Qb1#", Mate(4, 2, 0, 2048, {"Rc2", "Kg1", "Qb1#"})},
    {"2 99999 0 140 1. Qb8#", Mate(2, 1, 0, 140, {"Qb8#"})},
    {"3 -99998 0 167 1. ... Kg8 2. Rc8#", Mate(3, -1, 0, 167, {"Kg8", "Rc8#"})},
    {"5 -99996 0 2859 1. h4 Rg3 2. h5 Qxg2#", Mate(5, -2, 0, 2859, {"h4", "Rg3", "h5", "Qxg2#"})},
    // Made up, as the reader's tests have it: a thinking line, never the engine's move.
    {"9 110 84 1227489 2. ... e7e5 3. d2d4", Cp(9, 110, 840, 1227489, {"e7e5", "d2d4"})},
};

TEST(EngineThinking, RealEnginesLinesGiveDepthScoreTimeNodesAndVariation) {
  for (const TThinkingCase& c : THINKING_CASES) {
    const std::optional<TThinking> found = ParseThinkingLine(c.Line);
    ASSERT_TRUE(found) << c.Line;
    EXPECT_EQ(*found, c.Expected) << c.Line;
  }
}

// Lines the same engines wrote that are not thinking, verbatim, and a few made up.
const char* const OTHER_LINES[] = {
    // fairymax
    "# times @ 1868106795",
    "# promo = 0 (`) GT = 0",
    "move g8f6",
    "Hint: b1c3",
    "tellics say     Fairy-Max 5.0b",
    "1-0 {White mates}",
    "feature setboard=0 xedit=1 ping=1 done=0",
    // gnuchess
    "1. ... d7d5",
    "My move is : d7d5",
    "1. e2e4",
    "Chess",
    "Command 'random' is currently not supported.",
    "Invalid move: sd 3",
    "TCMove = 35",
    "resign",
    "Fischer increment of 0 seconds.",
    // phalanx: its book, its summary, its answers
    "  0      0     0        0  (e7-e5  c7-c5  e7-e6  c7-c6  Ng8-f6  d7-d5  , book1)",
    "  0      0     0        0  (e5xd4  , book1)",
    "tellics whisper depth=14; eval=+0.33; nodes=1250584; nps=1202484",
    "Hint: e7-e5  ",
    "Illegal move: hint",
    "Setting average time to 1.000000 seconds",
    "level: 40 moves in 5:00, increment 0 seconds",
    "[ white, 1 ]",
    "search aborted",
    // sjeng
    "tellics whisper d9 -0.18 e6 Nf3 Nc6 Bb5 Nf6 Nc3 a6 Bxc6 dxc6 n: 2342913 qp: 22% fh: 85% c-x: 102580 r-x: 54675 "
    "1-x: "
    "203 egtb: 0 time: 2.00 nps: 1186186",
    "Time for move : 200",
    "Nodes: 2342913 (21.81% qnodes)",
    "Learning score: -18  best: 8  depth:9  hash: 7CA61FF8",
    "tellics kibitz Mate in 2",
    "8 | *R | *N | *B | *Q | *K | *B | *N | *R |",
    "  +----+----+----+----+----+----+----+----+",
    "Sjeng: ",
    // hoichess
    "Error (command not implemented): hint",
    "Search depth limited to 3 ply.",
    "Iteration aborted after 0/18 moves (0%), 0.45 s wasted",
    "stat01: 511 4637347 11 15 18 c4",
    "Info: hash_size_entries=1398101 hash_size_bytes=33554424 hash_pvtable=0",
    // Too few numbers, a number that does not fit, a sign where none goes.
    "",
    "   ",
    "9 110 84",
    "99999999999 10 0 5 e2e4",
    "5 99999999999 0 5 e2e4",
    "5 10 0 99999999999999999999 e2e4",
    "-5 10 0 5 e2e4",
    "5 10 -1 5 e2e4",
    "5 10 0 +5 e2e4",
    "5 1x 0 5 e2e4",
};

TEST(EngineThinking, OtherLinesAreNotThinking) {
  for (const char* line : OTHER_LINES) EXPECT_FALSE(ParseThinkingLine(line)) << line;
}

TEST(EngineThinking, ExtremeNumbersStayInRange) {
  // The lowest score negates without overflow; a time past an int's milliseconds stops there.
  EXPECT_EQ(ParseThinkingLine("1 -2147483648 0 1 e2e4")->Centipawns, -2147483648LL);
  EXPECT_EQ(ParseThinkingLine("1 0 999999999999 1 e2e4")->Milliseconds, 2147483647);
  const std::string longLine = "30 12 100 5000 " + std::string(1 << 20, 'a');
  EXPECT_EQ(ParseThinkingLine(longLine)->Pv.at(0).size(), std::size_t{1} << 20);
}

// Each engine's answer to "hint", where it gives one: fairymax when asked, phalanx
// unasked after each move it ponders on (asked, it says "Illegal move: hint").
TEST(EngineThinking, HintLinesGiveTheMoveAsWritten) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Hint: b1c3", "b1c3"},
      {"Hint: Nb1-c3  ", "Nb1-c3"},
      {"Hint: Qd1xd4  ", "Qd1xd4"},
      {"Hint:", std::nullopt},
      {"Hint:   ", std::nullopt},
      {"Illegal move: hint", std::nullopt},
      {"Error (command not implemented): hint", std::nullopt},
      {"tellics say Hint: e2e4", std::nullopt},
      {"hint: e2e4", std::nullopt},
  };
  for (const auto& [line, move] : cases) EXPECT_EQ(ParseHintLine(line), move) << line;
}

}  // namespace
