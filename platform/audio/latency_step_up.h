#pragma once
// When underruns repeat, the output raises its latency rather than click on: a third underrun
// within WINDOW of the first of three asks for one step (twice the latency, at most
// LATENCY_LIMIT_MS). A burst counts once per callback that saw it, as the caller notes it.
// Plain arithmetic on a clock the caller passes, so it runs on the audio thread and in tests.

#include <cstdint>

constexpr int LATENCY_MIN_MS = 2;
constexpr int LATENCY_LIMIT_MS = 200;
constexpr int DEFAULT_LATENCY_MS = 10;

class LatencyStepUp {
 public:
  static constexpr int REPEATS = 3;
  static constexpr int64_t WINDOW_US = 10'000'000;

  // Notes an underrun at `now_us`; true when the latency should go up one step now.
  bool NoteUnderrun(int64_t now_us) {
    times_[next_] = now_us;
    next_ = (next_ + 1) % REPEATS;
    if (++seen_ < REPEATS) return false;
    const int64_t oldest = times_[next_];  // the first of the last three
    if (now_us - oldest > WINDOW_US) return false;
    seen_ = 0;  // the next step needs three fresh underruns at the new latency
    return true;
  }

  // The latency one step above `ms`, or `ms` when it is at the limit already.
  static int NextLatencyMs(int ms) {
    return ms >= LATENCY_LIMIT_MS / 2 ? LATENCY_LIMIT_MS : 2 * ms;
  }

 private:
  int64_t times_[REPEATS] = {};
  int next_ = 0;
  int seen_ = 0;
};
