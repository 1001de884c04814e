// Games against the UCI engines that Debian ships, where they are installed, through
// the whole front end: the protocol found at the start, the user's moves, the engine's
// best moves checked and applied, a new game and a take-back while it searches, at its
// lowest strength and a second a move so that the games stay short. After every move
// the position must equal a plain replay of the moves.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "tests/app/EngineTestSupport.h"
#include "ReferenceBoard.h"
#include "app/game/Game.h"
#include "app/game/Notation.h"
#include "app/game/uloadengine.h"
#include "app/game/utility.h"
#include "tests/base/RecordingDialogs.h"

namespace {

using namespace std::chrono_literals;

struct TUciCase {
  const char* Name;  // the program in /usr/games
  TSide EngineSide;
};

void PrintTo(const TUciCase& game, std::ostream* out) {
  *out << game.Name << (game.EngineSide == TSide::Light ? " as light" : " as dark");
}

// Checks each engine move against our rules on the position before it.
class TUciCheckingBoard : public TRecordingBoard {
public:
  void StartEngineMoveAnimation(const TBoardMove& move, const TMoveEffects& effects) override {
    TRecordingBoard::StartEngineMoveAnimation(move, effects);
    EXPECT_TRUE(IsLegalMove(Before, RightsBefore, move, EngineSide)) << MoveToText(move);
  }
  TBitBoards Before{};
  TGameRights RightsBefore;
  TSide EngineSide = TSide::Dark;
};

class RealUciEngine : public ::testing::TestWithParam<TUciCase> {
protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::string("/usr/games/") + GetParam().Name))
      GTEST_SKIP() << GetParam().Name << " is not installed";
    Queue.BeforeTask = [this] {
      Board.Before = Game.Board();
      Board.RightsBefore = Game.Rights();
    };
  }
  void TearDown() override { Engine.reset(); }

  // The engine, its protocol found, playing its side from `fen`, as the board window
  // starts it: a new game from the start, then the position given.
  void Start(const char* fen) {
    const TUciCase& game = GetParam();
    Name = std::string(game.Name) + (game.EngineSide == TSide::Light ? " as light" : " as dark");
    EngineSide = Board.EngineSide = game.EngineSide;
    ASSERT_TRUE(Game.LoadFen(START_POSITION_FEN));
    // With the program's own waits: the protocol is found as the program finds it.
    Engine = tloadengine::Create(std::string("/usr/games/") + game.Name, "", Game, &Board,
                                 game.EngineSide == TSide::Light, Queue.Dispatcher(), TEngineDelays(), std::nullopt);
    ASSERT_TRUE(Engine);
    ASSERT_EQ(Engine->Protocol(), TEngineProtocol::Uci) << Name;
    // Its lowest strength, a second a move.
    TEnginePace pace;
    pace.SecondsPerMove = 1;
    pace.Strength = static_cast<int>(std::max<long long>(1, Engine->Strength().Min));
    Engine->SetPace(pace);
    if (std::string_view(fen) != START_POSITION_FEN || game.EngineSide == TSide::Light) {
      ASSERT_TRUE(Game.LoadFen(fen));
      Engine->GiveGame();
    }
    Reference = TReferenceBoard(fen);
  }

  bool EngineToMove() const { return Game.SideToMove() == EngineSide; }

  // The user's move, as the board window plays it.
  void PlayUser(const TBoardMove& move) {
    const TUserMove played = Game.PlayUserMove(move, OtherSide(EngineSide));
    ASSERT_TRUE(played.Legal) << Name << ": " << MoveToText(move);
    bool withGo = false;
    ASSERT_TRUE(Engine->UserMoved(played.Text, withGo)) << Name;
    ASSERT_TRUE(Reference.Play(played.Text)) << Name << ": " << played.Text;
  }
  void PlayRandomUser() {
    const std::vector<TBoardMove> moves = LegalMoves(Game.Board(), Game.Rights());
    ASSERT_FALSE(moves.empty()) << Name;
    PlayUser(moves[std::uniform_int_distribution<std::size_t>(0, moves.size() - 1)(Random)]);
  }
  // The engine's answer, in step with the reference; false when the game ended instead.
  bool AwaitEngineMove() {
    const std::size_t moves = Board.Animations.size();
    EXPECT_TRUE(Queue.RunUntil([&] { return Board.Animations.size() > moves || Game.IsOver() || !Engine->IsConnected(); },
                               90s))
        << Name << ": no answer\n" << Board.Received;
    EXPECT_TRUE(Recorded.Messages.empty() || Game.IsOver()) << Name << ": " << Recorded.Messages.front();
    if (Board.Animations.size() == moves) return false;
    const std::string word = MoveToText(Board.Animations.back().Move);
    EXPECT_TRUE(Reference.Play(Game.Moves().back().Text)) << Name << ": engine move " << word;
    EXPECT_EQ(FenPlacementText(Game.Board()), Reference.Placement()) << Name << " after " << word;
    return !Game.IsOver();
  }
  // Random user moves against the engine's for `plies`; false once the game has ended.
  bool PlayOn(int plies) {
    for (int i = 0; i < plies && !HasFailure(); ++i) {
      if (Game.IsOver()) return false;
      if (EngineToMove()) {
        if (!AwaitEngineMove()) return false;
      } else {
        PlayRandomUser();
      }
    }
    return !Game.IsOver();
  }
  void Finish() {
    Engine->Quit();
    Queue.RunPending();
    Engine.reset();
  }

  TGame Game;
  TRecordingDialogs Recorded;
  TUciCheckingBoard Board;
  TTaskQueue Queue;
  std::unique_ptr<tloadengine> Engine;
  TReferenceBoard Reference{START_POSITION_FEN};
  std::mt19937 Random{20261213};
  std::string Name;
  TSide EngineSide = TSide::Dark;
};

// A game from the start: the engine's moves are legal and in step with ours.
TEST_P(RealUciEngine, PlaysInStepFromTheStart) {
  Start(START_POSITION_FEN);
  PlayOn(16);
  Finish();
}

// Castling, en passant and promotion, each the user's or the engine's.
TEST_P(RealUciEngine, SpecialMovesStayInStep) {
  struct TSpecial {
    const char* Fen;
    const char* UserMove;  // nullptr: the engine moves first
  };
  const bool light = GetParam().EngineSide == TSide::Light;
  // The user castles, takes en passant and promotes; the engine's only move is a
  // promotion, and it may castle.
  const std::vector<TSpecial> cases =
      light ? std::vector<TSpecial>{{"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", "e8g8"},
                                    {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", nullptr},
                                    {"8/8/8/8/8/k7/p6K/8 b - - 0 1", "a2a1q"},
                                    {"7K/5k1P/8/8/8/8/8/8 w - - 0 1", nullptr}}
            : std::vector<TSpecial>{{"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", "e1g1"},
                                    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6"},
                                    {"8/P6k/8/8/8/8/8/K7 w - - 0 1", "a7a8q"},
                                    {"8/8/8/8/8/K7/p6k/8 b - - 0 1", nullptr}};
  for (const TSpecial& special : cases) {
    SCOPED_TRACE(special.Fen);
    Start(special.Fen);
    if (HasFatalFailure()) return;
    if (special.UserMove) {
      TBoardMove move;
      ASSERT_TRUE(ParseMoveText(special.UserMove, move));
      PlayUser(move);
    }
    if (!Game.IsOver()) AwaitEngineMove();
    Finish();
  }
}

// New Match and a take-back while the engine searches: its move of that search is
// dropped, never played, and the game goes on in step.
TEST_P(RealUciEngine, ANewGameAndATakeBackWhileItSearches) {
  Start(START_POSITION_FEN);
  ASSERT_TRUE(PlayOn(4));
  if (EngineToMove()) {
    ASSERT_TRUE(AwaitEngineMove());
  }
  PlayRandomUser();
  ASSERT_TRUE(Engine->IsSearching());
  ASSERT_TRUE(Game.LoadFen(START_POSITION_FEN));
  Engine->NewGame();
  Reference = TReferenceBoard(START_POSITION_FEN);
  const std::size_t before = Board.Animations.size();
  ASSERT_TRUE(PlayOn(4)) << Name;
  if (EngineToMove()) {
    ASSERT_TRUE(AwaitEngineMove());
  }
  PlayRandomUser();
  ASSERT_TRUE(Engine->IsSearching());
  ASSERT_TRUE(Game.TakeBack(1));
  Engine->GiveGame();
  Reference = TReferenceBoard(Game.ClipboardFen());
  ASSERT_TRUE(PlayOn(4)) << Name;
  EXPECT_GE(Board.Animations.size(), before + 4) << Name;
  // Every move it named was played, or dropped as of a game left.
  for (const std::string& note : Board.Notes) EXPECT_EQ(note.rfind("[dropped, of the game left: bestmove ", 0), 0u) << note;
  EXPECT_EQ(Board.Notes.size(), 2u) << Name;
  Finish();
}

INSTANTIATE_TEST_SUITE_P(Debian, RealUciEngine,
                         ::testing::Values(TUciCase{"stockfish", TSide::Dark}, TUciCase{"stockfish", TSide::Light},
                                           TUciCase{"toga2", TSide::Dark}, TUciCase{"toga2", TSide::Light}),
                         [](const auto& info) {
                           return std::string(info.param.Name) +
                                  (info.param.EngineSide == TSide::Light ? "Light" : "Dark");
                         });

}  // namespace
