#pragma once
// What an engine says while it searches: one thinking line of a Winboard engine's
// "post" output, and its "Hint:" line, read on plain strings. The UCI "info" lines give
// the same TThinking (UciProtocol.h).
//
//   ParseThinkingLine(" 6     17       22     264927 g8f6 b1c3 d7d5")
//       // Depth 6, Centipawns 17, Milliseconds 220, Nodes 264927, Pv {"g8f6", "b1c3", "d7d5"}
//   ParseHintLine("Hint: b1c3")   // "b1c3"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whether a score is the search's value or only a bound of it: an engine that finds a
// move better (or worse) than it expected says so before it knows by how much.
enum class TScoreBound { Exact, Lower, Upper };

struct TThinking {
  int Depth = 0;
  std::optional<int> Centipawns;  // from the searching side's point of view
  std::optional<int> MateIn;      // moves (not plies) to mate: > 0 the searching side mates, < 0 it is mated
  std::optional<long long> Nodes;
  std::optional<int> Milliseconds;
  std::vector<std::string>
      Pv;  // the engine's own words for the moves, as given (coordinate or SAN, move numbers dropped)
  TScoreBound Bound = TScoreBound::Exact;
  bool operator==(const TThinking&) const = default;
};

// Reads a thinking line: depth, score, time in centiseconds, nodes, then the variation
// ("9 156 1084 48000 Nf3 Nc6 Nc3"), with any blanks before and between. Nullopt for any
// other line: a move, a result, a feature, a comment, a message, a move number's line
// ("1. ... e7e5"), and phalanx's list of book moves, which searched nothing. A number
// that does not fit its field refuses the line.
//
// The score is in centipawns unless it is in the mate range of one of the engines
// (whose lines carry no name), each counting the distance to mate its own way:
//   fairymax      100000 + moves    (the protocol's own suggestion)
//   hoichess      100000 - plies
//   sjeng        1000000 - plies - 1
//   phalanx        30000 - plies
//   gnuchess       10000 - plies
// negated when the searching side is mated. Plies become moves: (plies + 1) / 2.
//
// The variation keeps the moves as the engine wrote them, less its marks: move numbers
// ("2.", "2. ..."), fail marks ("!", "!!", "??" after the first move in sjeng and
// phalanx, "(+)" and "(-)" before it in hoichess), which give the Bound (a fail high a
// lower one), and the brackets around a move: gnuchess puts the move it ponders on in
// "()", sjeng the moves it took from its table in "<>".
//
// While it ponders, gnuchess and phalanx score from their own side, hoichess from the
// side it searches for, the user's.
std::optional<TThinking> ParseThinkingLine(std::string_view line);

// The move of a "Hint: " line as the engine wrote it: "Hint: b1c3" (fairymax) gives
// "b1c3", "Hint: Nb1-c3  " (phalanx, unasked after its move when it ponders) "Nb1-c3".
// Nullopt for any other line, or one without a move.
std::optional<std::string> ParseHintLine(std::string_view line);
