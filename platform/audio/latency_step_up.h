#pragma once
// When underruns repeat, the output raises its latency rather than click on: a third underrun
// within WINDOW of the first of three asks for one step (twice the latency, at most
// LATENCY_LIMIT_MS). A burst counts once per callback that saw it, as the caller notes it.
// After QUIET_US without an underrun (and as long after the last step) the latency comes back
// down one step (half, never below the latency asked), and so on down to it.
// Plain arithmetic on a clock the caller passes, so it runs on the audio thread and in tests.

#include <cstdint>

constexpr int LATENCY_MIN_MS = 2;
constexpr int LATENCY_LIMIT_MS = 200;
constexpr int DEFAULT_LATENCY_MS = 10;

class LatencyStepUp {
 public:
  static constexpr int REPEATS = 3;
  static constexpr int64_t WINDOW_US = 10'000'000;
  static constexpr int64_t QUIET_US = 60'000'000;

  // The output opened (or its latency changed) at `now_us`: the quiet time counts from here.
  void Restart(int64_t now_us) { last_event_us_ = now_us; }

  // Notes an underrun at `now_us`; true when the latency should go up one step now.
  bool NoteUnderrun(int64_t now_us) {
    last_event_us_ = now_us;
    times_[next_] = now_us;
    next_ = (next_ + 1) % REPEATS;
    if (++seen_ < REPEATS) return false;
    const int64_t oldest = times_[next_];  // the first of the last three
    if (now_us - oldest > WINDOW_US) return false;
    seen_ = 0;  // the next step needs three fresh underruns at the new latency
    return true;
  }

  // Whether a latency of `ms`, raised above `asked_ms`, should come down one step at `now_us`:
  // QUIET_US since the last underrun and since the last step. When true, the step is noted.
  bool StepDownDue(int64_t now_us, int ms, int asked_ms) {
    if (ms <= asked_ms || now_us - last_event_us_ < QUIET_US) return false;
    last_event_us_ = now_us;
    return true;
  }

  // The latency one step below `ms`: half, never below `asked_ms`.
  static int LowerLatencyMs(int ms, int asked_ms) { return ms / 2 > asked_ms ? ms / 2 : asked_ms; }

  // The latency one step above `ms`, or `ms` when it is at the limit already.
  static int NextLatencyMs(int ms) {
    return ms >= LATENCY_LIMIT_MS / 2 ? LATENCY_LIMIT_MS : 2 * ms;
  }

 private:
  int64_t last_event_us_ = 0;
  int64_t times_[REPEATS] = {};
  int next_ = 0;
  int seen_ = 0;
};
