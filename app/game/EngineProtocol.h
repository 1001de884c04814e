#pragma once
// The Winboard protocol's lines, read and classified on plain strings: what a line of
// the engine's says (features, a move, a pong, a result, a refusal), and what a line
// sent to the engine does to the game it plays. No process, thread or board here.
//
//   ParseEngineLine("1. ... e7e5").MoveText   // "e7e5"
//   CommandOfLine("usermove e2e4")            // TEngineCommand::Move

#include <optional>
#include <string>
#include <string_view>

#include "app/game/BoardMove.h"
#include "app/game/EngineThinking.h"
#include "app/game/Side.h"
#include "app/game/UciProtocol.h"

// The protocol an engine speaks: the Winboard (xboard) protocol or UCI.
enum class TEngineProtocol { Winboard, Uci };
// "Winboard" or "UCI", for the user.
constexpr const char* ProtocolName(TEngineProtocol protocol) {
  return protocol == TEngineProtocol::Uci ? "UCI" : "Winboard";
}

// What an engine's "feature" lines said of the features the program looks at; a
// feature not named stays unknown.
struct TEngineFeatures {
  std::optional<bool> SetBoard;  // "setboard=0": positions only in edit mode
  std::optional<bool> Colors;    // "colors=0": never send "white" or "black"
  std::optional<bool> Done;      // "done=1": all features said; "done=0": more to come
  std::optional<bool> Ping;      // "ping=1": answers "ping N" with "pong N"
  std::optional<std::string> MyName;  // myname="Fairy-Max 5.0b": the engine's name for the user

  bool Any() const { return SetBoard || Colors || Done || Ping || MyName; }
  // Adds what `later` said, which stands over what was said before.
  void Merge(const TEngineFeatures& later);
};

// The features a "feature" line names ("feature ping=1 setboard=0 done=1"); values in
// quotes ("myname=\"Fairy-Max 5.0b\"", "option=\"Resign -check 0\"") are passed over
// whole, so that a word inside them is never taken for a feature. Nothing for another
// line.
TEngineFeatures ParseFeatureLine(std::string_view line);

// What one line of the engine's output says.
struct TEngineLine {
  // The word after "move " at the start of the line ("move e7e5") or after a move
  // number and ". ... " there ("1. ... e7e5"): the engine's move, whatever the word
  // (empty when there is none), not yet read or checked against the board.
  bool HasMove = false;
  std::string MoveText;
  // The line itself when it holds a move, a refusal, a mate or a result, for the report
  // of a move that cannot be applied, to find the move refused and to name a line dropped.
  std::string Line;
  // "mates}" in any letter case, as in the result lines "0-1 {Black mates}" and
  // "1-0 {White Mates}".
  bool Mates = false;
  // "Illegal", "Invalid move", or an error that names a move ("Error (command not legal
  // now): e2e4"): the engine refused the last move we sent. A refusal that names a word
  // that is no move ("Invalid move: sd 3" of gnuchess, "Illegal move: hint" of phalanx)
  // refused that command instead: RefusedCommand, which is its word.
  bool Illegal = false;
  std::string RefusedCommand;
  // The whole line when it is a result ("1-0 ...", "0-1 ...", "1/2-1/2 ...") or a
  // resignation ("resign"), else empty.
  std::string Result;
  // What a line of the engine's features says ("feature setboard=0 colors=0 done=1").
  TEngineFeatures Features;
  // The number of a "pong N": the engine has read everything up to our "ping N".
  std::optional<long long> Pong;
  // A thinking line of its "post" output (ParseThinkingLine).
  std::optional<TThinking> Thinking;
  // The move of its "Hint:" line, as it wrote it.
  std::optional<std::string> Hint;
  // The line is one of the Winboard protocol's commands to the interface that the
  // program does not act on ("tellics", "telluser", "askuser", a "#" comment...).
  bool WinboardCommand = false;
  // What the line is in the UCI protocol (ParseUciLine); Kind Other for any other line.
  // The engine object reads a line by its engine's protocol: one of these fields or the
  // others, never both.
  TUciLine Uci;

  bool SaysAnything() const { return SaysWinboard() || Uci.Kind != TUciLineKind::Other; }
  // Whether the line says anything in the Winboard protocol.
  bool SaysWinboard() const {
    return HasMove || Mates || Illegal || !RefusedCommand.empty() || !Result.empty() || Features.Any() || Pong ||
           Thinking || Hint;
  }
  // A move, a mate or a result: what the engine says of the game it plays.
  bool SaysOfItsGame() const { return HasMove || Mates || !Result.empty(); }
};

// Reads one line (without its line end). A line holding "My move is" or a refusal
// never yields a move: the first repeats a move in the engine's other notation, the
// second quotes the move it refused. Comment lines ("# best move e2e4") and messages
// ("telluser I would remove e2e4") yield none either: a move starts its line.
TEngineLine ParseEngineLine(std::string_view line);

// The move an engine playing `engineSide` means by a move word of ParseEngineLine:
// a castle word is its king's move of two columns. False for a word that names none.
bool EngineMoveOfText(std::string_view text, TSide engineSide, TBoardMove& move);

// What a line sent to the engine does to the game it plays.
enum class TEngineCommand {
  Other,      // nothing: "post", "hint", "?", "ping 3", an option
  Go,         // "go": leaves force mode and plays the side to move at once
  Force,      // "force": plays neither side, takes moves as given
  New,        // "new": a new game from the start, the engine playing dark
  Move,       // a move of the game ("e2e4", "e1g1", "O-O", "usermove e2e4")
  SetsUpGame  // "undo", "remove", "setboard", "edit", "white", "black", "playother", and
              // "analyze" (it analyses instead of playing) and "result" (ends its game);
              // UCI's "position", "ucinewgame" and "stop"
};

// The command a line sent to the engine gives, by its first word.
TEngineCommand CommandOfLine(std::string_view line);
