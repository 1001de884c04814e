#pragma once
// Random games for the notation tests and benchmark: legal moves chosen with a given
// generator, a pawn's move half the time when there is one, so that pawns reach the
// last rank and double steps give chances to take en passant.

#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/game/Notation.h"
#include "app/game/utility.h"

// The position of a well-formed FEN text.
inline void PositionOfFen(std::string_view fen, TBitBoards& board, TGameRights& rights) {
  if (!ReadFen(fen, board, rights).empty()) throw std::invalid_argument(std::string(fen));
}

// Up to `plies` moves from the position, which `board` and `rights` follow; fewer when
// the game ends.
inline std::vector<TBoardMove> PlayRandomMoves(TBitBoards& board, TGameRights& rights, std::mt19937& random,
                                               int plies) {
  std::vector<TBoardMove> played;
  for (int ply = 0; ply < plies; ++ply) {
    const std::vector<TBoardMove> legal = LegalMoves(board, rights);
    if (legal.empty()) break;
    std::vector<TBoardMove> pawnMoves;
    for (const TBoardMove& move : legal)
      if (PieceOfSide(board, rights.SideToMove, move.From.Index()) == DARK_PAWN + SideIndex(rights.SideToMove))
        pawnMoves.push_back(move);
    const std::vector<TBoardMove>& pool = !pawnMoves.empty() && random() % 2 ? pawnMoves : legal;
    const TBoardMove move = pool[random() % pool.size()];
    ApplyGameMove(board, rights, move, rights.SideToMove);
    played.push_back(move);
  }
  return played;
}
