#pragma once
// The main thread's event loop in small, for the benchmarks that drive the engine
// object without Qt: work timed through the engine object's scheduler, and work the
// reader thread posts, run on the thread that calls RunUntil. Posted work wakes the loop
// at once, so that what a benchmark times from the engine's line is the line's, not the
// loop's.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "app/game/uloadengine.h"

namespace bench {

class TEngineLoop {
public:
  using TClock = std::chrono::steady_clock;

  TScheduler Scheduler() {
    return [this](std::chrono::milliseconds delay, std::function<void()> work) {
      FTimed.emplace(TClock::now() + delay, std::move(work));
    };
  }
  TDispatcher Dispatcher() {
    return [this](std::function<void()> work) {
      std::lock_guard<std::mutex> lock(FMutex);
      FPosted.push_back(std::move(work));
      FWake.notify_all();
    };
  }
  // Runs what is due until `done` holds (true) or `until` has come (false). `done` is
  // asked after each piece of work, and at least every `poll` besides.
  bool RunUntil(const std::function<bool()>& done, TClock::time_point until,
                std::chrono::milliseconds poll = std::chrono::milliseconds(5)) {
    for (;;) {
      if (done()) return true;
      const auto now = TClock::now();
      if (now >= until) return false;
      if (!FTimed.empty() && FTimed.begin()->first <= now) {
        auto work = std::move(FTimed.begin()->second);
        FTimed.erase(FTimed.begin());
        work();
        continue;
      }
      std::deque<std::function<void()>> posted;
      {
        std::unique_lock<std::mutex> lock(FMutex);
        auto wakeAt = std::min(until, now + poll);
        if (!FTimed.empty()) wakeAt = std::min(wakeAt, FTimed.begin()->first);
        FWake.wait_until(lock, wakeAt, [this] { return !FPosted.empty(); });
        posted.swap(FPosted);
      }
      for (auto& work : posted) work();
    }
  }

private:
  std::multimap<TClock::time_point, std::function<void()>> FTimed;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FPosted;
};

}  // namespace bench
