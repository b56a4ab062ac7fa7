#pragma once
// A true-peak look-ahead limiter on the mix, in place of hard clipping at full scale.
//
// Level: each frame m gets one level, the largest of |sample| on both channels and of the
// waveform between its neighbours as the 4x oversampling interpolator of the true-peak
// measure (the 48-tap polyphase filter of ITU-R BS.1770-4) finds it on (m - 1, m + 1). That
// level is known LIMITER_INTERPOLATOR_LAG frames (G = 6) after the frame came in.
//
// The mix reaches the output LimiterDelayFrames(rate) = G + D frames late (D = 1 ms, the
// look-ahead, rounded), and each frame leaves with one gain on both channels. The gain is
// worked out at block rate: the levels fall into blocks of B = LimiterBlockFrames(rate) frames
// (a power of two, at fixed places in the frame count the limiter was reset to, see
// ResetLimiter), and each boundary between two blocks has a gain no larger than the ceiling
// over the largest level of the two blocks it touches. A frame's gain lies on the straight
// line between its block's two boundary gains, so the true peak of what leaves stays at the
// ceiling (less a margin for the gain's slope and the rounding to 16 bits).
//
// A boundary's gain is the average over A = LimiterAttackFrames(rate) / B boundaries of an
// envelope: the requirement (the ceiling over the peak) of the block and the A before, held
// for LIMITER_HOLD_SECONDS as long as the requirement keeps coming back to within a hair of
// it (a steady tone's peaks, down to 25 Hz, so that its gain does not follow each cycle),
// then released once a block, exponential, towards slightly above 1 so that it reaches 1
// exactly within LimiterReleaseFrames(rate): fast (LIMITER_FAST_RELEASE_SECONDS) after a
// reduction shorter than LIMITER_SUSTAINED_SECONDS, a transient, slow
// (LIMITER_SLOW_RELEASE_SECONDS) after a longer, sustained one.
//
// Near: with R the release frames (hold and slow release), the gain of input frame m is
// exactly 1.0 unless some frame of [m - (G + D + R + B), m + G + D] has a level over the
// ceiling; no level passes it where every |sample| of the frames around stays below the
// ceiling over LIMITER_INTERPOLATOR_GAIN. Where nothing that near passes it, the output is the
// mix sample for sample, only G + D frames later.
//
// The gains are kept in fixed point (1 = 2^24), the average as an exact integer sum and the
// line between two boundaries in integers, so that the gain comes back to exactly 1 and never
// drifts; the interpolator and the gains give the same bytes with every instruction set.
// Nothing here allocates.

#include <cstddef>
#include <cstdint>

#include "platform/audio/mix_constants.h"

// The ceiling, in dB of true peak, unless asked otherwise, and the range it may be set in.
constexpr double LIMITER_DEFAULT_CEILING_DB = -1.0;
constexpr double LIMITER_MIN_CEILING_DB = -6.0;
constexpr double LIMITER_MAX_CEILING_DB = 0.0;
// The gains aim this far under the ceiling: room for a gain that changes between two
// interpolated points, for the rounding to 16 bits, and for meters whose 4x interpolator is
// not this one (libebur128's read loud dense songs up to 0.19 dB above ours), so that a file
// limited to -1 dBTP measures at most -1 dBTP on them too.
constexpr double LIMITER_CEILING_MARGIN_DB = 0.25;
// The largest the interpolator makes of samples no larger than 1 (its largest phase's sum of
// |taps|, rounded up).
constexpr float LIMITER_INTERPOLATOR_GAIN = 2.03f;
constexpr int LIMITER_INTERPOLATOR_LAG = 6;
constexpr int LIMITER_INTERPOLATOR_TAPS = 12;  // a phase's taps: frames n - 11 to n

constexpr int LIMITER_MAX_LOOK_AHEAD_FRAMES = (MAX_MIX_RATE + 500) / 1000;
constexpr int LIMITER_MAX_DELAY_FRAMES = LIMITER_MAX_LOOK_AHEAD_FRAMES + LIMITER_INTERPOLATOR_LAG;
constexpr double LIMITER_HOLD_SECONDS = 0.040;
constexpr double LIMITER_FAST_RELEASE_SECONDS = 0.020;
constexpr double LIMITER_SLOW_RELEASE_SECONDS = 0.150;
constexpr double LIMITER_SUSTAINED_SECONDS = 0.050;

// The blocks for a look-ahead of `look_ahead` frames (8 and more): B = 2^shift frames, the
// largest power of two up to (D + 1) / 3, from 2 to 16 frames. The attack's A blocks and the
// block that ends at a boundary fit in the look-ahead: (A + 1) x B <= D + 1.
constexpr int LimiterBlockShift(int look_ahead) {
  int shift = 1;
  while (shift < 4 && (6 << shift) <= look_ahead + 1)
    shift++;
  return shift;
}
constexpr int LimiterAttackBlocks(int look_ahead) {
  const int blocks = (look_ahead + 1) / (1 << LimiterBlockShift(look_ahead)) - 1;
  return blocks < 1 ? 1 : blocks;
}
constexpr int LIMITER_MAX_ATTACK_BLOCKS = 12;
// Boundary gains kept: more than those from the oldest frame still to leave to the newest
// worked out, for a pass of MIX_CHUNK_FRAMES frames.
constexpr int LIMITER_GAIN_RING = 512;

// The largest 16-bit sample under a ceiling of `ceiling_db`: floor(32767 x 10^(dB / 20)).
int LimiterCeilingSample(double ceiling_db = LIMITER_DEFAULT_CEILING_DB);

// The frames the mix leaves late at `rate` frames per second: G + D, D being 1 ms rounded to
// the nearest frame.
int LimiterDelayFrames(int rate);
// D alone.
int LimiterLookAheadFrames(int rate);
// The frames of one block at `rate`: B.
int LimiterBlockFrames(int rate);
// The frames the attack spreads over at `rate`: A x B.
int LimiterAttackFrames(int rate);
// The longest the gain takes after the last block that needed it from any value back to
// exactly 1 (hold and slow release), a whole number of blocks.
int LimiterReleaseFrames(int rate);

struct Limiter {
  int rate = 0;
  uint32_t delay = 0;             // G + D
  uint32_t look_ahead = 0;        // D
  uint32_t block_shift = 0;       // B = 2^block_shift
  uint32_t attack_blocks = 0;     // A
  bool wide_registers = false;    // interpolates and scales with AVX2 (the mixer's loop is wider)
  bool widest_registers = false;  // interpolates with AVX-512 (the mixer's loop is)
  float ceiling = 0;              // the highest level a frame leaves with, 1 = full scale
  float target = 0;               // the ceiling less the margin
  float quiet = 0;                // the ceiling over the interpolator's gain
  uint64_t fast_release = 0;      // 2^32 x (1 - exp(-B / (release seconds x rate)))
  uint64_t slow_release = 0;
  uint32_t hold_blocks = 0;
  uint32_t sustained_blocks = 0;  // a reduction this long is released slowly
  uint32_t idle_blocks = 0;       // quiet blocks in a row after which every gain in reach is 1
  uint32_t frame = 0;             // levels taken in so far (wraps; only differences are used)
  // The last G + D frames taken in, interleaved, oldest (the next to leave) first.
  float delayed[2 * LIMITER_MAX_DELAY_FRAMES] = {};
  // The interpolator's input: its last TAPS - 1 frames, then a pass's frames.
  float history[2 * (LIMITER_INTERPOLATOR_TAPS - 1 + MIX_CHUNK_FRAMES + 8)] = {};
  float last_between = 0;     // the largest interpolated |value| before the newest frame
  float block_peak = 0;       // the largest level so far of the block being filled
  uint32_t quiet_blocks = 0;  // the last blocks in a row with no level over the ceiling
  // The peaks of the last A blocks, oldest first: with a block's own, the window whose
  // requirement (the ceiling over its peak) the envelope follows.
  float recent_peaks[LIMITER_MAX_ATTACK_BLOCKS] = {};
  uint32_t envelope = 0;  // the held and released requirement
  uint32_t held = 0;      // blocks of hold left
  uint32_t reduced = 0;   // blocks in a row with the envelope under 1
  // The last A envelopes, oldest first, and their sum: their average is a boundary's gain.
  uint32_t envelopes[LIMITER_MAX_ATTACK_BLOCKS] = {};
  uint32_t envelope_sum = 0;  // at most A x 2^24 < 2^32
  // The sum divided by A as (sum x sum_reciprocal) >> sum_shift, exactly.
  uint64_t sum_reciprocal = 0;
  uint32_t sum_shift = 0;
  // The gain at the start of block k, at k modulo LIMITER_GAIN_RING.
  uint32_t boundary_gains[LIMITER_GAIN_RING] = {};
};

// Sets the limiter up for `rate` (MIN_MIX_RATE..MAX_MIX_RATE) and a ceiling of `ceiling_db`
// (clamped to LIMITER_MIN/MAX_CEILING_DB), empty: gain 1, the delay line silent. `first_frame`
// is the frame count of the first frame it will take in: the blocks fall where that count is
// a multiple of B, so that two limiters reset at different frames of one song and given its
// frames from there work on the same blocks.
void ResetLimiter(Limiter& limiter, int rate, double ceiling_db = LIMITER_DEFAULT_CEILING_DB,
                  int64_t first_frame = 0);

// Moves the blocks as ResetLimiter's `first_frame` would, if nothing is held (every gain in
// reach is 1, as after a long quiet stretch); otherwise leaves the limiter as it is. Returns
// whether it moved them.
bool AlignLimiterBlocks(Limiter& limiter, int64_t next_frame);

// Takes `frames` interleaved stereo frames of the mix in and puts in their place the frames
// that leave: the ones taken G + D frames earlier, with their gain. `gains` (when given)
// receives each leaving frame's gain.
void LimitFrames(Limiter& limiter, float* interleaved_stereo, size_t frames,
                 float* gains = nullptr);

// Takes a chunk's `frames` frames of the mix in (scaling some of them in place) and hands the
// frames that leave to `output_stage` (floats in, 16-bit samples out, a count of samples),
// which writes `frames` frames into `out` in all.
using OutputStage = void (*)(const float* in, int16_t* out, size_t samples);
void LimitChunk(Limiter& limiter, float* mix, size_t frames, int16_t* out,
                OutputStage output_stage);
