#pragma once
// Standard Algebraic Notation on a position: the legal moves of the side to move, the
// SAN of one of them, and the move a SAN text names. Plain code on the bitboards and
// rights, with the rules of utility.h; the PGN reader and writer (Pgn.h) build on it.
//
//   SanOfMove(board, rights, {{1, 7}, {3, 6}})   // "Nc3" from the start (b1c3)
//   MoveOfSan(board, rights, "Nc3", move)        // "" and move = b1c3

#include <string>
#include <string_view>
#include <vector>

#include "app/game/BoardMove.h"
#include "app/game/maindefine.h"

// Every legal move of the side to move (rights.SideToMove), a promotion once for each
// piece ('q', 'r', 'b', 'n'; any other move with Promotion 0), ordered by from-square,
// then to-square (h1 = 0 ... a8 = 63), then promotion piece in that order.
std::vector<TBoardMove> LegalMoves(const TBitBoards& board, const TGameRights& rights);

// The SAN of `move` for the side to move: "e4", "exd5", "Nbd7", "R1e2", "Qh4e1", "O-O",
// "O-O-O", "e8=Q", "exd8=N+", "Qxf7#". The from-square's file, else its rank, else both
// are written only where another piece of the kind could go there too; en passant is
// the plain capture ("exd6"); a promotion of 0 is a queen. Empty for a move that is not
// legal in the position.
std::string SanOfMove(const TBitBoards& board, const TGameRights& rights, const TBoardMove& move);
// SanOfMove of a move the caller knows to be legal (the game, which has asked the rules
// already): the rules are not asked about it again.
std::string SanOfLegalMove(const TBitBoards& board, const TGameRights& rights, const TBoardMove& move);

// How a move text was read (ReadSan).
enum class TSanFault { None, Unreadable, NotLegal, Ambiguous };
struct TSanReading {
  TSanFault Fault = TSanFault::None;
  TBoardMove Move;                   // the move, when Fault is None
  std::vector<std::string> Choices;  // the SAN of each move it can be, sorted, when Ambiguous
  std::string Text;                  // the move proper, without signs, marks and " e.p."
};

// Reads one move text for the side to move, as other programs write it: SAN with or
// without "+"/"#", with "!"/"?" marks ("e4!?"), " e.p." after it, castling as "O-O",
// "0-0", "O-O-O" or "0-0-0", more of the from-square than needed ("Ngf3", "Qh4e1"), a
// promotion as "e8=Q" or "e8Q" (a queen when its piece is left out), "P" before a
// pawn's move, "-" between the squares ("Ng1-f3"); and the coordinate form of the
// engines ("e2e4", "e7e8q"). A promotion comes back with its letter in lower case.
TSanReading ReadSan(const TBitBoards& board, const TGameRights& rights, std::string_view san);

// ReadSan with its verdict as a message: empty on success with `move` set; else what is
// wrong, `move` unchanged: "not a move: \"e9\"", "not a legal move here: Nf3",
// "ambiguous: Nd7 can be Nbd7 or Nfd7".
std::string MoveOfSan(const TBitBoards& board, const TGameRights& rights, std::string_view san, TBoardMove& move);

// "a, b or c": the choices of an ambiguous move, for messages.
std::string ChoicesText(const std::vector<std::string>& choices);
