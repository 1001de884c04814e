/*
 * Tests the UCI line parser and command writers against the verbatim output of stockfish and toga2
 * and against made-up edge cases. ParseUciLine sorts each engine line into a kind and fills the
 * option, thinking, best move or text that goes with it. UciStrengthOf picks a strength control
 * from the parsed options. UciPositionLine, UciGoLine, UciSetOptionLine and UciStrengthLines write
 * the commands sent back to the engine. The helpers Opt, Cp, Scored and Mate build the expected
 * values, so each table keeps one case per entry.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <tuple>

#include "app/game/UciProtocol.h"
#include "app/game/utility.h"

// Declared outside the anonymous namespace, at the scope where googletest looks for a printer of
// TThinking, so failed comparisons of thinking print readable values.
void PrintTo(const TThinking& t, std::ostream* out);

namespace {

using namespace std::chrono_literals;
using enum TScoreBound;
using enum TUciLineKind;

// Splits on '\n' with getline. A last line with no line end is still kept, and blank lines inside
// the text come back as empty strings, like the empty line in stockfish's answer, which must parse
// as Other.
std::vector<std::string> LinesOf(const char* text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What each engine printed at its start and answered to "uci", verbatim.
const char STOCKFISH_UCI[] = R"(Stockfish 15.1 by the Stockfish developers (see AUTHORS file)
id name Stockfish 15.1
id author the Stockfish developers (see AUTHORS file)

option name Debug Log File type string default 
option name Threads type spin default 1 min 1 max 1024
option name Hash type spin default 16 min 1 max 33554432
option name Clear Hash type button
option name Ponder type check default false
option name MultiPV type spin default 1 min 1 max 500
option name Skill Level type spin default 20 min 0 max 20
option name Move Overhead type spin default 10 min 0 max 5000
option name Slow Mover type spin default 100 min 10 max 1000
option name nodestime type spin default 0 min 0 max 10000
option name UCI_Chess960 type check default false
option name UCI_AnalyseMode type check default false
option name UCI_LimitStrength type check default false
option name UCI_Elo type spin default 1350 min 1350 max 2850
option name UCI_ShowWDL type check default false
option name SyzygyPath type string default <empty>
option name SyzygyProbeDepth type spin default 1 min 1 max 100
option name Syzygy50MoveRule type check default true
option name SyzygyProbeLimit type spin default 7 min 0 max 7
option name Use NNUE type check default true
option name EvalFile type string default nn-ad9b42354671.nnue
uciok)";

// Its first three lines are banners, one of them a warning. All three must parse as Other and add
// nothing to the name, author or options.
const char TOGA2_UCI[] =
    R"(Toga II 3.0 UCI based on Fruit 2.1 by Thomas Gaksch, Fabien Letouzey and Jerry Donald. Settings by Dieter Eberle
Code was based on Toga II 1.4.1SE by Thomas Gaksch and Chris Formula, with bugfixes by Michel van den Bergh
EgbbProbe not Loaded!
id name Toga II 3.0
id author Thomas Gaksch and Fabien Letouzey
option name Hash type spin default 128 min 4 max 1024
option name Search Time type spin default 0 min 0 max 3600
option name Search Depth type spin default 0 min 0 max 20
option name Ponder type check default false
option name OwnBook type check default true
option name BookFile type string default performance.bin
option name Bitbases Path type string default /usr/share/egbb/
option name Bitbases Cache Size type spin default 16 min 16 max 1024
option name MultiPV type spin default 1 min 1 max 10
option name NullMove Pruning type combo default Always var Always var Fail High var Never
option name NullMove Reduction type spin default 3 min 1 max 4
option name Verification Search type combo default Always var Always var Endgame var Never
option name Verification Reduction type spin default 5 min 1 max 6
option name History Pruning type check default true
option name History Threshold type spin default 70 min 0 max 100
option name Futility Pruning type check default true
option name Futility Margin type spin default 100 min 0 max 500
option name Extended Futility Margin type spin default 200 min 0 max 900
option name Delta Pruning type check default true
option name Delta Margin type spin default 50 min 0 max 500
option name Quiescence Check Plies type spin default 1 min 0 max 2
option name Material type spin default 100 min 0 max 400
option name Piece Activity type spin default 100 min 0 max 400
option name Piece Square Activity type spin default 100 min 0 max 400
option name King Safety type spin default 100 min 0 max 400
option name Pawn Structure type spin default 100 min 0 max 400
option name Passed Pawns type spin default 100 min 0 max 400
option name Toga Lazy Eval type check default true
option name Toga Lazy Eval Margin type spin default 200 min 0 max 900
option name Toga Lazy Eval Mobility Margin type spin default 125 min 0 max 900
option name Toga King Pawn Endgame Bonus type spin default 30 min 0 max 100
option name Toga Rook Pawn Endgame Penalty type spin default 10 min 0 max 100
option name Number of Threads type spin default 1 min 1 max 16
uciok)";

// What one answer to "uci" must yield: the last id name and id author, the number of option lines,
// and the strength control UciStrengthOf derives from those options.
struct TUciAnswer {
  const char* Text;
  const char* Name;
  const char* Author;
  std::size_t Options;
  TUciStrength Strength;
};

// Stockfish offers both UCI_LimitStrength with UCI_Elo and Skill Level, and the Elo range 1350 to
// 2850 is expected, so Elo wins when both are present. Toga II has neither, so its strength is the
// empty default.
const TUciAnswer UCI_ANSWERS[] = {
    {STOCKFISH_UCI,
     "Stockfish 15.1",
     "the Stockfish developers (see AUTHORS file)",
     21,
     {TUciStrength::TKind::Elo, 1350, 2850}},
    {TOGA2_UCI, "Toga II 3.0", "Thomas Gaksch and Fabien Letouzey", 33, {}},
};

// Every line is taken for what it is, the banners for nothing, and the options give
// the strength control.
TEST(UciLine, TheEnginesAnswersToUciGiveNamesOptionsAndTheEnd) {
  for (const TUciAnswer& answer : UCI_ANSWERS) {
    std::vector<TUciOption> options;
    std::string name, author;
    int others = 0;
    bool ended = false;
    for (const std::string& line : LinesOf(answer.Text)) {
      const TUciLine found = ParseUciLine(line);
      // Any line parsed after uciok fails the test, so uciok must be the last line of each answer.
      EXPECT_FALSE(ended) << "after uciok: " << line;
      switch (found.Kind) {
        case IdName:
          name = found.Text;
          break;
        case IdAuthor:
          author = found.Text;
          break;
        case Option:
          options.push_back(found.Option);
          break;
        case UciOk:
          ended = true;
          break;
        case Other:
          ++others;
          break;
        // Info, BestMove or ReadyOk inside an answer to "uci" counts as a failure.
        default:
          ADD_FAILURE() << line;
      }
      // Cross-check by prefix: a line is Other exactly when it starts with neither "option " nor
      // "id " and is not "uciok". Every option and id line of these answers must therefore be
      // recognised, and every banner rejected.
      EXPECT_EQ(found.Kind == Other, line.rfind("option ", 0) != 0 && line.rfind("id ", 0) != 0 && line != "uciok")
          << line;
    }
    EXPECT_TRUE(ended) << answer.Name;
    EXPECT_EQ(name, answer.Name);
    EXPECT_EQ(author, answer.Author);
    EXPECT_EQ(options.size(), answer.Options) << answer.Name;
    // Compared with operator== on TUciStrength, so kind, minimum and maximum must all match.
    EXPECT_EQ(UciStrengthOf(options), answer.Strength) << answer.Name;
  }
}

// Fields go in TUciOption's member order: name, type, default text, min, max, combo choices.
// Options without a range leave min and max empty.
TUciOption Opt(const char* name, TUciOptionType type, const char* defaultText, std::optional<long long> min = {},
               std::optional<long long> max = {}, std::vector<std::string> vars = {}) {
  return {name, type, defaultText, min, max, std::move(vars)};
}

TEST(UciLine, OptionsKeepNamesDefaultsRangesAndChoices) {
  using enum TUciOptionType;
  // The made-up lines show these rules. A string's default takes the rest of the line, keywords
  // included ("min 1 var x"). Inner blank runs stay in the name. Tabs and runs of blanks separate
  // words. "+9" reads as 9. A bound too large for long long becomes empty while the other bound is
  // kept. A trailing carriage return is dropped.
  const std::pair<const char*, TUciOption> cases[] = {
      {"option name Debug Log File type string default ", Opt("Debug Log File", String, "")},
      {"option name SyzygyPath type string default <empty>", Opt("SyzygyPath", String, "<empty>")},
      {"option name Bitbases Path type string default /usr/share/egbb/",
       Opt("Bitbases Path", String, "/usr/share/egbb/")},
      {"option name Hash type spin default 16 min 1 max 33554432", Opt("Hash", Spin, "16", 1, 33554432)},
      {"option name Skill Level type spin default 20 min 0 max 20", Opt("Skill Level", Spin, "20", 0, 20)},
      {"option name Clear Hash type button", Opt("Clear Hash", Button, "")},
      {"option name UCI_LimitStrength type check default false", Opt("UCI_LimitStrength", Check, "false")},
      {"option name NullMove Pruning type combo default Always var Always var Fail High var Never",
       Opt("NullMove Pruning", Combo, "Always", {}, {}, {"Always", "Fail High", "Never"})},
      // Made up: blanks kept inside the name and a string's default whatever words it
      // holds; tabs and runs of blanks between the words; a number too large for a range.
      {"option name Two  Blanks type string default min 1 var x", Opt("Two  Blanks", String, "min 1 var x")},
      {"option\tname Tabs\ttype spin   default 3\tmin -2 max +9", Opt("Tabs", Spin, "3", -2, 9)},
      {"option name Big type spin default 1 min 0 max 99999999999999999999", Opt("Big", Spin, "1", 0, std::nullopt)},
      {"option name Crlf type check default true\r", Opt("Crlf", Check, "true")},
  };
  for (const auto& [line, option] : cases) {
    const TUciLine found = ParseUciLine(line);
    EXPECT_EQ(found.Kind, Option) << line;
    EXPECT_EQ(found.Option, option) << line;
  }
  // Each of these lines lacks a name or a type, has an empty name, has an unknown type ("slider")
  // or has its keywords out of order. None of them is an Option, and each falls back to Other.
  for (const char* line : {"option", "option name", "option name X", "option name X type", "option name type spin",
                           "option name X type slider default 1", "option type spin name X"})
    EXPECT_EQ(ParseUciLine(line).Kind, Other) << line;
}

// A centipawn score with no mate, all of nodes, time and variation given, and the bound Exact
// unless stated. The members go in the order depth, centipawns, mate, nodes, milliseconds,
// variation, bound.
TThinking Cp(int depth, int centipawns, long long nodes, int milliseconds, std::vector<std::string> pv,
             TScoreBound bound = Exact) {
  return {depth, centipawns, std::nullopt, nodes, milliseconds, std::move(pv), bound};
}

// A score and depth alone, as when the engine gives no time, nodes or moves.
TThinking Scored(int depth, int centipawns) {
  // Nodes, time and variation stay empty, and the bound keeps TThinking's default.
  TThinking thinking;
  thinking.Depth = depth;
  thinking.Centipawns = centipawns;
  return thinking;
}

// The mate count keeps the sign the engine printed, so "mate -5" gives -5. Nodes and time are
// optional, as in the bare "info depth 0 score mate 0".
TThinking Mate(int depth, int moves, std::optional<long long> nodes, std::optional<int> milliseconds,
               std::vector<std::string> pv) {
  return {depth, std::nullopt, moves, nodes, milliseconds, std::move(pv), Exact};
}

// "info" lines of stockfish and toga2, verbatim, from ordinary searches and the
// positions 7k/8/8/8/8/8/8/1QR3K1 w (mate in 2), its mirror 1qr3k1/8/8/8/8/8/8/7K b,
// 6k1/8/8/8/8/2r5/1q4PP/7K w (mated in 4), its mirror, 6k1/5ppp/8/8/8/8/5PPP/1q1r3K w
// (mated) and k7/8/1QK5/8/8/8/8/8 b (stalemate).
const std::pair<const char*, std::optional<TThinking>> INFO_CASES[] = {
    {"info depth 1 seldepth 1 multipv 1 score cp 16 nodes 32 nps 32000 hashfull 0 tbhits 0 time 1 pv g1f3",
     Cp(1, 16, 32, 1, {"g1f3"})},
    {"info depth 10 seldepth 10 multipv 1 score cp 35 nodes 12171 nps 608550 hashfull 3 tbhits 0 time 20 pv g1f3 g8f6 "
     "f3e5 d8e7 d2d4 f6e4",
     Cp(10, 35, 12171, 20, {"g1f3", "g8f6", "f3e5", "d8e7", "d2d4", "f6e4"})},
    {"info depth 19 seldepth 27 multipv 1 score cp 27 upperbound nodes 671627 nps 669618 hashfull 267 tbhits 0 time "
     "1003 "
     "pv g1f3 b8c6",
     Cp(19, 27, 671627, 1003, {"g1f3", "b8c6"}, Upper)},
    {"info depth 28 seldepth 36 multipv 1 score cp -22 lowerbound nodes 2083720 nps 648326 hashfull 713 tbhits 0 time "
     "3214 pv b8c6",
     Cp(28, -22, 2083720, 3214, {"b8c6"}, Lower)},
    {"info depth 7 seldepth 4 multipv 1 score mate 2 nodes 415 nps 207500 hashfull 0 tbhits 0 time 2 pv b1b7 h8g8 c1c8",
     Mate(7, 2, 415, 2, {"b1b7", "h8g8", "c1c8"})},
    {"info depth 6 seldepth 5 multipv 1 score mate 2 nodes 532 nps 177333 hashfull 0 tbhits 0 time 3 pv b8b2 h1g1",
     Mate(6, 2, 532, 3, {"b8b2", "h1g1"})},
    {"info depth 8 seldepth 9 multipv 1 score mate -5 nodes 2430 nps 405000 hashfull 0 tbhits 0 time 6 pv h2h4 b2a1 "
     "h1h2 a1e1 h4h5",
     Mate(8, -5, 2430, 6, {"h2h4", "b2a1", "h1h2", "a1e1", "h4h5"})},
    {"info depth 10 seldepth 9 multipv 1 score mate -4 nodes 2108 nps 527000 hashfull 0 tbhits 0 time 4 pv h7h5 b7c8 "
     "h8h7 c8f5 g7g6 f5g6 h7h8 c6c8",
     Mate(10, -4, 2108, 4, {"h7h5", "b7c8", "h8h7", "c8f5", "g7g6", "f5g6", "h7h8", "c6c8"})},
    {"info depth 5 seldepth 2 multipv 1 score mate 1 nodes 151 nps 151000 hashfull 0 tbhits 0 time 1 pv c1c8",
     Mate(5, 1, 151, 1, {"c1c8"})},
    {"info depth 0 score mate 0", Mate(0, 0, std::nullopt, std::nullopt, {})},
    {"info depth 0 score cp 0", Scored(0, 0)},
    {"info string NNUE evaluation using nn-ad9b42354671.nnue enabled", std::nullopt},
    {"info depth 24 currmove b8c6 currmovenumber 1", std::nullopt},
    // toga2
    {"info multipv 1 depth 1 seldepth 3 score cp 6 time 0 nodes 4 pv b1a3", Cp(1, 6, 4, 0, {"b1a3"})},
    {"info multipv 1 depth 5 seldepth 11 score cp 10 upperbound time 4 nodes 2869 pv d1h5 b8c6 b1c3 g8f6 h5h7",
     Cp(5, 10, 2869, 4, {"d1h5", "b8c6", "b1c3", "g8f6", "h5h7"}, Upper)},
    {"info multipv 1 depth 13 seldepth 30 score cp 32 time 925 nodes 1024010 pv g1f3 g8f6 b1c3 b8c6 f1c4 f6e4 e1g1 "
     "e4c3 d2c3 f7f6 f1e1 g7g5 c1e3",
     Cp(13, 32, 1024010, 925,
        {"g1f3", "g8f6", "b1c3", "b8c6", "f1c4", "f6e4", "e1g1", "e4c3", "d2c3", "f7f6", "f1e1", "g7g5", "c1e3"})},
    {"info multipv 1 depth 2 seldepth 8 score mate 2 time 1 nodes 468 pv c1c7 h8g8 b1b8",
     Mate(2, 2, 468, 1, {"c1c7", "h8g8", "b1b8"})},
    {"info multipv 1 depth 1 seldepth 6 score mate -1 time 0 nodes 69 pv h1g1 c3c1",
     Mate(1, -1, 69, 0, {"h1g1", "c3c1"})},
    {"info multipv 1 depth 10 seldepth 15 score mate -2 time 3 nodes 3079 pv h7h5 c6g6 h8h7 b7g7",
     Mate(10, -2, 3079, 3, {"h7h5", "c6g6", "h8h7", "b7g7"})},
    {"info depth 1", std::nullopt},
    {"info depth 1 seldepth 8 time 1 nodes 90 nps 0", std::nullopt},
    {"info time 1001 nodes 1110000 nps 1108498 cpuload 994", std::nullopt},
    {"info hashfull 97", std::nullopt},
    {"info currmove d8e7 currmovenumber 7", std::nullopt},
    // Made up: what follows the moves, fields the parser does not know, numbers that
    // do not fit, a score without its number.
    {"info score cp 5 pv e2e4 e7e5 nodes 7 wdl 1 2 3 depth 3",
     TThinking{3, 5, std::nullopt, 7, std::nullopt, {"e2e4", "e7e5"}, Exact}},
    {"info depth 2 seldepth 2 sbhits 9 refutation d1h5 g6h5 score cp -3", Scored(2, -3)},
    {"info depth 99999999999 score cp 5", std::nullopt},
    {"info depth 5 score cp 99999999999999999999999", std::nullopt},
    {"info depth 5 time -1 score cp 5", std::nullopt},
    {"info depth -1 score cp 5", std::nullopt},
    {"info depth 5 score", std::nullopt},
    {"info depth 5 score mate", std::nullopt},
    {"info depth 5 score cp x", std::nullopt},
    {"info depth", std::nullopt},
};

// Every line in the table is of kind Info, even when it yields no thinking. Thinking is set only
// when a score with its number is present and every number read fits and is not negative. Lines
// with only depth, nodes, currmove or hashfull give none. A variation ends at the next known
// keyword ("nodes" after "pv e2e4 e7e5"). Unknown fields (wdl, sbhits, refutation and their
// arguments) are skipped without losing later fields such as "depth 3". An overflowing or negative
// depth, time or score drops the thinking of the whole line.
TEST(UciLine, InfoLinesWithAScoreGiveThinking) {
  for (const auto& [line, thinking] : INFO_CASES) {
    const TUciLine found = ParseUciLine(line);
    EXPECT_EQ(found.Kind, Info) << line;
    EXPECT_EQ(found.Thinking, thinking) << line;
  }
  // The text of "info string" is everything after the keyword.
  EXPECT_EQ(ParseUciLine("info string NNUE evaluation using nn-ad9b42354671.nnue enabled").Text,
            "NNUE evaluation using nn-ad9b42354671.nnue enabled");
  // Fields before "string" are passed over. Leading and trailing blanks are trimmed and inner
  // blank runs kept, so "  two  blanks " becomes "two  blanks".
  EXPECT_EQ(ParseUciLine("info depth 3 string  two  blanks ").Text, "two  blanks");
}

// The search's end: stockfish's and toga2's best moves, verbatim, in ordinary, mated
// and stalemated positions, and the null move of the protocol.
TEST(UciLine, BestMoveGivesTheMoveAndThePonderMoveOrNone) {
  // "(none)", "0000" and a bare "bestmove" give the empty best move. "a1a1", whose from and to
  // squares are the same, empties the whole result, its ponder move too. A ponder of "0000", or
  // "ponder" with nothing after it, drops only the ponder move. Tabs, doubled blanks and a
  // trailing carriage return are tolerated.
  const std::pair<const char*, TUciBestMove> cases[] = {
      {"bestmove g1f3 ponder b8c6", {"g1f3", "b8c6"}},
      {"bestmove c1c8", {"c1c8", std::nullopt}},
      {"bestmove (none)", {}},
      {"bestmove h2h4 ponder c3g3", {"h2h4", "c3g3"}},
      {"bestmove b1b8", {"b1b8", std::nullopt}},
      {"bestmove a1a1 ponder c6g6", {}},
      {"bestmove 0000", {}},
      {"bestmove", {}},
      {"bestmove e7e8q ponder 0000", {"e7e8q", std::nullopt}},
      {"bestmove  e2e4\tponder  e7e5\r", {"e2e4", "e7e5"}},
      {"bestmove e2e4 ponder", {"e2e4", std::nullopt}},
  };
  for (const auto& [line, best] : cases) {
    const TUciLine found = ParseUciLine(line);
    EXPECT_EQ(found.Kind, BestMove) << line;
    EXPECT_EQ(found.BestMove, best) << line;
  }
}

TEST(UciLine, ReadyBannersAndGarbageAreToldApart) {
  // A keyword counts only as the whole first word of the line: "idname", "id nickname",
  // "readyokay", "information" and a keyword after another word are Other. So are an empty line
  // and a line of 1 MiB.
  const std::pair<std::string, TUciLineKind> cases[] = {
      {"readyok", ReadyOk},
      {"uciok", UciOk},
      {"Stockfish 15.1 by the Stockfish developers (see AUTHORS file)", Other},
      {"Unknown command: 'foo'. Type help for more information.", Other},
      {"Unknown command: 'bar baz'. Type help for more information.", Other},
      {"", Other},
      {"idname x", Other},
      {"id nickname x", Other},
      {"readyokay", Other},
      {"my bestmove e2e4", Other},
      {"information depth 3 score cp 1", Other},
      {std::string(1 << 20, 'x'), Other},
      {std::string("\0bestmove e2e4", 14), Other},
  };
  // The 1 MiB line is cut to 80 characters in the failure message. The length-14 string keeps its
  // leading NUL byte, which must stop the line being read as bestmove.
  for (const auto& [line, kind] : cases) EXPECT_EQ(ParseUciLine(line).Kind, kind) << line.substr(0, 80);
  // A long variation is read whole.
  std::string longInfo = "info depth 1 score cp 1 pv";
  for (int i = 0; i < 100000; ++i) longInfo += " e2e4";
  // The variation has no length cap: all 100000 moves of the long line must be kept.
  EXPECT_EQ(ParseUciLine(longInfo).Thinking->Pv.size(), 100000u);
}

// Fails the test on text that does not parse and returns the move as ParseMoveText left it.
TBoardMove Move(const char* text) {
  TBoardMove move;
  EXPECT_TRUE(ParseMoveText(text, move)) << text;
  return move;
}

// "startpos" is written when the FEN is the start position, and "fen" with the FEN otherwise. "
// moves" and the moves follow only when there are moves. Castling is written as the king's
// two-square move, and a promotion's piece in lower case, a queen when none is named. "e8e2r" is
// no promotion, so its letter is dropped and it is written "e8e2". The last case builds its move
// directly with an upper-case piece, which must still come out lower case.
TEST(UciWrite, PositionsFromTheStartOrAFenWithTheMovesSince) {
  struct TCase {
    const char* Fen;
    std::vector<TBoardMove> Moves;
    const char* Line;
  };
  const TCase cases[] = {
      {START_POSITION_FEN, {}, "position startpos"},
      {START_POSITION_FEN, {Move("e2e4"), Move("e7e5")}, "position startpos moves e2e4 e7e5"},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
       {},
       "position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
      // Castling as the king's move; a promotion's piece in lower case, a queen's when
      // the move names none, and only on a promotion.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
       {Move("e1g1"), Move("e8c8")},
       "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8"},
      {"8/4P3/8/8/8/8/4p3/K6k w - - 0 1",
       {Move("e7e8"), Move("e2e1n"), Move("e8e2r")},
       "position fen 8/4P3/8/8/8/8/4p3/K6k w - - 0 1 moves e7e8q e2e1n e8e2"},
      {"8/P7/8/8/8/8/8/K6k w - - 0 1",
       {TBoardMove{{7, 8}, {8, 8}, 'N'}},
       "position fen 8/P7/8/8/8/8/8/K6k w - - 0 1 moves a7a8n"},
  };
  for (const TCase& c : cases) {
    TBitBoards board{};
    TGameRights rights;
    // ReadFen returns an error text, empty on success. A FEN it refuses stops the test before any
    // line is written.
    ASSERT_EQ(ReadFen(c.Fen, board, rights), "") << c.Fen;
    EXPECT_EQ(UciPositionLine(board, rights, c.Moves), c.Line);
  }
}

// The cases trace these rules. The default pace writes "movetime 5000". SecondsPerMove 2 writes
// 2000 ms. Depth is appended when a limit is set. The Clocks kind writes both clocks in ms and an
// increment of 3000 by default, or the 0 asked for. With a period of 40 moves set, movestogo
// carries the clocks' count of 28. A clock below zero is written as 0. SecondsPerMove -1 is raised
// to 1000 ms and depth 200 lowered to 99.
TEST(UciWrite, GoLinesCarryThePaceTheClocksAndTheDepth) {
  using TKind = TEnginePace::TKind;
  const TEngineClocks clocks{.LightLeft = 300000ms, .DarkLeft = 295500ms};
  const std::tuple<TEnginePace, TEngineClocks, const char*> cases[] = {
      {{}, {}, "go movetime 5000"},
      {{.SecondsPerMove = 2, .DepthLimit = 6}, clocks, "go movetime 2000 depth 6"},
      {{.Kind = TKind::Clocks}, clocks, "go wtime 300000 btime 295500 winc 3000 binc 3000"},
      {{.Kind = TKind::Clocks, .IncrementSeconds = 0, .MovesPerPeriod = 40, .DepthLimit = 4},
       {.LightLeft = 61000ms, .DarkLeft = 1ms, .MovesToGo = 28},
       "go wtime 61000 btime 1 winc 0 binc 0 movestogo 28 depth 4"},
      {{.Kind = TKind::Clocks}, {.LightLeft = -50ms, .DarkLeft = 0ms}, "go wtime 0 btime 0 winc 3000 binc 3000"},
      {{.SecondsPerMove = -1, .DepthLimit = 200}, {}, "go movetime 1000 depth 99"},
  };
  for (const auto& [pace, clockState, line] : cases) EXPECT_EQ(UciGoLine(pace, clockState), line);
}

TEST(UciWrite, OptionsAndStrengthAreSetWithinTheirRange) {
  // A value is written after "value". A button takes no value, so none is written.
  EXPECT_EQ(UciSetOptionLine("Skill Level", "5"), "setoption name Skill Level value 5");
  EXPECT_EQ(UciSetOptionLine("Clear Hash", std::nullopt), "setoption name Clear Hash");
  // A line end in the text does not start a command of its own.
  EXPECT_EQ(UciSetOptionLine("Hash", "1\nquit\r\n"), "setoption name Hash value 1 quit  ");

  const TUciStrength elo{TUciStrength::TKind::Elo, 1350, 2850};
  const TUciStrength skill{TUciStrength::TKind::SkillLevel, 0, 20};
  using TLines = std::vector<std::string>;
  // A requested 1000 lies below the Elo minimum of 1350 and is raised to it. UCI_LimitStrength is
  // switched on first, and the Elo line comes second.
  EXPECT_EQ(UciStrengthLines(elo, 1000),
            (TLines{"setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 1350"}));
  // 2000 lies inside 1350 to 2850 and is written as asked.
  EXPECT_EQ(UciStrengthLines(elo, 2000).back(), "setoption name UCI_Elo value 2000");
  // For a skill level, 25 is lowered to the maximum of 20 in one line, with no limit switch.
  EXPECT_EQ(UciStrengthLines(skill, 25), TLines{"setoption name Skill Level value 20"});
  // The empty strength control writes no lines at all.
  EXPECT_EQ(UciStrengthLines({}, 5), TLines{});

  // A skill level alone, names in another letter case, and ranges that are missing or upside down.
  const auto option = [](const char* line) { return ParseUciLine(line).Option; };
  // Option names match in any letter case, and a skill level with a range is enough on its own.
  EXPECT_EQ(UciStrengthOf({option("option name skill level type spin default 20 min 0 max 20")}), skill);
  // UCI_Elo without UCI_LimitStrength gives no control.
  EXPECT_EQ(UciStrengthOf({option("option name UCI_Elo type spin default 1350 min 1350 max 2850")}), TUciStrength{});
  // A range whose minimum exceeds its maximum gives no control.
  EXPECT_EQ(UciStrengthOf({option("option name UCI_LimitStrength type check default false"),
                           option("option name UCI_Elo type spin default 1350 min 2850 max 1350")}),
            TUciStrength{});
  // A strength option with no min and max gives no control.
  EXPECT_EQ(UciStrengthOf({option("option name Skill Level type spin default 20")}), TUciStrength{});
}

}  // namespace
