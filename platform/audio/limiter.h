#pragma once
// A look-ahead peak limiter on the mix, in place of hard clipping at full scale.
//
// The mix reaches the output LimiterDelayFrames(rate) frames late (1 ms, the look-ahead), and
// each frame leaves with one gain on both channels. A frame whose peak passes the ceiling
// (|sample| x 32767 > LIMITER_CEILING_SAMPLE, about -0.3 dBFS) pulls the gain down to at most
// the ceiling over its peak by the time it leaves; the gain gets there over the look-ahead
// (a moving average of W = D + 1 frames, so it changes by at most 1/W a frame) and recovers
// towards 1 afterwards (release: exponential, 20 ms, towards slightly above 1, so that it
// reaches 1 exactly within LimiterReleaseFrames(rate)). No output sample passes the ceiling
// after rounding to 16 bits.
//
// Near: with D the delay and R the release frames, the gain of input frame m is exactly 1.0
// unless some frame in [m - (D + R - 1), m + D] passes the ceiling. Where nothing that near
// passes it, the output is the mix sample for sample, only D frames later.
//
// The gain is kept in fixed point (1 = 2^24) and its moving average as an exact integer sum,
// so that it comes back to exactly 1 and never drifts. Nothing here allocates.

#include <cstddef>
#include <cstdint>

#include "platform/audio/mixer.h"

// The ceiling as a 16-bit sample: floor(32767 x 10^(-0.3 / 20)).
constexpr int LIMITER_CEILING_SAMPLE = 31654;
constexpr float LIMITER_CEILING = static_cast<float>(LIMITER_CEILING_SAMPLE) / 32767.0f;
constexpr int LIMITER_MAX_DELAY_FRAMES = (MAX_MIX_RATE + 500) / 1000;
constexpr int LIMITER_MAX_WINDOW = LIMITER_MAX_DELAY_FRAMES + 1;
static_assert(uint64_t(LIMITER_MAX_WINDOW) << 24 < uint64_t(1) << 32,
              "the envelope sum fits 32 bits");
constexpr double LIMITER_RELEASE_SECONDS = 0.020;

// The look-ahead at `rate` frames per second: 1 ms rounded, at least one frame.
int LimiterDelayFrames(int rate);
// The longest the gain takes from any value back to exactly 1 once nothing holds it down.
int LimiterReleaseFrames(int rate);

struct Limiter {
  int rate = 0;
  uint32_t delay = 0;    // D
  uint32_t window = 0;   // W = D + 1
  uint64_t release = 0;  // the release's coefficient, 2^32 x (1 - exp(-1 / (20 ms x rate)))
  uint32_t frame = 0;    // frames taken in so far (wraps; only differences are used)
  // The last D frames taken in, interleaved, oldest (the next to leave) first.
  float delayed[2 * LIMITER_MAX_DELAY_FRAMES] = {};
  // The trailing minimum of the frames' targets over W frames, by blocks of W frames: the
  // targets of the block being filled and their running minimum, and for the block before it
  // the minimum from each of its frames to its end (one more slot, 1, for a window that is
  // the current block alone).
  uint32_t block_targets[LIMITER_MAX_WINDOW] = {};
  uint32_t block_minimum = 0;
  uint32_t block_offset = 0;
  uint32_t earlier_suffix_minima[LIMITER_MAX_WINDOW + 1] = {};
  uint32_t last_low_frame = 0;  // the last frame whose target was below 1
  uint32_t envelope = 0;        // the minimum after the release
  // The last W envelopes and their sum: the moving average is the gain.
  uint32_t envelopes[LIMITER_MAX_WINDOW] = {};
  uint32_t envelope_slot = 0;
  uint32_t envelope_sum = 0;  // at most W x 2^24 < 2^32
  float inverse_full_sum = 0;
};

// Sets the limiter up for `rate` (MIN_MIX_RATE..MAX_MIX_RATE), empty: gain 1, the delay
// line silent.
void ResetLimiter(Limiter& limiter, int rate);

// Takes `frames` interleaved stereo frames of the mix in and puts in their place the frames
// that leave: the ones taken D frames earlier, with their gain. `gains` (when given) receives
// each leaving frame's gain.
void LimitFrames(Limiter& limiter, float* interleaved_stereo, size_t frames,
                 float* gains = nullptr);

// The mixer's limiter (engine.h's mutex guards it; the calls take it). It is off unless
// turned on: the program turns it on for its session, the export and murvane-render for
// their render (ExportOptions::limit). Turning it on or off, and opening the mixer, empties
// it. Off, the mix goes to the output as it is, with no delay.
void SetMixLimiter(bool on);
bool MixLimiterOn();
// Empties it (silence in the delay line, gain 1) at the mixer's rate.
void ResetMixLimiter();
// The frames the mix now reaches the output late: the delay when on, 0 when off. Readable
// from any thread without the mutex.
int MixLimiterDelayFrames();
// MixFrames' last stage, with the engine mutex held. When on, it takes the chunk's `frames`
// frames of the mix in (scaling some of them in place) and hands the frames that leave to
// `output_stage` (floats in, 16-bit samples out, a count of samples), which writes `frames`
// frames into `out` in all; true then. Off, it does nothing and returns false: the mix goes
// to the output stage as it is.
using OutputStage = void (*)(const float* in, int16_t* out, size_t samples);
bool LimitMixChunk(float* mix, size_t frames, int16_t* out, OutputStage output_stage);
