// libFuzzer target of the PGN reader: any input ends in a message or in a game that the
// writer writes and the reader reads back to the same moves, start and result. A crash,
// a sanitizer report, an exception or a game that does not read back is a finding. Run
// it with run.sh.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/game/Pgn.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TPgnGame game;
  if (!ReadPgn(std::string_view(reinterpret_cast<const char*>(data), size), game).empty()) return 0;
  TPgnGame again;
  if (!ReadPgn(WritePgn(game), again).empty()) std::abort();
  if (again.Moves != game.Moves || again.StartBoard != game.StartBoard || again.StartRights != game.StartRights ||
      again.SetUp != game.SetUp || again.Result != game.Result)
    std::abort();
  return 0;
}
