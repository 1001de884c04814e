#pragma once
// The move of a Winboard move text ("e2e4", "e7e8q") for the tests; a text that is no
// move fails the test.

#include <gtest/gtest.h>

#include <string_view>

#include "app/game/utility.h"

inline TBoardMove Move(std::string_view text) {
  TBoardMove move;
  EXPECT_TRUE(ParseMoveText(text, move)) << text;
  return move;
}
