#pragma once
// A look-ahead peak limiter on the mix, in place of hard clipping at full scale.
//
// The mix reaches the output LimiterDelayFrames(rate) frames late (D = 1 ms, the look-ahead),
// and each frame leaves with one gain on both channels. The gain is worked out at block rate:
// the frames fall into blocks of B = LimiterBlockFrames(rate) frames (a power of two, counted
// from the first frame taken in), and each boundary between two blocks has a gain no larger
// than the ceiling over the peak of every frame in the two blocks it touches. A frame's gain
// lies on the straight line between its block's two boundary gains, so it is never above the
// lower requirement of its block, and no output sample passes the ceiling
// (|sample| x 32767 > LIMITER_CEILING_SAMPLE, about -0.3 dBFS) after rounding to 16 bits.
//
// A boundary's gain is the average over A = LimiterAttackFrames(rate) / B boundaries of an
// envelope that is the trailing minimum of the blocks' requirements, with a release (once a
// block, exponential, 20 ms, towards slightly above 1 so that it reaches 1 exactly within
// LimiterReleaseFrames(rate)). The attack so spreads over LimiterAttackFrames frames, within
// the look-ahead: the gain starts falling at least A x B - 1 and at most A x B + B - 2 frames
// before a frame that passes the ceiling, and changes by at most 1 / (A x B) from one frame
// to the next.
//
// Near: with R the release frames, the gain of input frame m is exactly 1.0 unless some frame
// of blocks floor(m / B) - (R / B + A - 1) to floor(m / B) + A passes the ceiling; those all
// lie in [m - (D + R - 1), m + D]. Where nothing that near passes it, the output is the mix
// sample for sample, only D frames later.
//
// The gains are kept in fixed point (1 = 2^24), the average as an exact integer sum and the
// line between two boundaries in integers, so that the gain comes back to exactly 1 and never
// drifts. Nothing here allocates.

#include <cstddef>
#include <cstdint>

#include "platform/audio/mix_constants.h"

// The ceiling as a 16-bit sample: floor(32767 x 10^(-0.3 / 20)).
constexpr int LIMITER_CEILING_SAMPLE = 31654;
constexpr float LIMITER_CEILING = static_cast<float>(LIMITER_CEILING_SAMPLE) / 32767.0f;
constexpr int LIMITER_MAX_DELAY_FRAMES = (MAX_MIX_RATE + 500) / 1000;
constexpr double LIMITER_RELEASE_SECONDS = 0.020;

// The blocks for a look-ahead of `delay` frames (8 and more): B = 2^shift frames, the largest
// power of two up to (D + 1) / 3, from 2 to 16 frames. The attack's A blocks and the block
// that ends at a boundary fit in the look-ahead: (A + 1) x B <= D + 1.
constexpr int LimiterBlockShift(int delay) {
  int shift = 1;
  while (shift < 4 && (6 << shift) <= delay + 1)
    shift++;
  return shift;
}
constexpr int LimiterAttackBlocks(int delay) {
  const int blocks = (delay + 1) / (1 << LimiterBlockShift(delay)) - 1;
  return blocks < 1 ? 1 : blocks;
}
constexpr int LIMITER_MAX_ATTACK_BLOCKS = 12;
// Boundary gains kept: more than those from the oldest frame still to leave to the newest
// worked out, for a pass of MIX_CHUNK_FRAMES frames.
constexpr int LIMITER_GAIN_RING = 512;

// The look-ahead at `rate` frames per second: 1 ms rounded, at least one frame.
int LimiterDelayFrames(int rate);
// The frames of one block at `rate`: B.
int LimiterBlockFrames(int rate);
// The frames the attack spreads over at `rate`: A x B.
int LimiterAttackFrames(int rate);
// The longest the gain takes from any value back to exactly 1 once nothing holds it down, a
// whole number of blocks.
int LimiterReleaseFrames(int rate);

struct Limiter {
  int rate = 0;
  uint32_t delay = 0;           // D
  uint32_t block_shift = 0;     // B = 2^block_shift
  uint32_t attack_blocks = 0;   // A
  bool wide_registers = false;  // peaks and scales with AVX2 (the mixer's chosen loop is wider)
  uint64_t release = 0;         // the release's coefficient, 2^32 x (1 - exp(-B / (20 ms x rate)))
  uint32_t idle_blocks = 0;     // quiet blocks in a row after which every gain in reach is 1
  uint32_t frame = 0;           // frames taken in so far (wraps; only differences are used)
  // The last D frames taken in, interleaved, oldest (the next to leave) first.
  float delayed[2 * LIMITER_MAX_DELAY_FRAMES] = {};
  float block_peak = 0;       // the largest |sample| so far of the block being filled
  uint32_t quiet_blocks = 0;  // the last blocks in a row with no frame over the ceiling
  // The peaks of the last A blocks, oldest first: with a block's own, the window whose
  // requirement (the ceiling over its peak) the envelope follows.
  float recent_peaks[LIMITER_MAX_ATTACK_BLOCKS] = {};
  uint32_t envelope = 0;  // the trailing minimum after the release
  // The last A envelopes, oldest first, and their sum: their average is a boundary's gain.
  uint32_t envelopes[LIMITER_MAX_ATTACK_BLOCKS] = {};
  uint32_t envelope_sum = 0;  // at most A x 2^24 < 2^32
  // The sum divided by A as (sum x sum_reciprocal) >> sum_shift, exactly.
  uint64_t sum_reciprocal = 0;
  uint32_t sum_shift = 0;
  // The gain at the start of block k, at k modulo LIMITER_GAIN_RING.
  uint32_t boundary_gains[LIMITER_GAIN_RING] = {};
};

// Sets the limiter up for `rate` (MIN_MIX_RATE..MAX_MIX_RATE), empty: gain 1, the delay
// line silent.
void ResetLimiter(Limiter& limiter, int rate);

// Takes `frames` interleaved stereo frames of the mix in and puts in their place the frames
// that leave: the ones taken D frames earlier, with their gain. `gains` (when given) receives
// each leaving frame's gain.
void LimitFrames(Limiter& limiter, float* interleaved_stereo, size_t frames,
                 float* gains = nullptr);

// Takes a chunk's `frames` frames of the mix in (scaling some of them in place) and hands the
// frames that leave to `output_stage` (floats in, 16-bit samples out, a count of samples),
// which writes `frames` frames into `out` in all.
using OutputStage = void (*)(const float* in, int16_t* out, size_t samples);
void LimitChunk(Limiter& limiter, float* mix, size_t frames, int16_t* out,
                OutputStage output_stage);
