#include "platform/audio/underrun_reporter.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/audio/output_status.h"

namespace {

using Clock = std::chrono::steady_clock;

std::thread reporter;
std::mutex wake_mutex;
std::condition_variable wake;
bool stop_requested = false;

// Declared after the thread and what it waits on, so destroyed before them: a program that
// ends without closing its output still has the thread stopped and joined before
// std::thread's destructor would end it with std::terminate.
struct JoinAtExit {
  ~JoinAtExit() { StopUnderrunReporter(); }
} join_at_exit;

constexpr auto POLL = std::chrono::milliseconds(100);
constexpr auto BURST_END = std::chrono::milliseconds(500);

double LatencyMs(const OutputStatus& s) {
  // 1764 frames at 44100 Hz are 40 ms; without a rate the result is 0.
  return s.rate > 0 ? 1000.0 * static_cast<double>(s.reported_latency_frames) / s.rate : 0;
}

// New underruns and step-ups are told from what the outputs noted, not from the status's
// totals: a reopen (after an export, a reconnect) puts the earlier totals back at once, and
// that is no burst.
void Report() {
  NotedOutputEvents last = NotedSinceStart();
  int64_t burst = 0;
  Clock::time_point burst_start{}, burst_last{};
  std::unique_lock lock(wake_mutex);
  while (!wake.wait_for(lock, POLL, [] { return stop_requested; })) {
    const NotedOutputEvents noted = NotedSinceStart();
    const OutputStatus now = CurrentOutputStatus();
    const Clock::time_point t = Clock::now();
    if (noted.underruns > last.underruns) {
      if (burst == 0) burst_start = t;
      burst += noted.underruns - last.underruns;
      burst_last = t;
    }
    if (burst > 0 && t - burst_last >= BURST_END) {
      std::fprintf(stderr,
                   "audio underrun: %lld in %.1f s (%lld since start) on %s, latency %.1f ms\n",
                   static_cast<long long>(burst),
                   std::chrono::duration<double>(burst_last - burst_start).count(),
                   static_cast<long long>(now.underruns), now.api, LatencyMs(now));
      burst = 0;
    }
    if (noted.latency_steps > last.latency_steps)
      std::fprintf(stderr, "audio underrun: repeated underruns; latency raised to %d ms\n",
                   now.asked_latency_ms);
    last = noted;
  }
}

}  // namespace

void StartUnderrunReporter() {
  if (reporter.joinable()) return;
  stop_requested = false;
  reporter = std::thread(Report);
}

void StopUnderrunReporter() {
  if (!reporter.joinable()) return;
  {
    std::lock_guard lock(wake_mutex);
    stop_requested = true;
  }
  wake.notify_all();
  // Joined with the mutex free, since the thread must take it again to leave its wait.
  reporter.join();
}
