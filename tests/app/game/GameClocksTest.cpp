#include "app/game/GameClocks.h"

#include <gtest/gtest.h>

#include "app/game/Game.h"
#include "tests/app/game/TestMove.h"

using namespace std::chrono_literals;

namespace {

class GameClocks : public ::testing::Test {
protected:
  std::chrono::steady_clock::time_point Now{};
  TGameClocks Clocks{[this] { return Now; }};
};

// The running side's clock alone goes down; a move stops it and adds the increment; a
// period's last move brings the next period's time.
TEST_F(GameClocks, TheRunningSideSpendsAndAMoveAddsTheIncrement) {
  Clocks.Reset({TEnginePace::TKind::Clocks, 5, 5, 3});
  ASSERT_TRUE(Clocks.Enabled());
  EXPECT_EQ(Clocks.Left(TSide::Light), 300s);
  Clocks.Run(TSide::Light);
  Now += 10s;
  Clocks.Run(TSide::Light);  // goes on, not afresh
  Now += 2s;
  EXPECT_EQ(Clocks.Left(TSide::Light), 288s);
  EXPECT_EQ(Clocks.Left(TSide::Dark), 300s);
  Clocks.MoveMade(TSide::Light);
  EXPECT_EQ(Clocks.Running(), std::nullopt);
  EXPECT_EQ(Clocks.Left(TSide::Light), 291s);
  Clocks.Run(TSide::Dark);
  Now += 1500ms;
  Clocks.Stop();
  Now += 60s;
  EXPECT_EQ(Clocks.Left(TSide::Dark), 298500ms);
  // "2 moves in 1 minute": the second move brings another minute.
  Clocks.Reset({TEnginePace::TKind::Clocks, 5, 1, 0, 2});
  Clocks.Run(TSide::Dark);
  Now += 20s;
  Clocks.MoveMade(TSide::Dark);
  EXPECT_EQ(Clocks.Left(TSide::Dark), 40s);
  EXPECT_EQ(Clocks.ForEngine(TSide::Dark).MovesToGo, 1);
  Clocks.MoveMade(TSide::Dark);
  EXPECT_EQ(Clocks.Left(TSide::Dark), 100s);
  EXPECT_EQ(Clocks.ForEngine(TSide::Dark).MovesToGo, 2);
  // A time per move has no clocks.
  Clocks.Reset({TEnginePace::TKind::TimePerMove, 5});
  EXPECT_FALSE(Clocks.Enabled());
  Clocks.Run(TSide::Light);
  EXPECT_EQ(Clocks.Running(), std::nullopt);
}

// A flag falls when the running side's time is up; a reading put back brings the clocks
// back, none running.
TEST_F(GameClocks, AFlagFallsAtZeroAndAReadingPutsTheClocksBack) {
  Clocks.Reset({TEnginePace::TKind::Clocks, 5, 1, 0});
  const TGameClocks::TReading start = Clocks.Reading();
  Clocks.Run(TSide::Dark);
  Now += 59999ms;
  EXPECT_EQ(Clocks.FlagFallen(), std::nullopt);
  EXPECT_EQ(ClockText(Clocks.Left(TSide::Dark)), "0:00.0");
  Now += 1ms;
  EXPECT_EQ(Clocks.FlagFallen(), TSide::Dark);
  Clocks.Restore(start);
  EXPECT_EQ(Clocks.Running(), std::nullopt);
  EXPECT_EQ(Clocks.Reading(), start);
  EXPECT_EQ(Clocks.FlagFallen(), std::nullopt);
}

TEST(ClockText, MinutesSecondsAndTenthsUnderTenSeconds) {
  const std::pair<std::chrono::milliseconds, const char*> cases[] = {
      {300s, "5:00"},          {293999ms, "4:53"},   {10s, "0:10"},     {9999ms, "0:09.9"},
      {9400ms, "0:09.4"},      {50ms, "0:00.0"},     {-3s, "0:00.0"},   {3723s, "1:02:03"},
  };
  for (const auto& [left, text] : cases) EXPECT_EQ(ClockText(left), text) << left.count();
}

// A flag fall ends the game for the side whose time ran out, over the engine's word, and
// a take-back brings the game back.
TEST(GameTime, LosingOnTimeEndsTheGameUntilItChanges) {
  TGame game;
  ASSERT_TRUE(game.LoadFen(START_POSITION_FEN));
  ASSERT_TRUE(game.PlayUserMove(Move("e2e4"), TSide::Light).Legal);
  game.LoseOnTime(TSide::Dark);
  EXPECT_TRUE(game.IsOver());
  EXPECT_EQ(game.TimeLoss(), TSide::Dark);
  EXPECT_EQ(game.ResultText(), "1-0");
  EXPECT_FALSE(game.TakeEngineResult("resign", TSide::Light));
  game.LoseOnTime(TSide::Light);
  EXPECT_EQ(game.TimeLoss(), TSide::Dark);
  ASSERT_TRUE(game.TakeBack(1));
  EXPECT_FALSE(game.IsOver());
  EXPECT_EQ(game.ResultText(), "*");
}

}  // namespace
