// How an engine starts as the program starts it, with the program's own waits: each
// engine is loaded RUNS times with its protocol known (as every load after the first),
// and RUNS times with it to be found (the first load of an engine file). The table says
// how many loads it spoke in (said anything within ten seconds; gnuchess can otherwise
// stall at its start for good, see TChildProcess::ReleaseCpus), the protocol found, and
// the ms from the load to the engine's start, from which the board is the user's, both
// ways: finding the protocol must not slow a Winboard engine's start. An engine that
// says nothing has started at the end of the wait for its features.
//   ./build/bench/engine_start_bench [RUNS] [ENGINE...]   (10 runs of the five Winboard
//   and the two UCI engines of the build's engine folder by default; a named engine is
//   taken as Winboard where its protocol is known, unless it is found to be UCI)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/game/Game.h"
#include "EngineBenchLoop.h"
#include "app/game/uloadengine.h"
#include "base/Dialogs.h"

namespace {

using TClock = std::chrono::steady_clock;

class THeard : public TEngineBoard {
public:
  void StartEngineMoveAnimation(const TBoardMove&, const TMoveEffects&) override {}
  void AppendEngineOutput(const std::string& text) override { Spoke = Spoke || !text.empty(); }
  void AppendSentCommand(const std::string&) override {}
  void AppendEngineNote(const std::string&) override {}
  void ShowEngineStatus(const std::string&) override {}
  void ShowEngineNotice(const std::string&) override {}
  void TellUser(const std::string& text) override { std::fprintf(stderr, "told: %s\n", text.c_str()); }
  bool Spoke = false;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

struct TStarts {
  int Spoke = 0;
  std::vector<double> Started;
  std::optional<TEngineProtocol> Found;
};

// Loads the engine RUNS times with the protocol given (nullopt: to be found).
TStarts Load(const std::string& path, int runs, std::optional<TEngineProtocol> protocol) {
  TStarts starts;
  for (int run = 0; run < runs; ++run) {
    bench::TEngineLoop loop;
    TGame game;
    game.LoadFen(START_POSITION_FEN);
    THeard heard;
    const auto loaded = TClock::now();
    auto engine = tloadengine::Start(path, "", game, &heard, false, loop.Dispatcher(), loop.Scheduler(), nullptr,
                                     TEngineDelays(), protocol);
    if (!engine) return starts;
    loop.RunUntil([&] { return engine->HasStarted() || !engine->IsConnected(); }, loaded + std::chrono::seconds(60));
    starts.Started.push_back(std::chrono::duration<double, std::milli>(TClock::now() - loaded).count());
    if (engine->HasStarted()) starts.Found = engine->Protocol();
    loop.RunUntil([&] { return heard.Spoke; }, loaded + std::chrono::seconds(10));
    starts.Spoke += heard.Spoke;
    engine.reset();
  }
  return starts;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 10;
  std::vector<std::string> engines;
  for (int i = 2; i < argc; ++i) engines.push_back(argv[i]);
  if (engines.empty())
    for (const char* name : {"fairymax", "gnuchess", "phalanx", "sjeng", "hoichess", "stockfish", "toga2"})
      engines.push_back(std::string(BRV_ENGINE_FOLDER) + "/" + name);
  std::printf("%-10s %5s %6s %-9s %11s %9s %11s %9s   ms from the load\n", "engine", "loads", "spoke", "protocol",
              "known", "max", "found", "max");
  for (const std::string& path : engines) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (!std::filesystem::exists(path)) {
      std::printf("%-10s not installed\n", name.c_str());
      continue;
    }
    const TStarts found = Load(path, runs, std::nullopt);
    if (found.Started.empty()) return 1;
    const TStarts known = Load(path, runs, found.Found.value_or(TEngineProtocol::Winboard));
    if (known.Started.empty()) return 1;
    std::printf("%-10s %5d %6d %-9s %11.0f %9.0f %11.0f %9.0f\n", name.c_str(), 2 * runs, known.Spoke + found.Spoke,
                found.Found ? ProtocolName(*found.Found) : "refused", Median(known.Started),
                *std::max_element(known.Started.begin(), known.Started.end()), Median(found.Started),
                *std::max_element(found.Started.begin(), found.Started.end()));
    std::fflush(stdout);
  }
  return 0;
}
