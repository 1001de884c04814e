// How an engine starts as the program starts it, with the program's own waits: each
// engine is loaded RUNS times, and the table says how many loads it spoke in (said
// anything within ten seconds; gnuchess can otherwise stall at its start for good, see
// TChildProcess::ReleaseCpus) and the ms from the load to the engine's start, from
// which the board is the user's. An engine that says nothing has started at the end
// of the wait for its features.
//   ./build/bench/engine_start_bench [RUNS] [ENGINE...]   (10 runs of the five
//   engines of the build's engine folder by default)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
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

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 10;
  std::vector<std::string> engines;
  for (int i = 2; i < argc; ++i) engines.push_back(argv[i]);
  if (engines.empty())
    for (const char* name : {"fairymax", "gnuchess", "phalanx", "sjeng", "hoichess"})
      engines.push_back(std::string(BRV_ENGINE_FOLDER) + "/" + name);
  std::printf("%-10s %5s %6s %11s %9s   ms from the load\n", "engine", "loads", "spoke", "started", "max");
  for (const std::string& path : engines) {
    if (!std::filesystem::exists(path)) {
      std::printf("%-10s not installed\n", std::filesystem::path(path).filename().c_str());
      continue;
    }
    int spoke = 0;
    std::vector<double> started;
    for (int run = 0; run < runs; ++run) {
      bench::TEngineLoop loop;
      TGame game;
      game.LoadFen(START_POSITION_FEN);
      THeard heard;
      const auto loaded = TClock::now();
      auto engine = tloadengine::Start(path, "", game, &heard, false, loop.Dispatcher(), loop.Scheduler(), nullptr);
      if (!engine) return 1;
      loop.RunUntil([&] { return engine->HasStarted(); }, loaded + std::chrono::seconds(60));
      started.push_back(std::chrono::duration<double, std::milli>(TClock::now() - loaded).count());
      loop.RunUntil([&] { return heard.Spoke; }, loaded + std::chrono::seconds(10));
      spoke += heard.Spoke;
      engine.reset();
    }
    std::printf("%-10s %5d %6d %11.0f %9.0f\n", std::filesystem::path(path).filename().c_str(), runs, spoke,
                Median(started), *std::max_element(started.begin(), started.end()));
    std::fflush(stdout);
  }
  return 0;
}
