/*
 * Tests writing and reading PGN. Games come from fixed-seed random play, half of them set up from
 * a position reached by random moves. They are written with WritePgn, read back with ReadPgn and
 * compared by moves, start and result. Hand-written texts check the export layout and the forms
 * other programs write. Malformed and huge texts check that ReadPgn answers with a message and
 * leaves its game as it was. One test hands written games to pgn-extract, when the build names an
 * installed copy, and compares the UCI moves it finds.
 */
#include "app/game/Pgn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "base/Exceptions.h"
#include "tests/app/game/RandomGames.h"
#include "tests/app/game/TestMove.h"

namespace {

// "e2e4 e7e5" as moves.
std::vector<TBoardMove> Moves(std::string_view texts) {
  std::vector<TBoardMove> moves;
  // Splits on any whitespace, so spacing between the words does not matter; an empty text gives no
  // moves.
  std::istringstream words{std::string(texts)};
  for (std::string word; words >> word;) moves.push_back(Move(word));
  return moves;
}

std::string MovesText(const std::vector<TBoardMove>& moves) {
  std::string text;
  // Joins with single spaces and no trailing one, so moves compare as readable strings and no
  // moves give an empty text.
  for (const TBoardMove& move : moves) text += (text.empty() ? "" : " ") + MoveToText(move);
  return text;
}

TPgnGame SetUpGame(std::string_view fen) {
  TPgnGame game;
  // SetUp makes WritePgn add the SetUp and FEN tags; PositionOfFen throws if the FEN is refused.
  game.SetUp = true;
  PositionOfFen(fen, game.StartBoard, game.StartRights);
  return game;
}

// The result the rules give a finished game, or one of the four in turn.
std::string ResultOf(const TBitBoards& board, const TGameRights& rights, int turn) {
  // When IsMate reports the end, the check decides it: without check the game is scored a draw,
  // with check the side to move loses, so a mated light gives 0-1.
  if (IsMate(board, rights, rights.SideToMove))
    return !InCheck(board, rights.SideToMove) ? "1/2-1/2" : rights.SideToMove == TSide::Light ? "0-1" : "1-0";
  constexpr const char* RESULTS[] = {"1-0", "0-1", "1/2-1/2", "*"};
  // Otherwise the result cycles with the game number: turn 6 gives 1/2-1/2 and turn 7 gives *, so
  // written games carry every result, unfinished ones included.
  return RESULTS[turn % 4];
}

// Random games with a fixed seed: from the start, and set up from positions of random
// games with either side to move, with results and tags.
std::vector<TPgnGame> RandomGames(int count) {
  std::mt19937 random(1906);
  std::vector<TPgnGame> games;
  for (int g = 0; g < count; ++g) {
    TPgnGame game;
    // Odd game numbers get a set-up start; even ones keep the default start of a new TPgnGame.
    if (g % 2 == 1) {
      // g / 2 % 2 is (g / 2) % 2: g = 1 plays 20 plies and g = 3 plays 21, so set-up games
      // alternate light and dark starts unless the game ends early.
      TBitBoards board = game.StartBoard;
      TGameRights rights = game.StartRights;
      // An odd number of plies hands the start to dark.
      PlayRandomMoves(board, rights, random, 20 + g / 2 % 2);
      // Only the reached position is kept, through its FEN text; the plies that led there are not
      // part of the game.
      game = SetUpGame(FenClipboardText(board, rights));
    }
    TBitBoards board = game.StartBoard;
    TGameRights rights = game.StartRights;
    // Between 40 and 239 plies, fewer when the game ends, in which case ResultOf scores the mate
    // or stalemate.
    game.Moves = PlayRandomMoves(board, rights, random, 40 + static_cast<int>(random() % 200));
    game.Result = ResultOf(board, rights, g);
    // A quote and a backslash in a value make the round trip go through escaping.
    game.Tags = {{"White", "Random " + std::to_string(g)}, {"Black", "Seed \"1906\" \\ test"}, {"Annotator", "x"}};
    games.push_back(game);
  }
  return games;
}

// What ReadPgn gives back of a game written: its moves, start and result.
void ExpectSameGame(const TPgnGame& read, const TPgnGame& written) {
  // Tags are left to the callers, since WritePgn reorders them and fills in the roster.
  EXPECT_EQ(MovesText(read.Moves), MovesText(written.Moves));
  EXPECT_EQ(read.SetUp, written.SetUp);
  EXPECT_EQ(read.StartBoard, written.StartBoard);
  EXPECT_EQ(read.StartRights, written.StartRights);
  EXPECT_EQ(read.Result, written.Result);
}

}  // namespace

TEST(WritePgn, ExportFormatWithRosterEscapesAndMoveNumbers) {
  TPgnGame game;
  // The tags are out of order and include a disagreeing Result, a FEN on a game that is not set
  // up, quotes, a backslash and a newline.
  game.Tags = {{"Annotator", "Me"}, {"White", "Ann \"the\" \\ Player"}, {"Result", "0-1"}, {"Event", "Club"},
               {"FEN", "stray"}, {"Opening", "Open\ngame"}};
  game.Moves = Moves("e2e4 e7e5 g1f3 b8c6 f1b5");
  game.Result = "1-0";
  // The seven roster tags come first, with ? for the missing ones. Result follows game.Result, not
  // the tag, and the FEN tag is dropped. Other tags keep their order, and the newline becomes a
  // space.
  EXPECT_EQ(WritePgn(game),
            "[Event \"Club\"]\n[Site \"?\"]\n[Date \"?\"]\n[Round \"?\"]\n[White \"Ann \\\"the\\\" \\\\ Player\"]\n"
            "[Black \"?\"]\n[Result \"1-0\"]\n[Annotator \"Me\"]\n[Opening \"Open game\"]\n\n"
            "1. e4 e5 2. Nf3 Nc6 3. Bb5 1-0\n");
  EXPECT_EQ(PgnMoveText(game), "1. e4 e5 2. Nf3 Nc6 3. Bb5");

  TPgnGame setUp = SetUpGame("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 12");
  setUp.Moves = Moves("g8f6 f3e5");
  // SetUp and FEN follow the roster; numbering starts at the FEN's move 12 and, dark being to
  // move, the first move is written with three dots.
  EXPECT_EQ(WritePgn(setUp),
            "[Event \"?\"]\n[Site \"?\"]\n[Date \"?\"]\n[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n"
            "[SetUp \"1\"]\n[FEN \"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 12\"]\n\n"
            "12... Nf6 13. Nxe5 *\n");
}

TEST(WritePgn, AMoveNotLegalInTurnIsAnAssertionNamingIt) {
  TPgnGame game;
  // e4e5 pushes the pawn onto the pawn standing at e5, which cannot be played in turn.
  game.Moves = Moves("e2e4 e7e5 e4e5");
  try {
    WritePgn(game);
    FAIL();
  } catch (const EAssertionFailed& e) {
    // The message counts moves from 1 and gives the FEN of the position before the refused move.
    EXPECT_EQ(e.Message(),
              "WritePgn(): move 3, e4e5, is not legal in rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
  }
}

TEST(WritePgn, LinesStayWithinEightyCharactersAndEndInTheResult) {
  for (const TPgnGame& game : RandomGames(10)) {
    const std::string text = WritePgn(game);
    // The result ends the text either after a space or alone on a line of its own.
    ASSERT_TRUE(text.ends_with(" " + game.Result + "\n") || text.ends_with("\n" + game.Result + "\n")) << text;
    // Only the move text is checked; it starts after the first blank line, which ends the tag
    // section.
    std::istringstream lines(text.substr(text.find("\n\n") + 2));
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 80u) << line;
      EXPECT_FALSE(line.starts_with(' ') || line.ends_with(' ')) << line;
    }
  }
}

TEST(ReadPgn, GamesWrittenReadBackToTheSameGame) {
  for (const TPgnGame& game : RandomGames(40)) {
    const std::string text = WritePgn(game);
    TPgnGame read;
    ASSERT_EQ(ReadPgn(text, read), "") << text;
    ExpectSameGame(read, game);
    EXPECT_EQ(read.Tag("White"), game.Tag("White"));
    EXPECT_EQ(read.Tag("Black"), game.Tag("Black"));
    // Writing what was read must give the same text byte for byte, so tags, their order and
    // escapes survive the trip.
    EXPECT_EQ(WritePgn(read), text);
  }
}

TEST(ReadPgn, TakesWhatOtherProgramsWrite) {
  struct TCase {
    const char* Name;
    std::string Text;
    const char* Moves;
    const char* Result;
  };
  const TCase cases[] = {
      {"annotated, with nested variations, NAGs and marks",
       "[Event \"Casual\"]\n[White \"A\"]\n[Black \"B\"]\n[Result \"1-0\"]\n[ECO \"C50\"]\n\n"
       "1. e4 e5 {The open game} 2. Nf3 $1 Nc6 3. Bc4!? (3. Bb5 a6 (3... Nf6 4. 0-0) 4. Ba4) 3... Bc5?!\n"
       "4. c3 {[%clk 0:03:00] a comment\nover two lines (with a bracket)} Nf6 5. d4 exd4 6. cxd4 Bb4+ 7. Bd2 Bxd2+\n"
       "8. Nbxd2 d5 9. exd5 Nxd5 10. Qb3 Nce7 11. 0-0 0-0 12. Rfe1 c6 13. a4 $14 Qb6 14. Qxb6 axb6 1-0\n",
       "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 c2c3 g8f6 d2d4 e5d4 c3d4 c5b4 c1d2 b4d2 b1d2 d7d5 e4d5 f6d5 d1b3 c6e7 "
       "e1g1 e8g8 f1e1 c7c6 a2a4 d8b6 b3b6 a7b6",
       "1-0"},
      {"byte order mark, CR LF, clocks, glued numbers, e.p.",
       "\xEF\xBB\xBF[Event \"Rated blitz game\"]\r\n[Site \"https://example.org/abc\"]\r\n"
       "[TimeControl \"180+0\"]\r\n[Result \"0-1\"]\r\n\r\n"
       "1.e4 {[%clk 0:03:00]} 1...d5 {[%clk 0:03:00]} 2.e5 {[%clk 0:02:59]} 2...f5 3.exf6 e.p. gxf6\r\n"
       "4.Qh5+ Kd7 5.Qf7 Kc6 6.Qxf8 e5 7.Qxg8 Rxg8 0-1\r\n",
       "e2e4 d7d5 e4e5 f7f5 e5f6 g7f6 d1h5 e8d7 h5f7 d7c6 f7f8 e7e5 f8g8 h8g8", "0-1"},
      {"a set-up start, dark to move, FEN without SetUp, numbers spaced",
       "% exported by hand\n[FEN \"4k3/8/8/8/8/8/7p/R3K3 b Q - 0 40\"]\n\n"
       "40 ... h1=Q+ ; the pawn queens\n41 . Kd2 Kd7 *\n",
       "h2h1q e1d2 e8d7", "*"},
      {"no result before the next game, whose moves are not read",
       "[Event \"First\"]\n\n1. d4 d5 2. c4\n\n[Event \"Second\"]\n\n1. e4 c5 1-0\n", "d2d4 d7d5 c2c4", "*"},
      {"long algebraic with hyphens, pieces named or not, castling as the king's move",
       "[Event \"?\"]\n\n1. e2-e4 e7-e5 2. g1-f3 Nb8-c6 3. Bf1-b5 a7-a6 4. Bb5xc6 d7xc6 5. e1-g1 *\n",
       "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5c6 d7c6 e1g1", "*"},
      {"coordinates, promotions written either way, an evaluation sign",
       "[FEN \"8/P6k/8/8/8/8/6Kp/8 w - - 0 60\"]\n\n60. a7a8q h1Q+ 61. Kxh1 = 1/2-1/2\n", "a7a8q h2h1q g2h1",
       "1/2-1/2"},
  };
  // Each text must read without error to exactly the listed moves and result; comments,
  // variations, NAGs, marks, evaluation signs and move numbers glued or spaced are skipped.
  for (const TCase& c : cases) {
    TPgnGame game;
    ASSERT_EQ(ReadPgn(c.Text, game), "") << c.Name;
    EXPECT_EQ(MovesText(game.Moves), c.Moves) << c.Name;
    EXPECT_EQ(game.Result, c.Result) << c.Name;
  }
  // The tags as they were, in their order, and the set-up start.
  TPgnGame game;
  // The byte order mark and CR LF stay out of the tags: the second tag is Site, with its value as
  // written.
  ASSERT_EQ(ReadPgn(cases[1].Text, game), "");
  EXPECT_EQ(game.Tags[1], (TPgnTag{"Site", "https://example.org/abc"}));
  EXPECT_EQ(game.Tag("TimeControl"), "180+0");
  EXPECT_FALSE(game.SetUp);
  // A FEN tag without a SetUp tag still makes a set-up game, and the start keeps the FEN's side,
  // castling right and move number.
  ASSERT_EQ(ReadPgn(cases[2].Text, game), "");
  EXPECT_TRUE(game.SetUp);
  EXPECT_EQ(FenClipboardText(game.StartBoard, game.StartRights), "4k3/8/8/8/8/8/7p/R3K3 b Q - 0 40");
}

TEST(ReadPgn, MalformedTextsSayWhatIsWrongAndChangeNothing) {
  struct TCase {
    std::string Text;
    std::string Error;
  };
  // Line numbers count from 1, moves are named by full-move number and side, and long words are
  // quoted clipped to 40 characters with their length.
  const TCase cases[] = {
      {"", "The text holds no PGN game"},
      {"\xEF\xBB\xBF  \r\n{only a comment}\n; and another\n% and an escape\n", "The text holds no PGN game"},
      {"Dear friend,\nhere is the game.", "Unexpected text at line 1: \"Dear\""},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       "Unexpected text at line 1: \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK...\" (43 characters)"},
      {"[Event \"x\"]\n\n1. e4 e5\n2. Nf3 <b>Nc6</b> 1-0", "Unexpected text at line 4: \"<b>Nc6</b>\""},
      {"1. e4 e5 2. Nf6", "Move 2 for light, Nf6, is not legal in this game"},
      {"1. e4 e5 2. Nf3 Nf4!? *", "Move 2 for dark, Nf4, is not legal in this game"},
      {"[FEN \"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 5\"]\n\n5. Nd2",
       "Move 5 for light, Nd2, is ambiguous in this game: it can be Nbd2 or Nfd2"},
      {"[FEN \"rnbqkbnr/ppp\"]\n\n1. e4",
       "The FEN tag holds no position: placement: expected 8 ranks separated by \"/\", found 2 in \"rnbqkbnr/ppp\""},
      {"[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n*",
       "The FEN tag holds a position that no game can reach: light has no king"},
      {"[Event \"x\"]\n[Site \"y\n\"]\n", "Line 2 holds a tag that is not of the form [Name \"value\"]: \"[Site \"y\""},
      {"[Event x]", "Line 1 holds a tag that is not of the form [Name \"value\"]: \"[Event x]\""},
      {"[Event \"x\"]\n\n1. e4 {unclosed\n\ncomment", "The comment opened at line 3 is not closed"},
      {"1. e4\n(1. d4 (1. c4) d5\n", "The variation opened at line 2 is not closed"},
      {"1. e4 ) e5", "Unexpected text at line 1: \") e5\""},
      {"(1. e4) 1. d4", "Unexpected text at line 1: \"(1. e4) 1. d4\""},
      {"1. e4 $ e5", "Unexpected text at line 1: \"$ e5\""},
      {"1. e4 }", "Unexpected text at line 1: \"}\""},
      {std::string(MAX_PGN_TEXT + 1, ' '), "The text is too long to be read as PGN: 16777217 bytes, at most 16777216"},
  };
  for (const TCase& c : cases) {
    TPgnGame game;
    // The game starts with a move, so the final equality shows whether a failed read changed
    // anything.
    game.Moves = Moves("d2d4");
    const TPgnGame before = game;
    EXPECT_EQ(ReadPgn(c.Text, game), c.Error) << c.Text.substr(0, 80);
    EXPECT_EQ(game, before) << c.Text.substr(0, 80);
  }
}

TEST(ReadPgn, HostileTextsEndInAMessageWithoutDeepCalls) {
  // 4 MiB of one character is deep enough that a reader recursing once per bracket could run out
  // of stack, while every text stays under MAX_PGN_TEXT.
  const std::size_t big = 4 * 1024 * 1024;
  TPgnGame game;
  EXPECT_EQ(ReadPgn("1. e4 " + std::string(big, '('), game), "The variation opened at line 1 is not closed");
  // The balanced brackets open and close variations with nothing inside; they are skipped and
  // reading goes on to e5.
  EXPECT_EQ(ReadPgn("1. e4 " + std::string(big, '(') + std::string(big, ')') + " e5 *", game), "");
  EXPECT_EQ(MovesText(game.Moves), "e2e4 e7e5");
  EXPECT_EQ(ReadPgn("1. " + std::string(big, 'e'), game),
            "Unexpected text at line 1: \"" + std::string(40, 'e') + "...\" (4194304 characters)");
  // Marks glued to a move are read past, however many there are.
  EXPECT_EQ(ReadPgn("1. e4" + std::string(big, '!'), game), "");
  // Blank lines before the move text are skipped, however many there are; the move itself is still
  // judged.
  EXPECT_EQ(ReadPgn(std::string(big, '\n') + "1. e5", game), "Move 1 for light, e5, is not legal in this game");
  std::string shuffle;
  // Knights going out and back give 80000 plies that repeat the same positions, and all of them
  // must be kept.
  for (int i = 0; i < 20000; ++i) shuffle += "Nf3 Nf6 Ng1 Ng8 ";
  ASSERT_EQ(ReadPgn(shuffle, game), "");
  EXPECT_EQ(game.Moves.size(), 80000u);
}

// pgn-extract, an independent reader, takes the games we write without a complaint and
// finds the same moves in them.
TEST(WritePgn, AnIndependentReaderFindsTheSameMoves) {
  // BRV_PGN_EXTRACT is the tool's path given by the build, or empty; without an existing file the
  // test is skipped.
  const std::string tool = BRV_PGN_EXTRACT;
  if (tool.empty() || !std::filesystem::exists(tool)) GTEST_SKIP() << "pgn-extract is not installed";
  // A folder named by the process id keeps runs side by side from writing to the same files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("brovanel-pgn-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::vector<TPgnGame> games = RandomGames(40);
  // The games hold each kind of move and start that a reader may take wrong.
  int promotions = 0, castles = 0, enPassant = 0, darkStarts = 0, lightStarts = 0;
  // Replays each game to read the effects ApplyGameMove reports: a promoted piece, a rook moved by
  // castling, and a pawn taken off another square by en passant.
  for (const TPgnGame& game : games) {
    darkStarts += game.SetUp && game.StartRights.SideToMove == TSide::Dark;
    lightStarts += game.SetUp && game.StartRights.SideToMove == TSide::Light;
    TBitBoards board = game.StartBoard;
    TGameRights rights = game.StartRights;
    for (const TBoardMove& move : game.Moves) {
      TMoveEffects effects;
      ApplyGameMove(board, rights, move, rights.SideToMove, &effects);
      promotions += effects.Promoted != EMPTY_SQUARE;
      castles += effects.RookFrom.OnBoard();
      enPassant += effects.Taken.OnBoard();
    }
  }
  EXPECT_GT(promotions, 0);
  EXPECT_GT(castles, 0);
  EXPECT_GT(enPassant, 0);
  EXPECT_GT(darkStarts, 0);
  EXPECT_GT(lightStarts, 0);
  {
    // Binary mode writes the newlines as they are; the block closes the file before the tool reads
    // it.
    std::ofstream file(folder / "games.pgn", std::ios::binary);
    for (const TPgnGame& game : games) file << WritePgn(game) << "\n";
  }
  // -s: only complaints on the error output; one line of UCI moves a game.
  const std::string command = "'" + tool + "' -s -Wuci --notags --noresults -w100000 -o '" +
                              (folder / "moves.txt").string() + "' '" + (folder / "games.pgn").string() + "' 2> '" +
                              (folder / "errors.txt").string() + "'";
  const int status = std::system(command.c_str());
  std::ifstream errors(folder / "errors.txt"), moves(folder / "moves.txt");
  const std::string complaints{std::istreambuf_iterator<char>(errors), {}};
  std::vector<std::string> found;
  for (std::string line; std::getline(moves, line);)
    if (!line.empty()) found.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  // The folder is removed before any assertion, so a failing ASSERT cannot leave it behind.
  std::filesystem::remove_all(folder);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(complaints, "");
  // The tool must give one line per game, in the order written, for the per-game comparison below.
  ASSERT_EQ(found.size(), games.size());
  for (std::size_t g = 0; g < games.size(); ++g) {
    // It writes the piece of a promotion in upper case.
    std::transform(found[g].begin(), found[g].end(), found[g].begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_EQ(found[g], MovesText(games[g].Moves)) << "game " << g;
  }
}
