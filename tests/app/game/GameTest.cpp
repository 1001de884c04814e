#include "app/game/Game.h"

#include <gtest/gtest.h>

#include "tests/app/game/TestMove.h"

#include "app/game/Pgn.h"

#include "tests/base/RecordingDialogs.h"

namespace {

TEST(Game, StartsEmptyAndNotOver) {
  const TGame game;
  EXPECT_EQ(game.Board(), TBitBoards{});
  EXPECT_EQ(game.Rights(), TGameRights{});
  EXPECT_FALSE(game.IsOver());
}

TEST(Game, BadFenChangesNothing) {
  TGame game;
  ASSERT_TRUE(game.LoadFen("4k3/8/8/3pP3/8/8/8/4K3/ w - d6 0 1"));
  const TBitBoards board = game.Board();
  const TGameRights rights = game.Rights();
  TRecordingDialogs dialogs;
  EXPECT_FALSE(game.LoadFen("rnbqxbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"));
  EXPECT_EQ(game.Board(), board);
  EXPECT_EQ(game.Rights(), rights);
  EXPECT_EQ(dialogs.Lines, std::vector<std::string>{"Bad FEN position format: placement: expected a piece letter "
                                                    "(pnbrqk, PNBRQK) or a digit 1-8 in rank 8, found \"x\""});
}

// The user's moves and the engine's go through the game and hand the move on; a
// position set as a whole takes a game back.
TEST(Game, MovesFollowTheRulesAndAPositionSetAsAWholeTakesThemBack) {
  TGame game;
  ASSERT_TRUE(game.LoadFen(START_POSITION_FEN));
  const TBitBoards start = game.Board();
  const TGameRights startRights = game.Rights();
  EXPECT_FALSE(game.PlayUserMove(Move("e2e5"), TSide::Light).Legal);
  EXPECT_EQ(game.ClipboardFen(), START_POSITION_FEN);
  const TUserMove played = game.PlayUserMove(Move("e2e4"), TSide::Light);
  EXPECT_TRUE(played.Legal);
  EXPECT_EQ(played.Text, "e2e4");
  EXPECT_EQ(game.SideToMove(), TSide::Dark);
  EXPECT_EQ(game.Apply(Move("e7e5"), TSide::Dark), TMoveResult::Applied);
  EXPECT_EQ(game.FileFen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2\r\n");
  EXPECT_FALSE(game.IsMate(TSide::Light));
  game.SetPosition(start, startRights);
  EXPECT_EQ(game.ClipboardFen(), START_POSITION_FEN);
}

TEST(Game, FoolsMateLeavesLightWithoutAMove) {
  TGame game;
  ASSERT_TRUE(game.LoadFen("rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 1"));
  EXPECT_FALSE(game.IsMate(TSide::Light));
  ASSERT_EQ(game.Apply(Move("d8h4"), TSide::Dark), TMoveResult::Applied);
  EXPECT_TRUE(game.IsMate(TSide::Light));
}

// The end is decided by the rules after every change of the position, whoever made it,
// and kept until the next; the engine's word ends a game only while the rules have not,
// and goes with the next change.
TEST(Game, TheEndIsDecidedAfterEveryChangeAndTheRulesStandOverTheEngine) {
  TGame game;
  ASSERT_TRUE(game.LoadFen("7k/5Q2/6K1/8/8/8/8/8 w - - 0 1"));
  EXPECT_EQ(game.End(), TGameEnd::None);
  ASSERT_TRUE(game.PlayUserMove(Move("f7e7"), TSide::Light).Legal);
  EXPECT_EQ(game.End(), TGameEnd::None);
  ASSERT_TRUE(game.LoadFen("7k/5Q2/6K1/8/8/8/8/8 w - - 0 1"));
  ASSERT_TRUE(game.PlayUserMove(Move("g6g5"), TSide::Light).Legal);
  EXPECT_EQ(game.End(), TGameEnd::Stalemate);
  EXPECT_FALSE(game.TakeEngineResult("0-1 {White resigns}"));
  EXPECT_EQ(game.EngineResult(), "");
  EXPECT_TRUE(game.IsOver());
  // A mate given by the engine's move, and one set up as a whole.
  ASSERT_TRUE(game.LoadFen("rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 1"));
  EXPECT_EQ(game.End(), TGameEnd::None);
  ASSERT_EQ(game.Apply(Move("d8h4"), TSide::Dark), TMoveResult::Applied);
  EXPECT_EQ(game.End(), TGameEnd::Checkmate);
  const TBitBoards mated = game.Board();
  const TGameRights rights = game.Rights();
  ASSERT_TRUE(game.LoadFen(START_POSITION_FEN));
  EXPECT_FALSE(game.IsOver());
  game.SetPosition(mated, rights);
  EXPECT_EQ(game.End(), TGameEnd::Checkmate);
  // The engine resigns a game the rules let go on: over, until the position changes.
  ASSERT_TRUE(game.LoadFen(START_POSITION_FEN));
  EXPECT_TRUE(game.TakeEngineResult("resign"));
  EXPECT_TRUE(game.IsOver());
  EXPECT_EQ(game.EngineResult(), "resign");
  ASSERT_TRUE(game.LoadFen(START_POSITION_FEN));
  EXPECT_FALSE(game.IsOver());
}

}  // namespace

namespace {

// The game keeps every move with its SAN and what undoing it needs: take-back goes back
// to the very position before (castling rights, en passant square, counters, the piece
// a pawn became, the rook of a castle, the pawn taken en passant), move by move.
TEST(GameRecord, EveryMoveIsKeptNamedAndTakenBackToThePositionBefore) {
  TGame game;
  ASSERT_TRUE(game.LoadFen("r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6 0 20"));
  EXPECT_TRUE(game.IsSetUp());
  struct TStep {
    const char* Move;
    TSide Side;
    const char* San;
    const char* Text;
    int Captured;
  };
  const TStep steps[] = {
      {"e5d6", TSide::Light, "exd6", "e5d6", DARK_PAWN},       // en passant
      {"e8g8", TSide::Dark, "O-O", "e8g8", EMPTY_SQUARE},     // castle
      {"b7a8", TSide::Light, "bxa8=Q", "b7a8q", DARK_ROOK},  // promotion with capture
  };
  std::vector<std::string> fens = {game.ClipboardFen()};
  for (const TStep& step : steps) {
    if (step.Side == TSide::Light)
      ASSERT_TRUE(game.PlayUserMove(Move(step.Move), step.Side).Legal) << step.Move;
    else
      ASSERT_EQ(game.Apply(Move(step.Move), step.Side), TMoveResult::Applied) << step.Move;
    const TPlayedMove& played = game.Moves().back();
    EXPECT_EQ(played.San, step.San);
    EXPECT_EQ(played.Text, step.Text);
    EXPECT_EQ(played.Captured, step.Captured) << step.Move;
    EXPECT_EQ(played.Side, step.Side);
    fens.push_back(game.ClipboardFen());
  }
  EXPECT_EQ(game.Moves()[1].Effects.RookFrom, Move("h8f8").From);
  EXPECT_EQ(game.Moves()[0].Effects.Taken, Move("d5d5").From);
  for (std::size_t plies = 0; plies < fens.size(); ++plies) {
    TBitBoards board;
    TGameRights rights;
    game.PositionAfter(plies, board, rights);
    EXPECT_EQ(FenClipboardText(board, rights), fens[plies]) << plies;
  }
  EXPECT_FALSE(game.TakeBack(4));
  EXPECT_EQ(game.Moves().size(), 3u);
  ASSERT_TRUE(game.TakeBack(1));
  EXPECT_EQ(game.ClipboardFen(), fens[2]);
  ASSERT_TRUE(game.TakeBack(2));
  EXPECT_EQ(game.ClipboardFen(), fens[0]);
  EXPECT_TRUE(game.Moves().empty());
  EXPECT_FALSE(game.TakeBack(1));
}

// A game that has ended by the rules or by the engine's word is taken back into play;
// its result is what PGN writes, and the number of games counts new games only.
TEST(GameRecord, ResultsAndTakingBackIntoTheGame) {
  TGame game;
  ASSERT_TRUE(game.LoadFen(START_POSITION_FEN));
  EXPECT_FALSE(game.IsSetUp());
  const unsigned first = game.GameNumber();
  for (const char* move : {"f2f3", "e7e5", "g2g4"})
    ASSERT_TRUE(game.PlayUserMove(Move(move), game.SideToMove()).Legal) << move;
  EXPECT_EQ(game.ResultText(), "*");
  ASSERT_EQ(game.Apply(Move("d8h4"), TSide::Dark), TMoveResult::Applied);
  EXPECT_EQ(game.Moves().back().San, "Qh4#");
  EXPECT_EQ(game.ResultText(), "0-1");
  EXPECT_FALSE(game.PlayUserMove(Move("a2a3"), TSide::Light).Legal);
  ASSERT_TRUE(game.TakeBack(2));
  EXPECT_FALSE(game.IsOver());
  EXPECT_EQ(game.GameNumber(), first);
  // A resignation loses for the side that resigns; a result line says its own.
  EXPECT_TRUE(game.TakeEngineResult("resign", TSide::Dark));
  EXPECT_EQ(game.ResultText(), "1-0");
  ASSERT_TRUE(game.TakeBack(1));
  EXPECT_EQ(game.ResultText(), "*");
  EXPECT_TRUE(game.TakeEngineResult("1/2-1/2 {Draw by repetition}"));
  EXPECT_EQ(game.ResultText(), "1/2-1/2");
  EXPECT_TRUE(game.TakeEngineResult("resign"));
  EXPECT_EQ(game.ResultText(), "*");
  ASSERT_TRUE(game.LoadFen(START_POSITION_FEN));
  EXPECT_EQ(game.GameNumber(), first + 1);
}

// What PGN holds of the game is read back to the same game, and a snapshot puts back
// the whole record.
TEST(GameRecord, AGameWrittenAsPgnLoadsBackAndASnapshotRestoresIt) {
  TGame game;
  ASSERT_TRUE(game.LoadFen("4k3/8/8/8/8/8/4P3/4K3 b - - 0 30"));
  for (const char* move : {"e8d7", "e2e4", "d7c6"})
    ASSERT_TRUE(game.PlayUserMove(Move(move), game.SideToMove()).Legal) << move;
  const TGame::TSnapshot kept = game.Snapshot();
  const TPgnGame pgn = game.AsPgn({{"Event", "Brovanel game"}, {"White", "Player"}});
  EXPECT_TRUE(pgn.SetUp);
  EXPECT_FALSE(pgn.Tag("Date").empty());
  TPgnGame read;
  ASSERT_EQ(ReadPgn(WritePgn(pgn), read), "");
  TGame loaded;
  int changes = 0;
  loaded.SetOnChanged([&changes] { ++changes; });
  loaded.LoadGame(read);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(loaded.ClipboardFen(), game.ClipboardFen());
  ASSERT_EQ(loaded.Moves().size(), 3u);
  EXPECT_EQ(loaded.Moves()[0].San, "Kd7");
  EXPECT_EQ(loaded.StartRights().FullMoveNumber, 30);
  ASSERT_TRUE(game.LoadFen(START_POSITION_FEN));
  game.Restore(kept);
  EXPECT_EQ(game.ClipboardFen(), loaded.ClipboardFen());
  EXPECT_EQ(game.Moves().size(), 3u);
}

}  // namespace
