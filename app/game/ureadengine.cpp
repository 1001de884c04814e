/*
 * Turns an engine's raw output into hand-overs for the main thread. Execute reads fixed-size
 * blocks on the reader thread. MakeEngineChunk cuts them into parsed lines through a TLineSplitter
 * kept across reads. Gather adds each result under FMutex to a log, a list of found lines and the
 * flags the getters read, posts one Take at a time and then waits while too many bytes are
 * untaken. Take empties that state on the main thread and wakes Gather.
 */
#include "app/game/ureadengine.h"

#include <algorithm>
#include <utility>

#include "platform/ChildProcess.h"

void TLineSplitter::Add(std::string_view bytes, std::vector<std::string>& lines) {
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    std::string_view part = bytes.substr(0, end);
    // FPending never grows past MAX_LINE_LENGTH, so room never underflows; once it is 0, the rest
    // of an overlong line is dropped up to its line feed.
    std::size_t room = MAX_LINE_LENGTH - FPending.size();
    FPending.append(part.substr(0, std::min(room, part.size())));
    // With no line feed, the tail waits in FPending for the next read: reads "ab" then "c\r\nd"
    // give the line "abc" and leave "d" pending.
    if (end == std::string_view::npos) return;
    Complete(lines);
    bytes.remove_prefix(end + 1);
  }
}

void TLineSplitter::Finish(std::vector<std::string>& lines) {
  if (!FPending.empty()) Complete(lines);
}

void TLineSplitter::Complete(std::vector<std::string>& lines) {
  // Engines built for Windows end their lines with CR LF.
  if (!FPending.empty() && FPending.back() == '\r') FPending.pop_back();
  lines.push_back(std::move(FPending));
  // A moved-from string promises no contents; clearing it makes the next line start empty.
  FPending.clear();
}

TEngineChunk MakeEngineChunk(TLineSplitter& splitter, std::string_view bytes, bool ended) {
  TEngineChunk chunk;
  chunk.Text = std::string(bytes);
  chunk.Ended = ended;
  std::vector<std::string> lines;
  splitter.Add(bytes, lines);
  if (ended) splitter.Finish(lines);
  for (const std::string& line : lines) {
    TEngineLine found = ParseEngineLine(line);
    // An error of the protocol's form answers a line that was not understood: what a
    // Winboard engine says to "uci".
    if (line.rfind("Error", 0) == 0) found.Line = line;
    // Lines that say nothing are not handed over, though Text still carries them for the log.
    if (found.SaysAnything() || !found.Line.empty() || found.WinboardCommand) chunk.Found.push_back(std::move(found));
  }
  return chunk;
}

void TEngineLog::Add(std::string_view bytes) {
  while (!bytes.empty()) {
    // A new entry starts only after a line feed, so bytes that continue an open line join it, even
    // across reads and Takes.
    if (FLines.empty() || FLines.back().ends_with('\n')) FLines.emplace_back();
    std::string& line = FLines.back();
    std::size_t end = bytes.find('\n');
    std::string_view part = bytes.substr(0, end);
    // FLineLength spans Takes, so a 1500-byte line split over two Takes still keeps 1024 bytes and
    // gets one " [...]".
    std::size_t kept = std::min(part.size(), MAX_LINE_LENGTH - FLineLength);
    line.append(part.substr(0, kept));
    FLineLength += kept;
    if (kept < part.size() && !FLineCut) {
      line += " [...]";
      FLineCut = true;
    }
    if (end == std::string_view::npos) return;
    line += '\n';
    FLineLength = 0;
    FLineCut = false;
    ++FWholeLines;
    Thin();
    bytes.remove_prefix(end + 1);
  }
}

void TEngineLog::Thin() {
  // With FGoesOn set, the front entry ends a line an earlier Take began and must stay, so the
  // oldest droppable entry is index 1.
  const std::size_t oldest = FGoesOn ? 1 : 0;
  // The last entry, the line just completed, always stays; a flood keeps its newest MAX_LINES
  // lines, and FLeftOut counts the rest.
  while (FWholeLines > MAX_LINES && FLines.size() > oldest + 1) {
    FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(oldest));
    --FWholeLines;
    ++FLeftOut;
  }
}

std::string TEngineLog::Take() {
  std::string text;
  std::size_t next = 0;
  // The end of a line shown before comes first, the note only after it.
  if (FGoesOn && !FLines.empty()) text += FLines[next++];
  if (FLeftOut > 0) text += "[" + std::to_string(FLeftOut) + " lines left out]\n";
  for (; next < FLines.size(); ++next) text += FLines[next];
  if (!FLines.empty()) FGoesOn = !FLines.back().ends_with('\n');
  FLines.clear();
  FWholeLines = 0;
  FLeftOut = 0;
  return text;
}

tsreadengine::tsreadengine(TChildProcess& process, TDispatcher dispatch, TChunkHandler onChunk,
                           std::weak_ptr<void> owner)
    : FProcess(process),
      FDispatch(std::move(dispatch)),
      FOnChunk(std::move(onChunk)),
      FOwner(std::move(owner)),
      FThread([this] { Execute(); }) {}

tsreadengine::~tsreadengine() { Stop(); }

void tsreadengine::Stop() {
  // The thread is joinable only until the first Stop, so the destructor's call after an explicit
  // Stop does nothing.
  if (!FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStopping = true;
  }
  FTaken.notify_all();
  FProcess.WakeReader();
  FThread.join();
}

void tsreadengine::Execute() {
  try {
    TLineSplitter splitter;
    char buffer[CHUNK_SIZE];
    for (;;) {
      std::size_t count = 0;
      TChildProcess::TReadResult result = FProcess.ReadOutput(buffer, sizeof buffer, count);
      // Woken: the owner is stopping and drops whatever it would still be handed.
      if (result == TChildProcess::TReadResult::Woken) return;
      bool ended = result == TChildProcess::TReadResult::Ended;
      // At the end of output no bytes are passed, only the flag, so the splitter flushes its last
      // line. The loop stops once Gather reports stopping or the end has been gathered.
      if (!Gather(MakeEngineChunk(splitter, std::string_view(buffer, ended ? 0 : count), ended)) || ended) return;
    }
  } catch (...) {
    // Only a failed allocation lands here: the owner is told the output has ended, as
    // of a dead engine, so that it does not wait for a move that cannot come.
    try {
      TEngineChunk ended;
      ended.Ended = true;
      Gather(ended);
    } catch (...) {
    }
  }
}

bool tsreadengine::Gather(const TEngineChunk& found) {
  std::unique_lock<std::mutex> lock(FMutex);
  FLog.Add(found.Text);
  FFound.insert(FFound.end(), found.Found.begin(), found.Found.end());
  for (const TEngineLine& line : found.Found) {
    FFeatures.Merge(line.Features);
    if (line.Pong) FLastPong = *line.Pong;
    if (line.SaysWinboard() || line.Line.rfind("Error", 0) == 0 || line.WinboardCommand) FSpokeWinboard = true;
    switch (line.Uci.Kind) {
      case TUciLineKind::IdName:
        FUciName = line.Uci.Text;
        FSawUci = true;
        break;
      case TUciLineKind::Option:
        if (FUciOptions.size() < MAX_UCI_OPTIONS) FUciOptions.push_back(line.Uci.Option);
        FSawUci = true;
        break;
      case TUciLineKind::UciOk:
        FSawUciOk = true;
        FSawUci = true;
        break;
      case TUciLineKind::IdAuthor:
        FSawUci = true;
        break;
      case TUciLineKind::ReadyOk:
      case TUciLineKind::Other:
      case TUciLineKind::BestMove:
      case TUciLineKind::Info:
        break;
    }
  }
  // This counts the raw bytes, not the thinned log, so a flood of short lines also reaches
  // MAX_WAITING_BYTES.
  FWaitingBytes += found.Text.size();
  FEnded = FEnded || found.Ended;
  if (!found.Text.empty() || found.Ended) {
    FHeard = true;
    FLastHeard = std::chrono::steady_clock::now().time_since_epoch().count();
  }
  if (!FPosted) {
    FPosted = true;
    // The mutex is released while posting, so Take can lock it even if the dispatcher runs the
    // work before returning.
    lock.unlock();
    FDispatch([owner = FOwner, onChunk = FOnChunk, this] {
      // While the owner lives, so does this reader.
      if (!owner.lock()) return;
      onChunk(Take());
    });
    lock.lock();
  }
  // Take sets FWaitingBytes to 0 and notifies, which ends this wait; Stop ends it through
  // FStopping.
  FTaken.wait(lock, [this] { return FStopping || FWaitingBytes < MAX_WAITING_BYTES; });
  return !FStopping;
}

std::vector<TUciOption> tsreadengine::UciOptions() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FUciOptions;
}

std::string tsreadengine::UciName() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FUciName;
}

TEngineFeatures tsreadengine::Features() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FFeatures;
}

TEngineChunk tsreadengine::Take() {
  TEngineChunk taken;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    taken.Text = FLog.Take();
    taken.Found = std::exchange(FFound, {});
    // The end is reported once; a later Take returns it as false.
    taken.Ended = std::exchange(FEnded, false);
    FWaitingBytes = 0;
    FPosted = false;
  }
  FTaken.notify_all();
  return taken;
}
