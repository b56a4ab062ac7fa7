#include "platform/audio/engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/audio/limiter.h"
#include "platform/audio/mixer.h"
#include "platform/audio/peak_limiter.h"

namespace {

struct StepClock {
  StepHandler* handler = nullptr;
  // Written with the engine mutex held; read by anyone (StepClockRunning) without it.
  std::atomic<bool> running{false};
  double frames_per_step = 1.0;
  int64_t start_frame = 0;
  int64_t steps_done = 0;
  int64_t next_frame = 0;
};

// What one render call works on besides the mixer's buffers: the step clock, the chunk's
// accumulators and the limiter between them and the output stage.
struct RenderState {
  StepClock clock;
  float mix[2 * MIX_CHUNK_FRAMES] = {};
  Limiter limiter;
  bool limit = false;
  double ceiling_db = LIMITER_DEFAULT_CEILING_DB;
  float gain = 1.0f;
};

RenderState render;
std::atomic<int64_t> rendered_frames{0};
std::atomic<int> limiter_delay_frames{0};

// Worked out from the start each time, so rounding never adds up: 1.5 frames a step from frame 100
// gives 101, 103, 104.
int64_t StepFrame(const StepClock& clock, int64_t step) {
  return clock.start_frame +
         static_cast<int64_t>(std::floor(static_cast<double>(step) * clock.frames_per_step));
}

// One chunk from the playing buffers to 16-bit stereo: mix, scale (only for a loudness
// target), limit, saturate.
void RenderChunk(int16_t* interleaved_stereo, size_t frames, int64_t first_frame) {
  MixBuffers(render.mix, frames, first_frame);
  if (render.gain != 1.0f)
    for (size_t i = 0; i < 2 * frames; ++i)
      render.mix[i] *= render.gain;
  if (render.limit)
    LimitChunk(render.limiter, render.mix, frames, interleaved_stereo, Saturate);
  else
    Saturate(render.mix, interleaved_stereo, 2 * frames);
}

}  // namespace

int64_t RenderedFrames() {
  return rendered_frames.load(std::memory_order_relaxed);
}

void SetStepHandler(StepHandler* handler) {
  render.clock.handler = handler;
}

void StartStepClock(double frames_per_step) {
  StepClock& clock = render.clock;
  if (!(frames_per_step >= 1.0)) frames_per_step = 1.0;  // also catches NaN
  clock.frames_per_step = frames_per_step;
  clock.start_frame = RenderedFrames();
  clock.steps_done = 0;
  clock.next_frame = StepFrame(clock, 1);
  clock.running = true;
}

void StopStepClock() {
  render.clock.running = false;
}

int StepClockRunning() {
  return render.clock.running.load(std::memory_order_relaxed) ? 1 : 0;
}

void SetRenderGain(float gain) {
  render.gain = gain;
}

void SetRenderLimiter(bool on) {
  render.limit = on;
  ResetRenderLimiter();
}

bool RenderLimiterOn() {
  return render.limit;
}

void ResetRenderLimiter() {
  ResetLimiter(render.limiter, MixRate(), render.ceiling_db, RenderedFrames());
  limiter_delay_frames.store(render.limit ? static_cast<int>(render.limiter.delay) : 0,
                             std::memory_order_relaxed);
}

void SetRenderLimiterCeiling(double ceiling_db) {
  render.ceiling_db = std::clamp(std::isnan(ceiling_db) ? LIMITER_DEFAULT_CEILING_DB : ceiling_db,
                                 LIMITER_MIN_CEILING_DB, LIMITER_MAX_CEILING_DB);
  ResetRenderLimiter();
}

double RenderLimiterCeiling() {
  return render.ceiling_db;
}

void AlignRenderLimiter(int64_t song_frame) {
  // The limiter takes the frame at RenderedFrames() in next.
  AlignLimiterBlocks(render.limiter, song_frame);
}

int MixLimiterDelayFrames() {
  return limiter_delay_frames.load(std::memory_order_relaxed);
}

void RenderLocked(int16_t* interleaved_stereo, size_t frames) {
  StepClock& clock = render.clock;
  size_t done = 0;
  while (done < frames) {
    const int64_t now = RenderedFrames();
    const bool running = clock.running.load(std::memory_order_relaxed);
    if (running && clock.next_frame <= now) {
      // Advance first, so that a handler that restarts or stops the clock has the last word.
      clock.steps_done++;
      clock.next_frame = StepFrame(clock, clock.steps_done + 1);
      if (clock.handler) clock.handler->OnStep();
      continue;
    }
    size_t count = std::min(frames - done, MIX_CHUNK_FRAMES);
    if (running) count = std::min(count, static_cast<size_t>(clock.next_frame - now));
    RenderChunk(interleaved_stereo + 2 * done, count, now);
    rendered_frames.store(now + static_cast<int64_t>(count), std::memory_order_relaxed);
    done += count;
  }
}
