// Notation at the speed a move list and a file open need: reading a 300-ply PGN game
// with every move checked and replayed, writing it, and the SAN of one move of a
// middle-game position.

#include <benchmark/benchmark.h>

#include <stdexcept>

#include "app/game/Notation.h"
#include "app/game/Pgn.h"
#include "tests/app/game/RandomGames.h"

namespace {

constexpr int GAME_PLIES = 300;
constexpr char MIDDLE_GAME_FEN[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// The first random game of the seeds in turn that lasts GAME_PLIES plies.
TPgnGame LongGame() {
  for (unsigned seed = 1; seed < 1000; ++seed) {
    std::mt19937 random(seed);
    TPgnGame game;
    TBitBoards board = game.StartBoard;
    TGameRights rights = game.StartRights;
    game.Moves = PlayRandomMoves(board, rights, random, GAME_PLIES);
    if (game.Moves.size() == GAME_PLIES) return game;
  }
  throw std::runtime_error("no random game lasts " + std::to_string(GAME_PLIES) + " plies");
}

void ReadPgnGame(benchmark::State& state) {
  const std::string text = WritePgn(LongGame());
  TPgnGame game;
  for (auto _ : state) {
    if (!ReadPgn(text, game).empty()) state.SkipWithError("the game does not read back");
    benchmark::DoNotOptimize(game);
  }
  state.SetLabel(std::to_string(game.Moves.size()) + " plies, " + std::to_string(text.size()) + " bytes");
}

void WritePgnGame(benchmark::State& state) {
  const TPgnGame game = LongGame();
  for (auto _ : state) benchmark::DoNotOptimize(WritePgn(game));
}

// Qxf6: a capture, whose SAN looks for another queen that could take too and for a check.
void SanOfOneMove(benchmark::State& state) {
  TBitBoards board;
  TGameRights rights;
  PositionOfFen(MIDDLE_GAME_FEN, board, rights);
  const TBoardMove move{{3, 3}, {6, 3}};
  for (auto _ : state) benchmark::DoNotOptimize(SanOfMove(board, rights, move));
  state.SetLabel(SanOfMove(board, rights, move));
}

void SanOfEveryLegalMove(benchmark::State& state) {
  TBitBoards board;
  TGameRights rights;
  PositionOfFen(MIDDLE_GAME_FEN, board, rights);
  for (auto _ : state)
    for (const TBoardMove& move : LegalMoves(board, rights)) benchmark::DoNotOptimize(SanOfMove(board, rights, move));
}

}  // namespace

BENCHMARK(ReadPgnGame)->Unit(benchmark::kMicrosecond);
BENCHMARK(WritePgnGame)->Unit(benchmark::kMicrosecond);
BENCHMARK(SanOfOneMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(SanOfEveryLegalMove)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
