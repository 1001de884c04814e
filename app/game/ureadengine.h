#pragma once
// The engine reader: a thread that reads everything the engine writes, cuts it into
// whole lines, reads each (EngineProtocol.h), and posts what it found to the main
// thread. There the engine object (uloadengine.h) judges and acts on each line, so that
// the position, the calls into the rules library and the board window are only ever
// touched by the main thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/game/EngineProtocol.h"

class TChildProcess;

// Runs a piece of work on the main thread, later (the program posts it to the Qt
// event loop; tests to a queue they run by hand). Called from the reader thread.
using TDispatcher = std::function<void(std::function<void()>)>;

// Cuts a stream of output into whole lines, however the reads split it.
class TLineSplitter {
public:
  // Longer lines keep their first MAX_LINE_LENGTH bytes; the rest is dropped, so an
  // engine printing without end cannot use up the memory.
  static constexpr std::size_t MAX_LINE_LENGTH = 64 * 1024;

  // Adds the bytes of one read and appends the lines they complete to `lines`, without
  // their line feed or a carriage return before it.
  void Add(std::string_view bytes, std::vector<std::string>& lines);
  // The output has ended: appends a last line that had no line feed, if any.
  void Finish(std::vector<std::string>& lines);

private:
  void Complete(std::vector<std::string>& lines);

  std::string FPending;
};

// What the reader hands over: the engine's output since the last hand-over.
struct TEngineChunk {
  std::string Text;                // for the log: the bytes read (from the reader, thinned)
  std::vector<TEngineLine> Found;  // the lines completed that say something, in order
  bool Ended = false;              // the output has ended after Text
};

// The received-text log's share of the engine's output, gathered between two
// hand-overs to the main thread. An engine that floods its output must not flood the
// log, which the main thread shows: a line keeps its first MAX_LINE_LENGTH bytes and
// " [...]", and of the lines gathered between two hand-overs the last MAX_LINES stay,
// a line "[N lines left out]" standing for the others. Every line is still parsed.
class TEngineLog {
public:
  static constexpr std::size_t MAX_LINE_LENGTH = 1024;
  static constexpr std::size_t MAX_LINES = 500;

  void Add(std::string_view bytes);
  // The text gathered since the last Take: whole lines with their line feeds, maybe
  // ending in a line not yet ended, which the next Take's text goes on with.
  std::string Take();

private:
  // Drops the oldest whole lines beyond MAX_LINES, but never the continuation of a line
  // that an earlier Take began.
  void Thin();

  std::deque<std::string> FLines;  // the last one may still be open (no line feed)
  std::size_t FWholeLines = 0;
  std::size_t FLeftOut = 0;
  std::size_t FLineLength = 0;  // bytes kept of the open line, over all Takes
  bool FLineCut = false;        // the open line has lost its tail
  bool FGoesOn = false;         // FLines.front() goes on with a line an earlier Take gave
};

// What the reader hands over for the bytes of one read, or for the end of the output
// when `ended` is set (a last line without line feed then counts).
TEngineChunk MakeEngineChunk(TLineSplitter& splitter, std::string_view bytes, bool ended);

// The reader thread of one engine.
class tsreadengine {
public:
  using TChunkHandler = std::function<void(const TEngineChunk&)>;

  // Starts reading `process`'s output at once. What it reads is gathered and handed to
  // `onChunk` on the main thread through `dispatch`, one hand-over posted at a time,
  // but only while `owner` is alive: work still queued when the engine object is freed
  // is dropped. `process` must outlive the reader.
  tsreadengine(TChildProcess& process, TDispatcher dispatch, TChunkHandler onChunk, std::weak_ptr<void> owner);
  // Stop().
  ~tsreadengine();
  tsreadengine(const tsreadengine&) = delete;
  tsreadengine& operator=(const tsreadengine&) = delete;

  // Wakes the thread if it waits for output and joins it. Main thread.
  void Stop();
  // True once the engine has written anything, or its output has ended; before the
  // main thread has been handed it.
  bool HasHeard() const { return FHeard; }
  // When the engine last wrote anything, as the reader read it (before the main thread
  // has been handed it); the reader's start before that.
  std::chrono::steady_clock::time_point LastHeard() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(FLastHeard.load()));
  }
  // The number of the last "pong N" read, as soon as it is read; -1 before the first.
  long long LastPong() const { return FLastPong; }
  // What the engine's feature lines have said so far, as soon as they are read: the
  // opening commands wait for them before the main thread has been handed them.
  TEngineFeatures Features() const;
  // As soon as read: a line of the UCI protocol's own ("id", "option", "uciok"), and
  // "uciok"; a line that says anything in the Winboard protocol (an error of its form,
  // "Error (unknown command): uci", among them).
  bool SawUci() const { return FSawUci; }
  bool SawUciOk() const { return FSawUciOk; }
  bool SpokeWinboard() const { return FSpokeWinboard; }
  // The options a UCI engine said before "uciok", and its name ("id name").
  std::vector<TUciOption> UciOptions() const;
  std::string UciName() const;

  // The size of one read.
  static constexpr std::size_t CHUNK_SIZE = 4096;
  // The most options of a UCI engine kept: an engine that says more is not believed.
  static constexpr std::size_t MAX_UCI_OPTIONS = 1000;
  // While this many bytes have been read that the main thread has not taken, the
  // reader waits: a flooding engine then waits on its full pipe, and the main thread
  // never has more than one bounded hand-over waiting.
  static constexpr std::size_t MAX_WAITING_BYTES = 64 * 1024;

private:
  void Execute();
  // Adds what a read found to the waiting hand-over, posts it unless it is posted
  // already, and waits while it is full. False once the reader is to stop.
  bool Gather(const TEngineChunk& found);
  // Main thread: everything gathered since the last call.
  TEngineChunk Take();

  TChildProcess& FProcess;
  TDispatcher FDispatch;
  TChunkHandler FOnChunk;
  std::weak_ptr<void> FOwner;
  mutable std::mutex FMutex;
  std::condition_variable FTaken;  // the main thread took the hand-over, or Stop
  TEngineLog FLog;
  std::vector<TEngineLine> FFound;
  TEngineFeatures FFeatures;
  std::size_t FWaitingBytes = 0;
  bool FEnded = false;
  bool FPosted = false;
  bool FStopping = false;
  std::atomic<bool> FHeard = false;
  std::atomic<std::chrono::steady_clock::rep> FLastHeard{std::chrono::steady_clock::now().time_since_epoch().count()};
  std::atomic<long long> FLastPong = -1;
  std::atomic<bool> FSawUci = false;
  std::atomic<bool> FSawUciOk = false;
  std::atomic<bool> FSpokeWinboard = false;
  std::vector<TUciOption> FUciOptions;
  std::string FUciName;
  std::thread FThread;  // last: it starts once everything above is set
};
