// How well each installed engine keeps the pace the user chooses (Game > Engine Pace),
// through the engine object as the board window drives it: a fresh engine for each
// choice (gnuchess keeps "st" over a later "level"), its pace set right after its
// start, the game's clocks read from the bench's TGameClocks, random legal user moves
// answered at once, the engine playing dark. An engine move is timed from the line that
// starts its search being written (the user's move, or "go") to its move being handled.
// The choices: a time per move of 1 s (and 5 s with --five), a depth limit of 3 plies
// beside 1 s a move, and clocks of 1 minute a game without and with a 1 s increment,
// each played until the engine has made its moves or the game ends (random moves are
// mated soon: --games plays more). The clocks are fed the measured move times; an
// engine whose clock reaches zero loses on time, and the game ends there as in the
// program. A row per engine and game: the median and longest move, the target, the
// depth its last thinking line reached, and with clocks each side's time used and left.
//   ./build/bench/engine_pace_bench [--five] [--moves N] [--clock-moves N] [--games N]
//                                   [--log] [ENGINE...]
//   (10 timed moves a time or depth choice, 40 a clocks game, one game of each clock;
//   the five Winboard and the two UCI engines of the build's engine folder, or those
//   named: a launcher's name there, or a path, its protocol found as at a first load;
//   --log writes the conversations to standard error). A choice is named by its Winboard
//   lines; a UCI engine gets the same pace as "go movetime", "go depth" or "go wtime ...".

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "EngineBenchLoop.h"
#include "app/game/EnginePace.h"
#include "app/game/Game.h"
#include "app/game/GameClocks.h"
#include "app/game/uloadengine.h"
#include "app/game/utility.h"

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr TSide ENGINE_SIDE = TSide::Dark;
constexpr TSide USER_SIDE = TSide::Light;

const char USAGE[] =
    "usage: engine_pace_bench [--five] [--moves N] [--clock-moves N] [--games N] [--log] [ENGINE...]\n";

double SecondsOf(TClock::duration span) { return std::chrono::duration<double>(span).count(); }

// One choice the user can make in the Engine Pace dialogue.
struct TChoice {
  TEnginePace Pace;
  int EngineMoves = 0;  // the engine moves timed in a game, at most
  int Games = 1;
};

// The choice as the engine is told it: "st 1, sd 3", "level 0 1 0".
std::string LabelOf(const TEnginePace& pace) {
  std::string label;
  for (const std::string& line : WinboardPaceLines(pace)) label += (label.empty() ? "" : ", ") + line;
  return label;
}

// The board window's side of the engine object, reduced to what the bench times: when
// the line that starts the engine's search is written, when its move is handled, and
// how the game went on.
class TTimingBoard : public TEngineBoard {
public:
  void StartEngineMoveAnimation(const TBoardMove&, const TMoveEffects&) override {
    MoveHandledAt = TClock::now();
    ++EngineMoves;
    if (OnEngineMove) OnEngineMove();
  }
  void AppendEngineOutput(const std::string& text) override {
    if (Log) std::fputs(text.c_str(), stderr);
  }
  void AppendSentCommand(const std::string& text) override {
    if (Log) std::fprintf(stderr, "> %s\n", text.c_str());
    if (AwaitedLine.empty() || (text != AwaitedLine && !(AwaitedLine == "go" && text.rfind("go ", 0) == 0))) return;
    AwaitedLine.clear();
    SearchStartedAt = TClock::now();
    Depth = 0;
    if (OnSearchStart) OnSearchStart();
  }
  void AppendEngineNote(const std::string&) override {}
  void ShowEngineStatus(const std::string& text) override { Status = text; }
  void ShowEngineNotice(const std::string&) override {}
  // The board window takes back a user's move that the engine refused; the bench ends
  // the game there instead. Refusals of other lines do not name that move.
  bool TakeBackUserMove(const std::string& refusal) override {
    if (!UserMove.empty() && refusal.find(UserMove) != std::string::npos) Refusal = refusal;
    return false;
  }
  void EngineThinking(const TThinking& thinking) override { Depth = thinking.Depth; }
  void TellUser(const std::string& text) override { Told = text; }

  // The conversation goes to standard error (--log).
  bool Log = false;
  // The user's last move, as sent.
  std::string UserMove;
  // The line whose writing starts the search that is timed ("go" stands for a UCI "go"
  // with its pace too); cleared once written.
  std::string AwaitedLine;
  std::optional<TClock::time_point> SearchStartedAt;
  TClock::time_point MoveHandledAt;
  std::size_t EngineMoves = 0;
  int Depth = 0;  // of the engine's last thinking line in the search timed
  std::string Status;
  std::string Refusal;
  std::string Told;
  std::function<void()> OnSearchStart;
  std::function<void()> OnEngineMove;
};

// What one engine did under one choice.
struct TRow {
  std::string Engine;
  std::string Choice;
  TEnginePace Pace;
  std::vector<double> Seconds;  // each timed move's
  std::vector<double> Depths;   // reached in each timed move's search, where it said
  double EngineUsed = 0;
  double UserUsed = 0;
  double EngineLeft = 0;
  double UserLeft = 0;
  bool LostOnTime = false;
  std::string End;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A legal move of `side` on `game` chosen by `random`; false when there is none.
bool RandomMove(const TGame& game, TSide side, std::mt19937& random, TBoardMove& chosen) {
  std::vector<TBoardMove> moves;
  for (int from = 0; from < 64; ++from) {
    if (PieceOfSide(game.Board(), side, from) == EMPTY_SQUARE) continue;
    for (int to = 0; to < 64; ++to) {
      const TBoardMove move{{from / 8 + 1, from % 8 + 1}, {to / 8 + 1, to % 8 + 1}, 0};
      if (game.IsLegal(move, side)) moves.push_back(move);
    }
  }
  if (moves.empty()) return false;
  chosen = moves[std::uniform_int_distribution<std::size_t>(0, moves.size() - 1)(random)];
  return true;
}

// How the game on the board ended, in a few words.
std::string GameEndWords(const TGame& game) {
  if (game.TimeLoss()) return "lost on time";
  if (!game.EngineResult().empty()) return "engine: " + game.EngineResult();
  if (game.End() == TGameEnd::Checkmate) return game.SideToMove() == ENGINE_SIDE ? "engine mated" : "user mated";
  if (game.End() == TGameEnd::Stalemate) return "stalemate";
  return "over";
}

// How long the bench waits for a move before it counts the engine as not answering.
TClock::duration AnswerWait(const TEnginePace& pace) {
  if (pace.Kind == TEnginePace::TKind::TimePerMove) return std::chrono::seconds(4 * pace.SecondsPerMove + 30);
  // With clocks the flag falls first.
  return std::chrono::minutes(pace.ClockMinutes) + 120s;
}

// A fresh engine `path` plays a game at `choice`; its moves are timed.
TRow PlayChoice(const std::string& path, const TChoice& choice, unsigned seed, bool log) {
  TRow row;
  row.Engine = std::filesystem::path(path).filename().string();
  row.Choice = LabelOf(choice.Pace);
  row.Pace = choice.Pace;
  bench::TEngineLoop loop;
  TGame game;
  game.LoadFen(START_POSITION_FEN);
  TTimingBoard board;
  board.Log = log;
  // The clocks follow the measured times: at a search's start and at its move they read
  // the moment measured, else the time now.
  std::optional<TClock::time_point> clockAt;
  TGameClocks clocks([&clockAt] { return clockAt.value_or(TClock::now()); });
  clocks.Reset(choice.Pace);
  auto engine = tloadengine::Start(path, "", game, &board, false, loop.Dispatcher(), loop.Scheduler(), nullptr,
                                   TEngineDelays(), std::nullopt);
  if (!engine) {
    row.End = "did not start";
    return row;
  }
  // As the board window does, right after the start: the opening tells the pace.
  engine->SetPace(choice.Pace);
  engine->SetClocks([&clocks]() -> std::optional<TEngineClocks> {
    if (!clocks.Enabled()) return std::nullopt;
    return clocks.ForEngine(ENGINE_SIDE);
  });
  loop.RunUntil([&] { return engine->HasStarted() || !engine->IsConnected(); }, TClock::now() + 60s);
  if (!engine->HasStarted()) {
    row.End = "did not start" + (board.Status.empty() ? std::string() : ": " + board.Status);
    return row;
  }

  board.OnSearchStart = [&] {
    clockAt = board.SearchStartedAt;
    clocks.Run(ENGINE_SIDE);
    clockAt.reset();
  };
  // The flag may fall between two looks of the wait: the move then comes too late.
  board.OnEngineMove = [&] {
    if (!clocks.Enabled()) return;
    clockAt = board.MoveHandledAt;
    row.LostOnTime = row.LostOnTime || clocks.FlagFallen() == ENGINE_SIDE;
    clocks.MoveMade(ENGINE_SIDE);
    clocks.Run(USER_SIDE);
    clockAt.reset();
  };
  std::mt19937 random(seed);
  TClock::time_point userTurnFrom = TClock::now();
  int timed = 0;
  while (timed < choice.EngineMoves && row.End.empty()) {
    TBoardMove move;
    if (game.IsOver() || !RandomMove(game, USER_SIDE, random, move)) {
      row.End = GameEndWords(game);
      break;
    }
    const TUserMove played = game.PlayUserMove(move, USER_SIDE);
    clocks.MoveMade(USER_SIDE);
    row.UserUsed += SecondsOf(TClock::now() - userTurnFrom);
    // As the board window sends a user's move (TFormOpengl::SendUserMove).
    board.UserMove = played.Text;
    // Its search starts with the move written, or the "go" after it (in force mode, and
    // every UCI search).
    board.AwaitedLine = game.IsOver() ? std::string()
                        : engine->Protocol() == TEngineProtocol::Uci || engine->InForceMode() ? "go"
                                                                                               : played.Text;
    board.SearchStartedAt.reset();
    bool withGo = false;
    if (!engine->UserMoved(played.Text, withGo)) {
      row.End = "write failed";
      break;
    }
    if (game.IsOver()) {
      row.End = GameEndWords(game);
      break;
    }
    const std::size_t movesBefore = board.EngineMoves;
    const bool answered = loop.RunUntil(
        [&] {
          return board.EngineMoves > movesBefore || game.IsOver() || !board.Status.empty() || !board.Refusal.empty() ||
                 !engine->IsConnected() || clocks.FlagFallen() == ENGINE_SIDE;
        },
        TClock::now() + AnswerWait(choice.Pace));
    if (board.EngineMoves > movesBefore) {
      userTurnFrom = board.MoveHandledAt;
      if (board.SearchStartedAt) {
        const double seconds = SecondsOf(board.MoveHandledAt - *board.SearchStartedAt);
        row.Seconds.push_back(seconds);
        row.EngineUsed += seconds;
        if (board.Depth > 0) row.Depths.push_back(board.Depth);
      }
      ++timed;
      if (row.LostOnTime) row.End = "lost on time at move " + std::to_string(timed);
      continue;
    }
    if (clocks.FlagFallen() == ENGINE_SIDE) {
      // As the board window's clock does (TFormOpengl::TickClocks).
      row.LostOnTime = true;
      if (board.SearchStartedAt) row.EngineUsed += SecondsOf(TClock::now() - *board.SearchStartedAt);
      clocks.Stop();
      game.LoseOnTime(ENGINE_SIDE);
      engine->TellResult(game.ResultText(), std::string("Dark") + LOSES_ON_TIME_TEXT);
      row.End = "lost on time at move " + std::to_string(timed + 1);
    } else if (!answered) {
      row.End = "no answer in " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(AnswerWait(choice.Pace)).count()) + " s";
    } else if (!board.Refusal.empty()) {
      row.End = "refused: " + board.Refusal;
    } else if (!board.Status.empty()) {
      row.End = board.Status;
    } else if (!engine->IsConnected()) {
      row.End = "gone";
    } else {
      row.End = GameEndWords(game);
    }
  }
  if (row.End.empty()) row.End = std::to_string(timed) + " moves";
  clocks.Stop();
  row.EngineLeft = std::chrono::duration<double>(clocks.Left(ENGINE_SIDE)).count();
  row.UserLeft = std::chrono::duration<double>(clocks.Left(USER_SIDE)).count();
  engine.reset();
  return row;
}

void PrintHeader() {
  std::printf("%-9s %-11s %5s %8s %7s %7s %5s %9s %7s %9s %7s  %s\n", "engine", "choice", "moves", "median s",
              "max s", "target", "depth", "eng used", "left", "user used", "left", "end");
}

void PrintRow(const TRow& row) {
  const bool clocks = row.Pace.Kind == TEnginePace::TKind::Clocks;
  char target[32];
  if (clocks)
    std::snprintf(target, sizeof target, "%d+%d", row.Pace.ClockMinutes * 60, row.Pace.IncrementSeconds);
  else
    std::snprintf(target, sizeof target, "%d", row.Pace.SecondsPerMove);
  std::printf("%-9s %-11s %5zu %8.2f %7.2f %7s %5.0f", row.Engine.c_str(), row.Choice.c_str(), row.Seconds.size(),
              Median(row.Seconds), row.Seconds.empty() ? 0 : *std::max_element(row.Seconds.begin(), row.Seconds.end()),
              target, Median(row.Depths));
  if (clocks)
    std::printf(" %9.1f %7.1f %9.1f %7.1f", row.EngineUsed, row.EngineLeft, row.UserUsed, row.UserLeft);
  else
    std::printf(" %9s %7s %9s %7s", "-", "-", "-", "-");
  std::printf("  %s%s\n", row.End.c_str(), row.LostOnTime && row.End.rfind("lost", 0) != 0 ? " (lost on time)" : "");
  std::fflush(stdout);
}

// A positive number from the command line, or nothing.
std::optional<int> CountOf(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 100000) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  bool five = false;
  bool log = false;
  int moves = 10;
  int clockMoves = 40;
  int games = 1;
  std::vector<std::string> engines;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--five") {
      five = true;
    } else if (arg == "--log") {
      log = true;
    } else if ((arg == "--moves" || arg == "--clock-moves" || arg == "--games") && i + 1 < argc &&
               CountOf(argv[i + 1])) {
      (arg == "--moves" ? moves : arg == "--games" ? games : clockMoves) = *CountOf(argv[++i]);
    } else if (arg.rfind("-", 0) == 0) {
      std::fputs(USAGE, stderr);
      return 2;
    } else {
      engines.push_back(arg.find('/') == std::string::npos ? std::string(BRV_ENGINE_FOLDER) + "/" + arg : arg);
    }
  }
  if (engines.empty())
    for (const char* name : {"fairymax", "gnuchess", "phalanx", "sjeng", "hoichess", "stockfish", "toga2"})
      engines.push_back(std::string(BRV_ENGINE_FOLDER) + "/" + name);

  std::vector<TChoice> choices;
  choices.push_back({{.Kind = TEnginePace::TKind::TimePerMove, .SecondsPerMove = 1}, moves});
  if (five) choices.push_back({{.Kind = TEnginePace::TKind::TimePerMove, .SecondsPerMove = 5}, moves});
  choices.push_back({{.Kind = TEnginePace::TKind::TimePerMove, .SecondsPerMove = 1, .DepthLimit = 3}, moves});
  choices.push_back({{.Kind = TEnginePace::TKind::Clocks, .ClockMinutes = 1, .IncrementSeconds = 0}, clockMoves, games});
  choices.push_back({{.Kind = TEnginePace::TKind::Clocks, .ClockMinutes = 1, .IncrementSeconds = 1}, clockMoves, games});

  PrintHeader();
  for (const std::string& path : engines) {
    if (!std::filesystem::exists(path)) {
      std::printf("%-9s not installed\n", std::filesystem::path(path).filename().c_str());
      continue;
    }
    unsigned seed = 20240611;
    for (const TChoice& choice : choices)
      for (int game = 0; game < choice.Games; ++game) PrintRow(PlayChoice(path, choice, seed++, log));
  }
  return 0;
}
