// Seeds of the PGN reader's fuzz target, one file each: random games as the writer
// writes them, from the start and from set-up positions, and one as other programs
// write it, with comments, variations, NAGs, clocks and CR LF.
//   pgn_seeds FOLDER

#include <fstream>
#include <iostream>

#include "app/game/Pgn.h"
#include "tests/app/game/RandomGames.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pgn_seeds FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  std::mt19937 random(77);
  for (int g = 0; g < 8; ++g) {
    TPgnGame game;
    TBitBoards board = game.StartBoard;
    TGameRights rights = game.StartRights;
    if (g % 2 == 1) {
      PlayRandomMoves(board, rights, random, 20 + g / 2 % 2);
      game.SetUp = true;
      game.StartBoard = board;
      game.StartRights = rights;
    }
    game.Moves = PlayRandomMoves(board, rights, random, 30 + g * 10);
    std::ofstream(folder + "/random" + std::to_string(g) + ".pgn", std::ios::binary) << WritePgn(game);
  }
  std::ofstream(folder + "/annotated.pgn", std::ios::binary)
      << "\xEF\xBB\xBF[Event \"Casual\"]\r\n[White \"A\"]\r\n[Result \"1-0\"]\r\n\r\n"
         "1.e4 {[%clk 0:03:00]} e5 2. Nf3 $1 Nc6 3. Bc4!? (3. Bb5 a6 (3... Nf6 4. 0-0) 4. Ba4) 3... Bc5?!\r\n"
         "4. c3 ; a plan\r\n% escaped\r\n4... Nf6 5. d4 exd4 6. cxd4 Bb4+ 7. Bd2 Bxd2+ 8. Nbxd2 d5 1-0\r\n";
  return 0;
}
