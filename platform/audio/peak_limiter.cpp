#include "platform/audio/peak_limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/mix_dispatch.h"

namespace {

typedef float Floats4 __attribute__((vector_size(16)));
typedef float Floats8 __attribute__((vector_size(32)));
typedef float Floats16 __attribute__((vector_size(64)));
typedef int32_t Ints8 __attribute__((vector_size(32)));
typedef uint32_t Words8 __attribute__((vector_size(32)));

constexpr uint32_t UNITY = 1u << 24;  // a gain of 1 in fixed point
constexpr float UNITY_F = static_cast<float>(UNITY);
// The release heads for a little above 1, so that it reaches 1 in a bounded time.
constexpr uint32_t RELEASE_TOP = UNITY + UNITY / 16;
// A requirement this close above the envelope counts as the same peak again: it holds.
constexpr uint32_t HOLD_TOLERANCE = UNITY / 512;
// Frames looked at in one pass: the gains of a pass are worked out before its frames leave.
constexpr size_t PASS_FRAMES = MIX_CHUNK_FRAMES;
static_assert(PASS_FRAMES >= LIMITER_MAX_DELAY_FRAMES);
constexpr uint32_t GAIN_RING_MASK = LIMITER_GAIN_RING - 1;
static_assert((LIMITER_GAIN_RING & GAIN_RING_MASK) == 0, "the ring's index is a mask");
constexpr size_t PAST = LIMITER_INTERPOLATOR_TAPS - 1;

// The true-peak measure's 4x interpolator, phase p's taps: phase p at frame n is
// sum over t of TAPS[p][t] x sample(n - t), the waveform at n - 6 + (2p + 1) / 8.
constexpr float TAPS[4][LIMITER_INTERPOLATOR_TAPS] = {
    {0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f, -0.0594482421875f,
     0.1373291015625f, 0.9721679687500f, -0.1022949218750f, 0.0476074218750f, -0.0266113281250f,
     0.0148925781250f, -0.0083007812500f},
    {-0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f, -0.1665039062500f,
     0.4650878906250f, 0.7797851562500f, -0.2003173828125f, 0.1015625000000f, -0.0582275390625f,
     0.0330810546875f, -0.0189208984375f},
    {-0.0189208984375f, 0.0330810546875f, -0.0582275390625f, 0.1015625000000f, -0.2003173828125f,
     0.7797851562500f, 0.4650878906250f, -0.1665039062500f, 0.0891113281250f, -0.0517578125000f,
     0.0292968750000f, -0.0291748046875f},
    {-0.0083007812500f, 0.0148925781250f, -0.0266113281250f, 0.0476074218750f, -0.1022949218750f,
     0.9721679687500f, 0.1373291015625f, -0.0594482421875f, 0.0332031250000f, -0.0196533203125f,
     0.0109863281250f, 0.0017089843750f}};

constexpr bool InterpolatorGainHolds() {
  for (const auto& phase : TAPS) {
    float sum = 0;
    for (float tap : phase)
      sum += tap < 0 ? -tap : tap;
    if (sum > LIMITER_INTERPOLATOR_GAIN) return false;
  }
  return true;
}
static_assert(InterpolatorGainHolds());

constexpr bool BlocksFitEveryDelay() {
  for (int delay = (MIN_MIX_RATE + 500) / 1000; delay <= LIMITER_MAX_LOOK_AHEAD_FRAMES; delay++) {
    const int block = 1 << LimiterBlockShift(delay), attack = LimiterAttackBlocks(delay);
    if (attack > LIMITER_MAX_ATTACK_BLOCKS || (attack + 1) * block > delay + 1) return false;
    if (uint64_t(attack) * UNITY >= uint64_t(1) << 32) return false;
    // From the oldest frame a pass lets leave to the newest boundary it works out.
    if ((delay + int(PASS_FRAMES)) / block + 3 > LIMITER_GAIN_RING) return false;
  }
  return true;
}
static_assert(BlocksFitEveryDelay());

uint64_t ReleaseCoefficient(int rate, int block_frames, double seconds) {
  const double per_block = 1.0 - std::exp(-block_frames / (seconds * rate));
  return static_cast<uint64_t>(std::ldexp(per_block, 32));
}

uint32_t Blocks(int rate, int shift, double seconds) {
  return static_cast<uint32_t>(std::ceil(seconds * rate / double(1 << shift)));
}

// One block of release: towards RELEASE_TOP by the coefficient's share, at most to 1.
uint32_t Release(uint32_t envelope, uint64_t coefficient) {
  const uint64_t rise = (static_cast<uint64_t>(RELEASE_TOP - envelope) * coefficient) >> 32;
  return static_cast<uint32_t>(std::min<uint64_t>(UNITY, envelope + rise));
}

// The largest |sample| of `count` floats: four running maxima side by side, so that no one
// chain of maxima holds the loop up (the largest is the same in any order; a NaN never wins).
inline float Peak(const float* samples, size_t count) {
  Floats4 peaks[4] = {};
  size_t i = 0;
  const auto magnitudes = [&](const float* at) {
    Floats4 v;
    std::memcpy(&v, at, sizeof v);
    return v < 0 ? -v : v;
  };
  for (; i + 16 <= count; i += 16)
    for (int k = 0; k < 4; k++) {
      const Floats4 v = magnitudes(samples + i + 4 * k);
      peaks[k] = v > peaks[k] ? v : peaks[k];
    }
  for (; i + 4 <= count; i += 4) {
    const Floats4 v = magnitudes(samples + i);
    peaks[0] = v > peaks[0] ? v : peaks[0];
  }
  for (int k = 1; k < 4; k++)
    peaks[0] = peaks[k] > peaks[0] ? peaks[k] : peaks[0];
  float peak = std::max(std::max(peaks[0][0], peaks[0][1]), std::max(peaks[0][2], peaks[0][3]));
  for (; i < count; i++) {
    const float v = std::fabs(samples[i]);
    peak = v > peak ? v : peak;
  }
  return peak;
}

// Phases 3 and 2 are phases 0 and 1 backwards, so each pair is worked out from the sums and
// differences of the samples t and 11 - t frames back: with A = sum of (h(t) + h(11 - t)) / 2
// x (x(t) + x(11 - t)) and B = sum of (h(t) - h(11 - t)) / 2 x (x(t) - x(11 - t)), the pair's
// values are A + B and A - B, and the larger |value| of the two is |A| + |B|. Half the
// multiplications of the plain sums, the same numbers but for rounding.
constexpr bool PhasesMirrorEachOther() {
  for (int t = 0; t < LIMITER_INTERPOLATOR_TAPS; t++)
    if (TAPS[3][t] != TAPS[0][LIMITER_INTERPOLATOR_TAPS - 1 - t] ||
        TAPS[2][t] != TAPS[1][LIMITER_INTERPOLATOR_TAPS - 1 - t])
      return false;
  return true;
}
static_assert(PhasesMirrorEachOther());

constexpr int HALF_TAPS = LIMITER_INTERPOLATOR_TAPS / 2;
struct MirroredTaps {
  float sums[2][HALF_TAPS];
  float differences[2][HALF_TAPS];
};
constexpr MirroredTaps Mirrored() {
  MirroredTaps m{};
  for (int pair = 0; pair < 2; pair++)
    for (int t = 0; t < HALF_TAPS; t++) {
      const float early = TAPS[pair][t], late = TAPS[pair][LIMITER_INTERPOLATOR_TAPS - 1 - t];
      m.sums[pair][t] = (early + late) / 2;
      m.differences[pair][t] = (early - late) / 2;
    }
  return m;
}
constexpr MirroredTaps MIRRORED = Mirrored();

// The levels of a pass's `frames` frames, in `history` after the PAST frames before them:
// level i is that of frame i - G. Four frames (eight samples) a vector, each sum in the same
// order whatever the registers' width, so every instruction set gives the same levels.
// `history` has room for the last group's rounding up.
template <typename Vector>
__attribute__((always_inline)) inline void LevelsOf(const float* history, size_t frames,
                                                    float& last_between, float* levels) {
  constexpr size_t group = sizeof(Vector) / sizeof(float) / 2;  // frames a vector
  float between[PASS_FRAMES + 8];
  for (size_t i = 0; i < frames; i += group) {
    Vector a0 = {}, b0 = {}, a1 = {}, b1 = {};
    for (int t = 0; t < HALF_TAPS; t++) {
      Vector early, late;
      std::memcpy(&early, history + 2 * (PAST + i - size_t(t)), sizeof early);
      std::memcpy(&late, history + 2 * (PAST + i - size_t(LIMITER_INTERPOLATOR_TAPS - 1 - t)),
                  sizeof late);
      const Vector sum = early + late, difference = early - late;
      a0 += sum * MIRRORED.sums[0][t];
      b0 += difference * MIRRORED.differences[0][t];
      a1 += sum * MIRRORED.sums[1][t];
      b1 += difference * MIRRORED.differences[1][t];
    }
    a0 = a0 < 0 ? -a0 : a0;
    b0 = b0 < 0 ? -b0 : b0;
    a1 = a1 < 0 ? -a1 : a1;
    b1 = b1 < 0 ? -b1 : b1;
    const Vector pair0 = a0 + b0, pair1 = a1 + b1;
    const Vector largest = pair1 > pair0 ? pair1 : pair0;
    for (size_t k = 0; k < group; k++)
      between[i + k] = std::max(largest[2 * k], largest[2 * k + 1]);
  }
  const int lag = LIMITER_INTERPOLATOR_LAG;
  float before = last_between;
  for (size_t i = 0; i < frames; i++) {
    const float* sample = history + 2 * (PAST + i - lag);
    const float level = std::max(std::max(std::fabs(sample[0]), std::fabs(sample[1])),
                                 std::max(before, between[i]));
    levels[i] = level;
    before = between[i];
  }
  last_between = before;
}

void LevelsPortable(const float* history, size_t frames, float& last_between, float* levels) {
  LevelsOf<Floats8>(history, frames, last_between, levels);
}

__attribute__((target("avx2"))) void LevelsWide(const float* history, size_t frames,
                                                float& last_between, float* levels) {
  LevelsOf<Floats8>(history, frames, last_between, levels);
}

// Eight frames a vector where the mixer runs AVX-512: the same sums lane by lane.
__attribute__((target("avx512f"))) void LevelsWidest(const float* history, size_t frames,
                                                     float& last_between, float* levels) {
  LevelsOf<Floats16>(history, frames, last_between, levels);
}

// Every gain the next frames to leave can reach is 1, and the block being filled has nothing
// over the ceiling.
bool Idle(const Limiter& l) {
  return l.quiet_blocks >= l.idle_blocks && l.block_peak <= l.target;
}

constexpr size_t MAX_PASS_BLOCKS = PASS_FRAMES / 2 + 1;

// The blocks a pass completes: for each the envelope follows the requirement of it and the A
// blocks before (the target over their peak), holding and releasing as the header says, and
// the average of the last A envelopes is the gain of the boundary A - 1 blocks before the
// block's start.
void CompleteBlocks(Limiter& l, uint32_t first_block, const float* peaks, size_t count) {
  const uint32_t attack = l.attack_blocks;
  // peaks holds the A blocks before the first one too.
  float window[MAX_PASS_BLOCKS];
  std::copy(peaks + attack, peaks + attack + count, window);
  for (uint32_t k = 0; k < attack; k++)
    for (size_t c = 0; c < count; c++)
      window[c] = peaks[c + k] > window[c] ? peaks[c + k] : window[c];
  size_t loud = 0;  // 1 + the last block with a level over the target, 0 if none
  for (size_t c = 0; c < count; c++)
    loud = peaks[attack + c] > l.target ? c + 1 : loud;
  l.quiet_blocks = loud > 0 ? static_cast<uint32_t>(count - loud)
                            : std::min<uint32_t>(l.quiet_blocks + uint32_t(count), l.idle_blocks);

  uint32_t envelope = l.envelope, held = l.held, reduced = l.reduced;
  uint32_t sum = l.envelope_sum;
  // The last A envelopes before these blocks, then theirs.
  uint32_t envelopes[LIMITER_MAX_ATTACK_BLOCKS + MAX_PASS_BLOCKS];
  std::copy(l.envelopes, l.envelopes + attack, envelopes);
  uint32_t sums[MAX_PASS_BLOCKS];
  for (size_t c = 0; c < count; c++) {
    const float peak = window[c] > l.target ? window[c] : l.target;
    const uint32_t requirement = static_cast<uint32_t>(l.target / peak * UNITY_F);
    if (requirement < UNITY && requirement <= envelope + HOLD_TOLERANCE) {
      envelope = std::min(envelope, requirement);
      held = l.hold_blocks;
    } else if (held > 0) {
      held--;
    } else {
      // A reduction that began more than the sustained time ago releases slowly.
      const uint64_t release = reduced >= l.sustained_blocks ? l.slow_release : l.fast_release;
      envelope = std::min(Release(envelope, release), requirement);
    }
    reduced = envelope < UNITY ? reduced + 1 : 0;
    envelopes[attack + c] = envelope;
    sum += envelope;
    sum -= envelopes[c];
    sums[c] = sum;
  }
  l.envelope = envelope;
  l.held = held;
  l.reduced = reduced;
  l.envelope_sum = sum;
  std::copy(envelopes + count, envelopes + count + attack, l.envelopes);
  const uint32_t first_gain = first_block - (attack - 1);
  for (size_t c = 0; c < count; c++)
    l.boundary_gains[(first_gain + uint32_t(c)) & GAIN_RING_MASK] =
        static_cast<uint32_t>((sums[c] * l.sum_reciprocal) >> l.sum_shift);
  std::copy(peaks + count, peaks + count + attack, l.recent_peaks);
}

// Takes `frames` levels in: the peaks of the blocks they complete, and of the block they
// leave being filled.
void TakeIn(Limiter& l, const float* levels, size_t frames) {
  const uint32_t shift = l.block_shift, block_frames = 1u << shift;
  const uint32_t attack = l.attack_blocks;
  float peaks[LIMITER_MAX_ATTACK_BLOCKS + MAX_PASS_BLOCKS];
  std::copy(l.recent_peaks, l.recent_peaks + attack, peaks);
  float* block_peaks = peaks + attack;
  size_t count = 0;
  const uint32_t first_block = l.frame >> shift;
  uint32_t filled = l.frame & (block_frames - 1);
  float peak = l.block_peak;
  for (size_t i = 0; i < frames;) {
    const size_t n = std::min<size_t>(block_frames - filled, frames - i);
    const float p = Peak(levels + i, n);
    peak = p > peak ? p : peak;
    i += n;
    filled += uint32_t(n);
    if (filled == block_frames) {
      block_peaks[count++] = peak;
      peak = 0;
      filled = 0;
    }
  }
  l.block_peak = peak;
  l.frame += static_cast<uint32_t>(frames);
  if (count > 0) CompleteBlocks(l, first_block, peaks, count);
}

// Scales `frames` interleaved frames in place, the first of them level frame `first`, by
// their gains, each on the line between its block's two boundary gains (in integers, so that
// it lies between them and is exactly 1 where both are), or writes the gains to `gains_out`
// instead when it is given. Whole blocks four frames a vector; a block whose two boundary
// gains are 1 is left as it is.
__attribute__((always_inline)) inline void GainsOf(const Limiter& l, uint32_t first, size_t frames,
                                                   float* interleaved_stereo, float* gains_out) {
  const uint32_t shift = l.block_shift, block_frames = 1u << shift;
  const float scale = 1.0f / UNITY_F;
  uint32_t frame = first;
  for (size_t i = 0; i < frames;) {
    const uint32_t block = frame >> shift, in_block = frame & (block_frames - 1);
    const size_t n = std::min<size_t>(block_frames - in_block, frames - i);
    const int32_t from = static_cast<int32_t>(l.boundary_gains[block & GAIN_RING_MASK]);
    const int32_t to = static_cast<int32_t>(l.boundary_gains[(block + 1) & GAIN_RING_MASK]);
    const size_t at = i;
    i += n;
    frame += static_cast<uint32_t>(n);
    const int32_t base = from * int32_t(block_frames), rise = to - from;
    if (gains_out) {
      for (uint32_t j = in_block; j < in_block + n; j++)
        gains_out[at + j - in_block] =
            static_cast<float>((base + rise * int32_t(j)) >> shift) * scale;
      continue;
    }
    if (from == int32_t(UNITY) && to == int32_t(UNITY)) continue;
    float* out = interleaved_stereo + 2 * at;
    if (n == block_frames && block_frames >= 4) {
      const Ints8 frame_in_block = {0, 0, 1, 1, 2, 2, 3, 3};
      Ints8 line = (Ints8{} + base) + (Ints8{} + rise) * frame_in_block;
      const Ints8 step = (Ints8{} + rise) * 4;
      for (uint32_t j = 0; j < block_frames; j += 4, line += step, out += 8) {
        const Floats8 g = __builtin_convertvector(line >> int32_t(shift), Floats8) * scale;
        Floats8 v;
        std::memcpy(&v, out, sizeof v);
        v *= g;
        std::memcpy(out, &v, sizeof v);
      }
      continue;
    }
    for (uint32_t j = in_block; j < in_block + n; j++, out += 2) {
      const float g = static_cast<float>((base + rise * int32_t(j)) >> shift) * scale;
      out[0] *= g;
      out[1] *= g;
    }
  }
}

void GainsPortable(const Limiter& l, uint32_t first, size_t frames, float* frames_out,
                   float* gains_out) {
  GainsOf(l, first, frames, frames_out, gains_out);
}

__attribute__((target("avx2"))) void GainsWide(const Limiter& l, uint32_t first, size_t frames,
                                               float* frames_out, float* gains_out) {
  GainsOf(l, first, frames, frames_out, gains_out);
}

void ScaleFrames(const Limiter& l, uint32_t first, size_t frames, float* interleaved_stereo,
                 float* gains_out = nullptr) {
  if (l.wide_registers)
    GainsWide(l, first, frames, interleaved_stereo, gains_out);
  else
    GainsPortable(l, first, frames, interleaved_stereo, gains_out);
}

// What taking `frames` levels in does while idle and none of them passes the target: every
// block they complete has requirement 1, so the state stays as it is but for the boundary
// gains those blocks work out, which are 1.
void TakeInQuiet(Limiter& l, size_t frames) {
  const uint32_t filled = l.frame & ((1u << l.block_shift) - 1);
  const size_t completed = (filled + frames) >> l.block_shift;
  const uint32_t first_gain = (l.frame >> l.block_shift) - (l.attack_blocks - 1);
  const size_t start = first_gain & GAIN_RING_MASK;
  const size_t to_end = std::min<size_t>(completed, LIMITER_GAIN_RING - start);
  std::fill(l.boundary_gains + start, l.boundary_gains + start + to_end, UNITY);
  std::fill(l.boundary_gains, l.boundary_gains + (completed - to_end), UNITY);
  if (completed > 0) l.block_peak = 0;
  l.frame += static_cast<uint32_t>(frames);
}

// Takes `frames` (at most PASS_FRAMES) frames of the mix in and hands the frames that leave,
// with their gains, to `leave` (pointer, frames) in at most two pieces: first the delay
// line's, then the mix's own. The frames are not copied on the way, only the last G + D taken
// in are kept in the delay line. The mix's frames may be scaled in place.
template <typename Leave>
void LimitPass(Limiter& l, float* mix, size_t frames, float* gains_out, Leave leave) {
  const size_t delay = l.delay;
  const size_t from_delay = std::min(frames, delay);
  float* history = l.history;
  std::copy(mix, mix + 2 * frames, history + 2 * PAST);
  const uint32_t first = l.frame - l.look_ahead;
  if (Idle(l) && Peak(history, 2 * (PAST + frames)) <= l.quiet) {
    // Nothing to limit, nor any gain still to recover: every gain is 1.
    TakeInQuiet(l, frames);
    l.last_between = 0;
    if (gains_out) std::fill(gains_out, gains_out + frames, 1.0f);
  } else {
    float levels[PASS_FRAMES];
    if (l.widest_registers)
      LevelsWidest(history, frames, l.last_between, levels);
    else if (l.wide_registers)
      LevelsWide(history, frames, l.last_between, levels);
    else
      LevelsPortable(history, frames, l.last_between, levels);
    TakeIn(l, levels, frames);
    ScaleFrames(l, first, from_delay, l.delayed);
    ScaleFrames(l, first + uint32_t(from_delay), frames - from_delay, mix);
    if (gains_out) ScaleFrames(l, first, frames, nullptr, gains_out);
  }
  std::copy(history + 2 * frames, history + 2 * (frames + PAST), history);
  leave(static_cast<const float*>(l.delayed), from_delay);
  if (frames >= delay) {
    const size_t from_mix = frames - delay;
    leave(static_cast<const float*>(mix), from_mix);
    std::copy(mix + 2 * from_mix, mix + 2 * frames, l.delayed);
  } else {
    std::copy(l.delayed + 2 * frames, l.delayed + 2 * delay, l.delayed);
    std::copy(mix, mix + 2 * frames, l.delayed + 2 * (delay - frames));
  }
}

// Blocks from the last that needed a reduction to gain 1: the hold, then the slow release
// from nothing.
uint32_t ReleaseBlocks(int rate, int shift) {
  const uint64_t coefficient = ReleaseCoefficient(rate, 1 << shift, LIMITER_SLOW_RELEASE_SECONDS);
  uint32_t blocks = Blocks(rate, shift, LIMITER_HOLD_SECONDS) + 1;
  for (uint32_t envelope = 0; envelope < UNITY; blocks++)
    envelope = Release(envelope, coefficient);
  return blocks;
}

}  // namespace

int LimiterCeilingSample(double ceiling_db) {
  return static_cast<int>(std::floor(32767.0 * std::pow(10.0, ceiling_db / 20.0)));
}

int LimiterLookAheadFrames(int rate) {
  return std::max(1, (std::clamp(rate, MIN_MIX_RATE, MAX_MIX_RATE) + 500) / 1000);
}

int LimiterDelayFrames(int rate) {
  return LimiterLookAheadFrames(rate) + LIMITER_INTERPOLATOR_LAG;
}

int LimiterBlockFrames(int rate) {
  return 1 << LimiterBlockShift(LimiterLookAheadFrames(rate));
}

int LimiterAttackFrames(int rate) {
  const int look_ahead = LimiterLookAheadFrames(rate);
  return LimiterAttackBlocks(look_ahead) << LimiterBlockShift(look_ahead);
}

int LimiterReleaseFrames(int rate) {
  const int shift = LimiterBlockShift(LimiterLookAheadFrames(rate));
  return int(ReleaseBlocks(std::clamp(rate, MIN_MIX_RATE, MAX_MIX_RATE), shift)) << shift;
}

void ResetLimiter(Limiter& l, int rate, double ceiling_db, int64_t first_frame) {
  l = Limiter{};
  l.rate = std::clamp(rate, MIN_MIX_RATE, MAX_MIX_RATE);
  l.look_ahead = static_cast<uint32_t>(LimiterLookAheadFrames(l.rate));
  l.delay = l.look_ahead + LIMITER_INTERPOLATOR_LAG;
  const int shift = LimiterBlockShift(int(l.look_ahead));
  l.block_shift = static_cast<uint32_t>(shift);
  l.attack_blocks = static_cast<uint32_t>(LimiterAttackBlocks(int(l.look_ahead)));
  const double db = std::clamp(std::isnan(ceiling_db) ? LIMITER_DEFAULT_CEILING_DB : ceiling_db,
                               LIMITER_MIN_CEILING_DB, LIMITER_MAX_CEILING_DB);
  l.ceiling = static_cast<float>(std::pow(10.0, db / 20.0));
  l.target = static_cast<float>(std::pow(10.0, (db - LIMITER_CEILING_MARGIN_DB) / 20.0));
  l.quiet = l.target / LIMITER_INTERPOLATOR_GAIN;
  l.fast_release = ReleaseCoefficient(l.rate, 1 << shift, LIMITER_FAST_RELEASE_SECONDS);
  l.slow_release = ReleaseCoefficient(l.rate, 1 << shift, LIMITER_SLOW_RELEASE_SECONDS);
  l.hold_blocks = Blocks(l.rate, shift, LIMITER_HOLD_SECONDS);
  l.sustained_blocks = Blocks(l.rate, shift, LIMITER_SUSTAINED_SECONDS);
  l.wide_registers = ChosenMixInstructionSet() != MixInstructionSet::SSE2;
  l.widest_registers = ChosenMixInstructionSet() == MixInstructionSet::AVX512;
  // After R / B + A quiet blocks the envelope is 1, after A more every boundary it averages,
  // and the frames still to leave reach back at most D / B + 1 blocks more.
  l.idle_blocks = ReleaseBlocks(l.rate, shift) + 2 * l.attack_blocks + (l.look_ahead >> shift) + 2;
  l.quiet_blocks = l.idle_blocks;
  l.envelope = UNITY;
  std::fill(l.envelopes, l.envelopes + l.attack_blocks, UNITY);
  l.envelope_sum = l.attack_blocks * UNITY;
  // Division by A as a multiplication: with 2^(s - 1) < A <= 2^s, ceil(2^(32 + s) / A) is
  // exact for every sum below 2^32.
  l.sum_shift = 32;
  while ((1u << (l.sum_shift - 32)) < l.attack_blocks)
    l.sum_shift++;
  l.sum_reciprocal = ((uint64_t(1) << l.sum_shift) + l.attack_blocks - 1) / l.attack_blocks;
  std::fill(l.boundary_gains, l.boundary_gains + LIMITER_GAIN_RING, UNITY);
  l.frame = static_cast<uint32_t>(first_frame - LIMITER_INTERPOLATOR_LAG);
}

bool AlignLimiterBlocks(Limiter& l, int64_t next_frame) {
  // Idle and nothing in the delay line or the interpolator that could pass the ceiling.
  if (!Idle(l) || Peak(l.history, 2 * PAST) > l.quiet || Peak(l.delayed, 2 * l.delay) > l.quiet)
    return false;
  l.frame = static_cast<uint32_t>(next_frame - LIMITER_INTERPOLATOR_LAG);
  l.block_peak = 0;
  l.last_between = 0;
  std::fill(l.boundary_gains, l.boundary_gains + LIMITER_GAIN_RING, UNITY);
  return true;
}

void LimitFrames(Limiter& l, float* interleaved_stereo, size_t frames, float* gains) {
  float left[2 * PASS_FRAMES];
  while (frames > 0) {
    const size_t count = std::min(frames, PASS_FRAMES);
    size_t done = 0;
    LimitPass(l, interleaved_stereo, count, gains, [&](const float* piece, size_t n) {
      std::copy(piece, piece + 2 * n, left + 2 * done);
      done += n;
    });
    std::copy(left, left + 2 * count, interleaved_stereo);
    interleaved_stereo += 2 * count;
    if (gains) gains += count;
    frames -= count;
  }
}

void LimitChunk(Limiter& l, float* mix, size_t frames, int16_t* out, OutputStage output_stage) {
  while (frames > 0) {
    const size_t count = std::min(frames, PASS_FRAMES);
    LimitPass(l, mix, count, nullptr, [&](const float* piece, size_t n) {
      output_stage(piece, out, 2 * n);
      out += 2 * n;
    });
    mix += 2 * count;
    frames -= count;
  }
}
