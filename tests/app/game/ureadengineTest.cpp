/*
 * Tests the layer that reads a chess engine's output and tracks what is sent to it.
 * ParseEngineLine turns one line into a TEngineLine holding move text, mate, refusal, result,
 * feature flags and pong number. CommandOfLine sorts lines sent to the engine by their first word.
 * TLineSplitter with MakeEngineChunk cuts raw reads into lines however the reads fall. TEngineLog
 * hands output back for display and caps floods and overlong lines. Each check prints its input
 * line or round on failure, so a failing table row is easy to find.
 */
#include "app/game/ureadengine.h"

#include "app/game/uloadengine.h"

#include <gtest/gtest.h>

#include "tests/app/game/TestMove.h"

#include <random>

#include "tests/app/EngineTestSupport.h"
#include "app/game/Game.h"
#include "app/game/utility.h"
#include "tests/base/RecordingDialogs.h"

namespace {

// One expected reading of a line; Result defaults to nullptr so rows with no result can leave it
// off.
struct TLineCase {
  const char* Line;
  const char* Move;  // nullptr: no move
  bool Mates;
  bool Illegal;
  const char* Result = nullptr;  // nullptr: none
};

// The rows show that a move is read only after "move " at the very start of a line, or after a "N.
// ..." number. Refusal forms set Illegal only when a move-shaped word follows, so "Error (unknown
// command): sd" sets nothing. Result lines keep their whole text, and Mates is set for mates but
// not for stalemate, resignation or time.
const TLineCase LINE_CASES[] = {
    {"move e7e5", "e7e5", false, false},
    {"move  e7e5 ", "e7e5", false, false},
    {"1. ... e7e5", "e7e5", false, false},
    {"12. ... g8f6", "g8f6", false, false},
    {"move e7e8q", "e7e8q", false, false},
    {"move e9e5", "e9e5", false, false},  // shaped like a move: checked on the board
    {"move O-O", "O-O", false, false},
    {"move e1g1", "e1g1", false, false},
    {"move e8c8", "e8c8", false, false},
    {"move O-O-O", "O-O-O", false, false},
    {"move 0-0", "0-0", false, false},
    {"move 0-0-0", "0-0-0", false, false},
    {"7. ... O-O", "O-O", false, false},
    // Whatever follows "move " is the engine's move, to be read on the board.
    {"move O-O-O-O", "O-O-O-O", false, false},
    {"move zz99", "zz99", false, false},
    {"My move is : e7e5", nullptr, false, false},
    {"My move is : move e7e5", nullptr, false, false},
    {"1. e2e4", nullptr, false, false},
    {"# best move e2e4", nullptr, false, false},
    {"telluser I would remove e2e4", nullptr, false, false},
    {" move e7e5", nullptr, false, false},
    {"9 110 84 1227489 2. ... e7e5 3. d2d4", nullptr, false, false},
    {"2 99999 0 97 1. ... O-O-O#", nullptr, false, false},
    {"Illegal move: e2e5", nullptr, false, true},
    {"Illegal move (no piece): move e2e5", nullptr, false, true},
    {"Invalid move: e1g1", nullptr, false, true},
    // The protocol's error form refuses a move as "Illegal move" does, when it names one.
    {"Error (command not legal now): e2e4", nullptr, false, true},
    {"Error (illegal move): e7e8q", nullptr, false, true},
    {"Error (command not legal now): usermove e2e4", nullptr, false, true},
    {"Error (unknown command): sd", nullptr, false, false},
    {"Error (unknown command): hint", nullptr, false, false},
    {"Error: e2e4", nullptr, false, false},
    {"0-1 {Black mates}", nullptr, true, false, "0-1 {Black mates}"},
    {"1-0 {White Mates}", nullptr, true, false, "1-0 {White Mates}"},
    {"1/2-1/2 {Stalemate}", nullptr, false, false, "1/2-1/2 {Stalemate}"},
    {"0-1 {Black resigns}", nullptr, false, false, "0-1 {Black resigns}"},
    {"1-0 {White wins on time}", nullptr, false, false, "1-0 {White wins on time}"},
    {"resign", nullptr, false, false, "resign"},
    {"move e7e5 1-0 {White mates}", "e7e5", true, false},
    {"move", nullptr, false, false},
    {"move e7", "e7", false, false},
    {"move Nf6", "Nf6", false, false},
    {"move ", "", false, false},
    // After a move number only a word shaped like a move is one.
    {"3. ... Nf6", nullptr, false, false},
    {" 6     10       15     287993 g8f6 b1c3 d7d5", nullptr, false, false},
    {"tellics say     Fairy-Max", nullptr, false, false},
    {"", nullptr, false, false},
};

// A row with Move nullptr must give an empty MoveText. The "move " row shows HasMove can hold with
// empty text.
TEST(EngineLine, FindsMovesMessagesAndResults) {
  for (const TLineCase& c : LINE_CASES) {
    TEngineLine found = ParseEngineLine(c.Line);
    EXPECT_EQ(found.HasMove, c.Move != nullptr) << c.Line;
    EXPECT_EQ(found.MoveText, c.Move ? c.Move : "") << c.Line;
    EXPECT_EQ(found.Mates, c.Mates) << c.Line;
    EXPECT_EQ(found.Illegal, c.Illegal) << c.Line;
    EXPECT_EQ(found.Result, c.Result ? c.Result : "") << c.Line;
  }
}

// A feature line only counts when it starts with "feature", and only a value of 0 or 1 sets a
// flag. Anything inside quotes is skipped, and an unclosed quote swallows the rest of the line.
TEST(EngineLine, FeatureLinesSayTheFeaturesOutsideQuotes) {
  using TFeatures = std::tuple<std::optional<bool>, std::optional<bool>, std::optional<bool>, std::optional<bool>>;
  // NONE marks a feature the line did not state, as opposed to one set to false.
  constexpr std::nullopt_t NONE = std::nullopt;
  const std::pair<const char*, TFeatures> cases[] = {
      {"feature setboard=0 xedit=1 ping=1 done=0", {false, NONE, false, true}},
      {"feature myname=\"HoiChess\" setboard=1 colors=0 option=\"x -spin 0\" done=1", {true, false, true, NONE}},
      {"feature option=\"setboard=0 colors=0 ping=1 done=1\" done=1", {NONE, NONE, true, NONE}},
      {"feature colors=1 ping=0 myname=\"no closing quote done=1", {NONE, true, NONE, false}},
      {"feature done=2 colors= =1 setboard ping", {NONE, NONE, NONE, NONE}},
      {"tellics say feature done=1 ping=1", {NONE, NONE, NONE, NONE}},
  };
  for (const auto& [line, expected] : cases) {
    const TEngineFeatures found = ParseEngineLine(line).Features;
    // The tuple is built in the order SetBoard, Colors, Done, Ping, matching the expected values
    // above.
    EXPECT_EQ(TFeatures(found.SetBoard, found.Colors, found.Done, found.Ping), expected) << line;
  }
}

TEST(EngineLine, PongSaysTheNumberOfThePingItAnswers) {
  // Only a positive number that fits in long long counts. Spaces between and after are allowed,
  // but a leading space or trailing letters give nullopt. Twenty nines overflow and give nullopt
  // rather than a wrapped value.
  const std::pair<const char*, std::optional<long long>> cases[] = {
      {"pong 1", 1},          {"pong 12 ", 12},    {"pong  7", 7},         {"pong", std::nullopt},
      {"pong x", std::nullopt}, {"pong 3x", std::nullopt}, {"pong -2", std::nullopt}, {"pong 0", std::nullopt},
      {"pong 99999999999999999999", std::nullopt}, {" pong 1", std::nullopt}, {"tellics pong 1", std::nullopt},
  };
  for (const auto& [line, number] : cases) {
    const TEngineLine found = ParseEngineLine(line);
    EXPECT_EQ(found.Pong, number) << line;
    EXPECT_FALSE(found.HasMove) << line;
  }
}

// What a line sent to the engine does to its game, by its first word.
TEST(EngineCommand, LinesThatChangeTheEnginesGameAreKnownByTheirFirstWord) {
  // Moves are known by their shape, castling included, or by "usermove". "goes" shows the first
  // word must match whole, not as a prefix.
  const std::pair<const char*, TEngineCommand> cases[] = {
      {"go", TEngineCommand::Go},
      {"force", TEngineCommand::Force},
      {"new", TEngineCommand::New},
      {"e2e4", TEngineCommand::Move},
      {"e7e8q", TEngineCommand::Move},
      {"O-O-O", TEngineCommand::Move},
      {"usermove e2e4", TEngineCommand::Move},
      {"undo", TEngineCommand::SetsUpGame},
      {"remove", TEngineCommand::SetsUpGame},
      {"setboard 8/8/8/8/8/8/8/8 w - - 0 1", TEngineCommand::SetsUpGame},
      {"edit", TEngineCommand::SetsUpGame},
      {"white", TEngineCommand::SetsUpGame},
      {"black", TEngineCommand::SetsUpGame},
      {"playother", TEngineCommand::SetsUpGame},
      {"analyze", TEngineCommand::SetsUpGame},
      {"result 1-0 {White mates}", TEngineCommand::SetsUpGame},
      {"hint", TEngineCommand::Other},
      {"post", TEngineCommand::Other},
      {"?", TEngineCommand::Other},
      {"ping 3", TEngineCommand::Other},
      {"sd 2", TEngineCommand::Other},
      {"st 5", TEngineCommand::Other},
      {"level 40 5 0", TEngineCommand::Other},
      {"time 3000", TEngineCommand::Other},
      {"easy", TEngineCommand::Other},
      {"hard", TEngineCommand::Other},
      {"option Resign=1", TEngineCommand::Other},
      {"goes", TEngineCommand::Other},
      {"", TEngineCommand::Other},
  };
  for (const auto& [line, command] : cases) EXPECT_EQ(CommandOfLine(line), command) << line;
}

// The moves of every chunk handed over for `output` read in two pieces split at `at`.
std::vector<std::string> MovesReadInTwo(std::string_view output, std::size_t at) {
  // One splitter serves all three chunks, so a line cut at `at` carries over to the second piece.
  // The last call, with empty text and true, flushes the unfinished final line; that is how "1.
  // ... d7d5", which has no newline, is still found.
  TLineSplitter splitter;
  std::vector<std::string> moves;
  for (const TEngineChunk& chunk : {MakeEngineChunk(splitter, output.substr(0, at), false),
                                    MakeEngineChunk(splitter, output.substr(at), false),
                                    MakeEngineChunk(splitter, "", true)})
    for (const TEngineLine& line : chunk.Found)
      if (line.HasMove) moves.push_back(line.MoveText);
  return moves;
}

TEST(EngineOutput, MovesAreFoundWhereverTheReadsSplitTheLines) {
  // The output mixes \r\n, a blank line and no final newline. Every split point from 0 to size is
  // tried, including an empty first or second piece.
  const std::string output = "tellics say hi\r\nmove e7e5\r\n\n1. ... d7d5";
  for (std::size_t at = 0; at <= output.size(); ++at)
    EXPECT_EQ(MovesReadInTwo(output, at), (std::vector<std::string>{"e7e5", "d7d5"})) << at;
}

TEST(EngineOutput, OverlongLineKeepsItsStartAndTheNextLineSurvives) {
  TLineSplitter splitter;
  std::vector<std::string> lines;
  // This is three times the cap, fed in 4096-byte reads. The line keeps its first MAX_LINE_LENGTH
  // characters and drops the rest up to the newline, so the move line after it still comes out
  // whole.
  std::string huge(3 * TLineSplitter::MAX_LINE_LENGTH, 'x');
  for (std::size_t i = 0; i < huge.size(); i += 4096) splitter.Add(std::string_view(huge).substr(i, 4096), lines);
  splitter.Add("\nmove e7e5\n", lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), TLineSplitter::MAX_LINE_LENGTH);
  EXPECT_EQ(lines[1], "move e7e5");
}

// Whatever the pieces and the hand-overs, the log gives back the output unchanged
// while it is not flooded: a line split over two hand-overs goes on in the second.
TEST(EngineLog, OutputComesBackWholeHoweverItIsReadAndTaken) {
  // "Feature done=1" with a capital F and the unterminated "no end" check that text is returned
  // verbatim, not just lines that parse.
  const std::string output = "tellics say hi\r\nmove e7e5\n\n1. ... d7d5\nFeature done=1\nno end";
  // The fixed seed makes all 200 rounds of random piece sizes the same on every run.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    TEngineLog log;
    std::string shown;
    for (std::size_t at = 0; at < output.size();) {
      const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 12)(random);
      log.Add(std::string_view(output).substr(at, size));
      at += size;
      // Take runs at random points, often in the middle of a line, so a line split over two
      // hand-overs is checked.
      if (random() % 2) shown += log.Take();
    }
    shown += log.Take();
    EXPECT_EQ(shown, output) << round;
  }
}

TEST(EngineLog, FloodKeepsTheLastLinesAndSaysHowManyWereLeftOut) {
  // Builds "line i\n" for each i from `from` up to, but not including, `to`.
  auto lines = [](int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
  };
  const int kept = static_cast<int>(TEngineLog::MAX_LINES);
  TEngineLog log;
  log.Add(lines(0, 10000));
  // The 10000 lines arrive in one Add. Only the last `kept` survive, preceded by a note counting
  // the 10000 minus `kept` that were dropped.
  EXPECT_EQ(log.Take(), "[" + std::to_string(10000 - kept) + " lines left out]\n" + lines(10000 - kept, 10000));
  // Not flooded any more: nothing is left out.
  log.Add(lines(0, 3));
  EXPECT_EQ(log.Take(), lines(0, 3));
  // The end of a line already begun comes first, whole, and the note after it.
  log.Add("begun");
  // A line without its newline is handed over at once, not held back.
  EXPECT_EQ(log.Take(), "begun");
  log.Add(" and ended\n" + lines(0, 1000));
  // The second Add completes one line and brings 1000 more, 1001 lines in all. The ended line
  // comes first and counts among the `kept`, so the note says 1001 minus `kept` and the tail
  // starts at index 1001 minus `kept`.
  EXPECT_EQ(log.Take(),
            " and ended\n[" + std::to_string(1001 - kept) + " lines left out]\n" + lines(1001 - kept, 1000));
}

TEST(EngineLog, LongLineKeepsItsStartOverTakesAndTheNextLineSurvives) {
  TEngineLog log;
  std::string shown;
  for (int i = 0; i < 30; ++i) {
    log.Add(std::string(100, 'x'));
    shown += log.Take();
  }
  log.Add("\nmove e7e5\n");
  shown += log.Take();
  // Thirty Adds of 100 characters, each taken at once, form one line. Across those takes it is cut
  // to MAX_LINE_LENGTH, and " [...]" is written once, just before its newline.
  EXPECT_EQ(shown, std::string(TEngineLog::MAX_LINE_LENGTH, 'x') + " [...]\nmove e7e5\n");
}

}  // namespace
