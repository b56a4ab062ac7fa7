// With no sound device the render loop still has to run at real-time pace (the step clock
// lives on it), so a thread renders 10 ms chunks into a scratch buffer and throws them away.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"
#include "platform/audio/output_status.h"

namespace {

std::thread null_thread;
std::mutex wake_mutex;
std::condition_variable wake;
bool stop_requested = false;
std::atomic<bool> running{false};
// How often the thread tries the engine mutex again while the GUI holds it.
constexpr auto RETRY_INTERVAL = std::chrono::milliseconds(1);

// Declared after the thread and what it waits on, so destroyed before them: a program that
// ends without closing its output (exit() called from a library) still has the thread stopped
// and joined before std::thread's destructor would end it with std::terminate.
struct JoinAtExit {
  ~JoinAtExit() { StopNullOutput(); }
} join_at_exit;

void RunNullOutput() {
  using Clock = std::chrono::steady_clock;
  const int rate = MixRate();
  const int64_t chunk = rate / 100;
  const auto seconds = [rate](int64_t frames) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(frames) / rate));
  };
  static int16_t scratch[2 * MIX_CHUNK_FRAMES];
  Clock::time_point start = Clock::now();
  int64_t frames_done = 0;
  // While the GUI holds the engine mutex: when the next chunk's time will have passed, which
  // counts as an underrun, once a chunk.
  Clock::time_point underrun_at = Clock::time_point::max();
  std::unique_lock wait_lock(wake_mutex);
  while (!stop_requested) {
    wait_lock.unlock();
    // Never wait behind the GUI: try the engine mutex, and while the GUI holds it try again
    // shortly. The render loop is where the song's clock lives, so a late chunk only delays
    // frames and loses none.
    std::unique_lock lock(EngineMutex(), std::try_to_lock);
    Clock::time_point due;
    if (lock.owns_lock()) {
      for (int64_t left = chunk; left > 0;) {
        size_t count = static_cast<size_t>(std::min<int64_t>(left, MIX_CHUNK_FRAMES));
        RenderLocked(scratch, count);
        left -= static_cast<int64_t>(count);
      }
      lock.unlock();
      frames_done += chunk;
      underrun_at = Clock::time_point::max();
      due = start + seconds(frames_done);
      // After a long stall (a suspended machine) start counting afresh rather than rushing.
      if (Clock::now() - due > std::chrono::milliseconds(500)) {
        start = Clock::now();
        frames_done = 0;
        due = start;
      }
    } else {
      const Clock::time_point now = Clock::now();
      if (underrun_at == Clock::time_point::max())
        underrun_at = std::max(now, start + seconds(frames_done)) + seconds(chunk);
      if (now >= underrun_at) {
        NoteOutputUnderrun();
        underrun_at += seconds(chunk);
      }
      due = now + RETRY_INTERVAL;
    }
    wait_lock.lock();
    wake.wait_until(wait_lock, due, [] { return stop_requested; });
  }
}

}  // namespace

int StartNullOutput() {
  if (running.load()) return 1;
  {
    std::lock_guard lock(wake_mutex);
    stop_requested = false;
  }
  null_thread = std::thread(RunNullOutput);
  running = true;
  return 1;
}

void StopNullOutput() {
  if (!running.load()) return;
  {
    std::lock_guard lock(wake_mutex);
    stop_requested = true;
  }
  wake.notify_all();
  null_thread.join();
  running = false;
}

int NullOutputRunning() {
  return running.load() ? 1 : 0;
}
