/*
 * Splits each request for frames at the step clock's due frames, mixing audio between them and
 * calling the step handler on them. The clock functions and the render loop share one clock state
 * under the engine mutex, while the frame counter is atomic so that it can be read without the
 * lock.
 */
#include "platform/audio/engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/audio/mixer.h"

namespace {

struct StepClock {
  StepHandler* handler = nullptr;
  bool running = false;
  double frames_per_step = 1.0;
  int64_t start_frame = 0;
  int64_t steps_done = 0;
  int64_t next_frame = 0;
};

StepClock step_clock;
std::atomic<int64_t> rendered_frames{0};

// Worked out from the start each time, so rounding never adds up: 1.5 frames a step from frame 100
// gives 101, 103, 104.
int64_t StepFrame(const StepClock& clock, int64_t step) {
  return clock.start_frame +
         static_cast<int64_t>(std::floor(static_cast<double>(step) * clock.frames_per_step));
}

}  // namespace

std::recursive_mutex& EngineMutex() {
  static std::recursive_mutex engine_mutex;
  return engine_mutex;
}

int64_t RenderedFrames() {
  return rendered_frames.load(std::memory_order_relaxed);
}

void SetStepHandler(StepHandler* handler) {
  std::lock_guard lock(EngineMutex());
  step_clock.handler = handler;
}

void StartStepClock(double frames_per_step) {
  std::lock_guard lock(EngineMutex());
  // At 1 or more each step's frame lies past the last; at 0 the render loop would never get beyond
  // its step branch.
  if (!(frames_per_step >= 1.0)) frames_per_step = 1.0;  // also catches NaN
  step_clock.frames_per_step = frames_per_step;
  step_clock.start_frame = RenderedFrames();
  step_clock.steps_done = 0;
  step_clock.next_frame = StepFrame(step_clock, 1);
  step_clock.running = true;
}

void StopStepClock() {
  std::lock_guard lock(EngineMutex());
  step_clock.running = false;
}

int StepClockRunning() {
  std::lock_guard lock(EngineMutex());
  return step_clock.running ? 1 : 0;
}

void RenderLocked(int16_t* interleaved_stereo, size_t frames) {
  size_t done = 0;
  while (done < frames) {
    int64_t now = RenderedFrames();
    if (step_clock.running && step_clock.next_frame <= now) {
      // Advance first, so that a handler that restarts or stops the clock has the last word.
      step_clock.steps_done++;
      step_clock.next_frame = StepFrame(step_clock, step_clock.steps_done + 1);
      if (step_clock.handler) step_clock.handler->OnStep();
      continue;
    }
    size_t count = std::min(frames - done, MIX_CHUNK_FRAMES);
    // At least 1 here, as a due step was handled above. A step due right at the request's end runs
    // in the next call.
    if (step_clock.running)
      count = std::min(count, static_cast<size_t>(step_clock.next_frame - now));
    MixFrames(interleaved_stereo + 2 * done, count, now);
    // A separate load and store suffice because only the mutex's holder writes.
    rendered_frames.store(now + static_cast<int64_t>(count), std::memory_order_relaxed);
    done += count;
  }
}

void RenderOffline(int16_t* interleaved_stereo, size_t frames) {
  std::lock_guard lock(EngineMutex());
  RenderLocked(interleaved_stereo, frames);
}
