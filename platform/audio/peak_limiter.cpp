#include "platform/audio/peak_limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/mix_dispatch.h"

namespace {

typedef float Floats4 __attribute__((vector_size(16)));
typedef uint32_t Words4 __attribute__((vector_size(16)));

constexpr uint32_t UNITY = 1u << 24;  // a gain of 1 in fixed point
constexpr float UNITY_F = static_cast<float>(UNITY);
// The release heads for a little above 1, so that it reaches 1 in a bounded time.
constexpr uint32_t RELEASE_TOP = UNITY + UNITY / 16;
// Frames looked at in one pass: the gains of a pass are worked out before its frames leave.
constexpr size_t PASS_FRAMES = MIX_CHUNK_FRAMES;
static_assert(PASS_FRAMES >= LIMITER_MAX_DELAY_FRAMES);
constexpr uint32_t GAIN_RING_MASK = LIMITER_GAIN_RING - 1;
static_assert((LIMITER_GAIN_RING & GAIN_RING_MASK) == 0, "the ring's index is a mask");

constexpr bool BlocksFitEveryDelay() {
  for (int delay = (MIN_MIX_RATE + 500) / 1000; delay <= LIMITER_MAX_DELAY_FRAMES; delay++) {
    const int block = 1 << LimiterBlockShift(delay), attack = LimiterAttackBlocks(delay);
    if (attack > LIMITER_MAX_ATTACK_BLOCKS || (attack + 1) * block > delay + 1) return false;
    if (uint64_t(attack) * UNITY >= uint64_t(1) << 32) return false;
    // From the oldest frame a pass lets leave to the newest boundary it works out.
    if ((delay + int(PASS_FRAMES)) / block + 3 > LIMITER_GAIN_RING) return false;
  }
  return true;
}
static_assert(BlocksFitEveryDelay());

uint64_t ReleaseCoefficient(int rate, int block_frames) {
  const double per_block = 1.0 - std::exp(-block_frames / (LIMITER_RELEASE_SECONDS * rate));
  return static_cast<uint64_t>(std::ldexp(per_block, 32));
}

// One block of release: towards RELEASE_TOP by the coefficient's share, at most to 1.
uint32_t Release(uint32_t envelope, uint64_t coefficient) {
  const uint64_t rise = (static_cast<uint64_t>(RELEASE_TOP - envelope) * coefficient) >> 32;
  return static_cast<uint32_t>(std::min<uint64_t>(UNITY, envelope + rise));
}

// The largest |sample| of `count` floats: four running maxima side by side, so that no one
// chain of maxima holds the loop up (the largest is the same in any order).
inline float Peak(const float* samples, size_t count) {
  const Words4 magnitude_bits = {0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0x7fffffffu};
  const auto magnitudes = [&](const float* at) {
    Words4 bits;
    std::memcpy(&bits, at, sizeof bits);
    bits &= magnitude_bits;
    Floats4 v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  };
  Floats4 peaks[4] = {};
  size_t i = 0;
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
  for (; i < count; i++)
    peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

// Every gain the next frames to leave can reach is 1, and the block being filled has nothing
// over the ceiling.
bool Idle(const Limiter& l) {
  return l.quiet_blocks >= l.idle_blocks && l.block_peak <= LIMITER_CEILING;
}

constexpr size_t MAX_PASS_BLOCKS = PASS_FRAMES / 2 + 1;

// The blocks a pass completes: for each the envelope follows the requirement of it and the A
// blocks before (the ceiling over their peak), is released, and the average of the last A
// envelopes is the gain of the boundary A - 1 blocks before the block's start. The state is
// kept in locals over the loop, whose only chain from one block to the next is the release.
void CompleteBlocks(Limiter& l, uint32_t first_block, const float* peaks, size_t count) {
  const uint32_t attack = l.attack_blocks;
  // peaks holds the A blocks before the first one too.
  float window[MAX_PASS_BLOCKS + 3];
  std::copy(peaks + attack, peaks + attack + count, window);
  std::fill(window + count, window + count + 3, 0.0f);
  for (uint32_t k = 0; k < attack; k++)
    for (size_t c = 0; c < count; c++)
      window[c] = peaks[c + k] > window[c] ? peaks[c + k] : window[c];
  // The release works on the distance below RELEASE_TOP, which the requirement bounds below;
  // four blocks at a time (window has room for the rounding up).
  uint32_t floors[MAX_PASS_BLOCKS + 3];
  const Floats4 ceiling = {LIMITER_CEILING, LIMITER_CEILING, LIMITER_CEILING, LIMITER_CEILING};
  const Floats4 unity = {UNITY_F, UNITY_F, UNITY_F, UNITY_F};
  const Words4 top = {RELEASE_TOP, RELEASE_TOP, RELEASE_TOP, RELEASE_TOP};
  for (size_t c = 0; c < count; c += 4) {
    Floats4 peak;
    std::memcpy(&peak, window + c, sizeof peak);
    peak = peak > ceiling ? peak : ceiling;
    typedef int32_t Ints4 __attribute__((vector_size(16)));
    const Words4 target =
        reinterpret_cast<Words4>(__builtin_convertvector(ceiling / peak * unity, Ints4));
    const Words4 floor4 = top - target;
    std::memcpy(floors + c, &floor4, sizeof floor4);
  }
  size_t loud = 0;  // 1 + the last block with a frame over the ceiling, 0 if none
  for (size_t c = 0; c < count; c++)
    loud = peaks[attack + c] > LIMITER_CEILING ? c + 1 : loud;
  l.quiet_blocks = loud > 0 ? static_cast<uint32_t>(count - loud)
                            : std::min<uint32_t>(l.quiet_blocks + uint32_t(count), l.idle_blocks);

  // distance - floor(distance x release / 2^32) as one multiply and a rounding up:
  // ceil(distance x (2^32 - release) / 2^32), the same integer, one step shorter a block.
  const uint64_t kept = (uint64_t(1) << 32) - l.release;
  constexpr uint64_t round_up = (uint64_t(1) << 32) - 1;
  uint32_t distance = RELEASE_TOP - l.envelope;
  uint32_t sum = l.envelope_sum;
  // The last A envelopes before these blocks, then theirs.
  uint32_t envelopes[LIMITER_MAX_ATTACK_BLOCKS + MAX_PASS_BLOCKS];
  std::copy(l.envelopes, l.envelopes + attack, envelopes);
  uint32_t sums[MAX_PASS_BLOCKS];
  for (size_t c = 0; c < count; c++) {
    distance = static_cast<uint32_t>((static_cast<uint64_t>(distance) * kept + round_up) >> 32);
    distance = std::max(distance, floors[c]);
    const uint32_t envelope = RELEASE_TOP - distance;
    envelopes[attack + c] = envelope;
    sum += envelope;
    sum -= envelopes[c];
    sums[c] = sum;
  }
  l.envelope = RELEASE_TOP - distance;
  l.envelope_sum = sum;
  std::copy(envelopes + count, envelopes + count + attack, l.envelopes);
  const uint32_t first_gain = first_block - (attack - 1);
  for (size_t c = 0; c < count; c++)
    l.boundary_gains[(first_gain + uint32_t(c)) & GAIN_RING_MASK] =
        static_cast<uint32_t>((sums[c] * l.sum_reciprocal) >> l.sum_shift);
  std::copy(peaks + count, peaks + count + attack, l.recent_peaks);
}

// The peaks of `blocks` whole blocks from `mix`, one after another.
template <uint32_t Shift>
void WholeBlockPeaks(const float* mix, size_t blocks, float* peaks) {
  for (size_t b = 0; b < blocks; b++)
    peaks[b] = Peak(mix + 2 * (b << Shift), 2u << Shift);
}

typedef float Floats8 __attribute__((vector_size(32)));
typedef uint32_t Words8 __attribute__((vector_size(32)));

__attribute__((target("avx2"))) inline Floats8 Larger(Floats8 a, Floats8 b) {
  return a > b ? a : b;
}

// The magnitudes of one block's samples folded to one vector by their maxima.
template <size_t BlockFloats>
__attribute__((target("avx2"))) inline Floats8 BlockVector(const float* at) {
  const Words8 magnitude_bits = {0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0x7fffffffu,
                                 0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0x7fffffffu};
  Floats8 v[BlockFloats / 8];
  for (size_t k = 0; k < BlockFloats / 8; k++) {
    Words8 bits;
    std::memcpy(&bits, at + 8 * k, sizeof bits);
    bits &= magnitude_bits;
    std::memcpy(&v[k], &bits, sizeof bits);
  }
  for (size_t width = BlockFloats / 8; width > 1; width /= 2)
    for (size_t k = 0; k < width / 2; k++)
      v[k] = Larger(v[k], v[k + width / 2]);
  return v[0];
}

// WholeBlockPeaks with the wider registers, for blocks of four frames and more: each block's
// magnitudes folded to one vector, then eight blocks' vectors folded together so that one
// vector ends with their eight peaks. The largest is the same in any order, and a NaN never
// wins a comparison here either.
template <uint32_t Shift>
__attribute__((target("avx2"))) void WholeBlockPeaksAvx2(const float* mix, size_t blocks,
                                                         float* peaks) {
  static_assert(Shift >= 2);
  constexpr size_t block_floats = 2u << Shift;
  size_t b = 0;
  for (; b + 8 <= blocks; b += 8) {
    Floats8 v[8];
    for (int k = 0; k < 8; k++)
      v[k] = BlockVector<block_floats>(mix + (b + size_t(k)) * block_floats);
    // Pairs of blocks: lanes 0-3 of each 128-bit half from the first, 4-7 from the second,
    // folded so that every element of the result belongs to one block.
    Floats8 w[4];
    for (int k = 0; k < 4; k++)
      w[k] = Larger(__builtin_shufflevector(v[2 * k], v[2 * k + 1], 0, 1, 8, 9, 4, 5, 12, 13),
                    __builtin_shufflevector(v[2 * k], v[2 * k + 1], 2, 3, 10, 11, 6, 7, 14, 15));
    // w[k]: per half, (2k, 2k, 2k+1, 2k+1).
    Floats8 x[2];
    for (int k = 0; k < 2; k++)
      x[k] = Larger(__builtin_shufflevector(w[2 * k], w[2 * k + 1], 0, 2, 8, 10, 4, 6, 12, 14),
                    __builtin_shufflevector(w[2 * k], w[2 * k + 1], 1, 3, 9, 11, 5, 7, 13, 15));
    // x[k]: per half, blocks 4k, 4k+1, 4k+2, 4k+3; the two halves folded give their peaks.
    const Floats8 y = Larger(__builtin_shufflevector(x[0], x[1], 0, 1, 2, 3, 8, 9, 10, 11),
                             __builtin_shufflevector(x[0], x[1], 4, 5, 6, 7, 12, 13, 14, 15));
    std::memcpy(peaks + b, &y, sizeof y);
  }
  for (; b < blocks; b++) {
    const Floats8 v = BlockVector<block_floats>(mix + b * block_floats);
    float peak = 0;
    for (int k = 0; k < 8; k++)
      peak = v[k] > peak ? v[k] : peak;
    peaks[b] = peak;
  }
}

// Takes `frames` frames of the mix in: the peaks of the blocks they complete, and of the
// block they leave being filled.
template <uint32_t Shift, bool Wide>
void TakeIn(Limiter& l, const float* mix, size_t frames) {
  constexpr uint32_t block_frames = 1u << Shift;
  const uint32_t attack = l.attack_blocks;
  float peaks[LIMITER_MAX_ATTACK_BLOCKS + MAX_PASS_BLOCKS];
  std::copy(l.recent_peaks, l.recent_peaks + attack, peaks);
  float* block_peaks = peaks + attack;
  size_t count = 0;
  const uint32_t first_block = l.frame >> Shift;
  const uint32_t filled = l.frame & (block_frames - 1);
  float peak = l.block_peak;
  size_t i = 0;
  if (filled > 0) {
    i = std::min<size_t>(block_frames - filled, frames);
    peak = std::max(peak, Peak(mix, 2 * i));
    if (filled + i == block_frames) {
      block_peaks[count++] = peak;
      peak = 0;
    }
  }
  const size_t whole = (frames - i) >> Shift;
  if constexpr (Wide)
    WholeBlockPeaksAvx2<Shift>(mix + 2 * i, whole, block_peaks + count);
  else
    WholeBlockPeaks<Shift>(mix + 2 * i, whole, block_peaks + count);
  count += whole;
  i += whole << Shift;
  if (i < frames) peak = std::max(peak, Peak(mix + 2 * i, 2 * (frames - i)));
  l.block_peak = peak;
  l.frame += static_cast<uint32_t>(frames);
  if (count > 0) CompleteBlocks(l, first_block, peaks, count);
}

// The gains of the frames `first` to `first + frames - 1`, each on the line between its
// block's two boundary gains, twice each (for the left and the right sample), written whole
// blocks at a time from the start of `first`'s block: `ramp` holds 2 x (frames + 2 x B - 2)
// gains. Returns where `first`'s gains are. The line is worked out in integers, four frames
// at a time: each gain lies between the two boundary gains, and is exactly 1 where both are.
template <uint32_t Shift>
size_t Ramp(const Limiter& l, uint32_t first, size_t frames, float* ramp) {
  typedef int32_t Ints4 __attribute__((vector_size(16)));
  constexpr uint32_t block_frames = 1u << Shift;
  const uint32_t offset = first & (block_frames - 1);
  const size_t blocks = (offset + frames + block_frames - 1) >> Shift;
  const Floats4 scale = {1.0f / UNITY_F, 1.0f / UNITY_F, 1.0f / UNITY_F, 1.0f / UNITY_F};
  uint32_t block = first >> Shift;
  int32_t from = static_cast<int32_t>(l.boundary_gains[block & GAIN_RING_MASK]);
  for (size_t b = 0; b < blocks; b++) {
    block++;
    const int32_t to = static_cast<int32_t>(l.boundary_gains[block & GAIN_RING_MASK]);
    const int32_t base = from * int32_t(block_frames), rise = to - from;
    float* out = ramp + 2 * b * block_frames;
    if constexpr (block_frames == 2) {
      const Ints4 line = {base, base, base + rise, base + rise};
      const Floats4 g = __builtin_convertvector(line >> int32_t(Shift), Floats4) * scale;
      std::memcpy(out, &g, sizeof g);
    } else {
      // Two frames a vector, each twice.
      Ints4 line = {base, base, base + rise, base + rise};
      const Ints4 step = {2 * rise, 2 * rise, 2 * rise, 2 * rise};
      for (uint32_t j = 0; j < block_frames; j += 2, line += step) {
        const Floats4 g = __builtin_convertvector(line >> int32_t(Shift), Floats4) * scale;
        std::memcpy(out + 2 * j, &g, sizeof g);
      }
    }
    from = to;
  }
  return 2 * offset;
}

// Scales `frames` interleaved frames in place, the first of them frame `first`, by their
// gains: the same as Ramp's, worked out with them, whole blocks two frames a vector. A block
// whose two boundary gains are 1 is left as it is.
template <uint32_t Shift>
void ApplyGains(const Limiter& l, uint32_t first, size_t frames, float* interleaved_stereo) {
  typedef int32_t Ints4 __attribute__((vector_size(16)));
  constexpr uint32_t block_frames = 1u << Shift;
  const Floats4 scale = {1.0f / UNITY_F, 1.0f / UNITY_F, 1.0f / UNITY_F, 1.0f / UNITY_F};
  uint32_t frame = first;
  for (size_t i = 0; i < frames;) {
    const uint32_t block = frame >> Shift, in_block = frame & (block_frames - 1);
    const size_t n = std::min<size_t>(block_frames - in_block, frames - i);
    const int32_t from = static_cast<int32_t>(l.boundary_gains[block & GAIN_RING_MASK]);
    const int32_t to = static_cast<int32_t>(l.boundary_gains[(block + 1) & GAIN_RING_MASK]);
    float* out = interleaved_stereo + 2 * i;
    i += n;
    frame += static_cast<uint32_t>(n);
    if (from == int32_t(UNITY) && to == int32_t(UNITY)) continue;
    const int32_t base = from * int32_t(block_frames), rise = to - from;
    if (n == block_frames) {
      Ints4 line = {base, base, base + rise, base + rise};
      const Ints4 step = {2 * rise, 2 * rise, 2 * rise, 2 * rise};
      for (uint32_t j = 0; j < block_frames; j += 2, line += step) {
        const Floats4 g = __builtin_convertvector(line >> int32_t(Shift), Floats4) * scale;
        Floats4 v;
        std::memcpy(&v, out + 2 * j, sizeof v);
        v *= g;
        std::memcpy(out + 2 * j, &v, sizeof v);
      }
    } else {
      for (uint32_t j = in_block; j < in_block + n; j++, out += 2) {
        const float g = static_cast<float>((base + rise * int32_t(j)) >> Shift) * scale[0];
        out[0] *= g;
        out[1] *= g;
      }
    }
  }
}

// ApplyGains with the wider registers, four frames a vector, for blocks of four frames and
// more: the same gains, the same products.
template <uint32_t Shift>
__attribute__((target("avx2"))) void ApplyGainsAvx2(const Limiter& l, uint32_t first, size_t frames,
                                                    float* interleaved_stereo) {
  static_assert(Shift >= 2);
  typedef int32_t Ints8 __attribute__((vector_size(32)));
  typedef float Floats8 __attribute__((vector_size(32)));
  constexpr uint32_t block_frames = 1u << Shift;
  const float scale = 1.0f / UNITY_F;
  uint32_t frame = first;
  for (size_t i = 0; i < frames;) {
    const uint32_t block = frame >> Shift, in_block = frame & (block_frames - 1);
    const size_t n = std::min<size_t>(block_frames - in_block, frames - i);
    const int32_t from = static_cast<int32_t>(l.boundary_gains[block & GAIN_RING_MASK]);
    const int32_t to = static_cast<int32_t>(l.boundary_gains[(block + 1) & GAIN_RING_MASK]);
    float* out = interleaved_stereo + 2 * i;
    i += n;
    frame += static_cast<uint32_t>(n);
    if (from == int32_t(UNITY) && to == int32_t(UNITY)) continue;
    const int32_t base = from * int32_t(block_frames), rise = to - from;
    if (n == block_frames) {
      // Broadcasts and one multiply: no lane put in one at a time.
      const Ints8 frame_in_block = {0, 0, 1, 1, 2, 2, 3, 3};
      const Ints8 rise8 = Ints8{} + rise;
      Ints8 line = (Ints8{} + base) + rise8 * frame_in_block;
      const Ints8 step = rise8 << 2;
      const Floats8 scale8 = {scale, scale, scale, scale, scale, scale, scale, scale};
      for (uint32_t j = 0; j < block_frames; j += 4, line += step) {
        const Floats8 g = __builtin_convertvector(line >> int32_t(Shift), Floats8) * scale8;
        Floats8 v;
        std::memcpy(&v, out + 2 * j, sizeof v);
        v *= g;
        std::memcpy(out + 2 * j, &v, sizeof v);
      }
    } else {
      for (uint32_t j = in_block; j < in_block + n; j++, out += 2) {
        const float g = static_cast<float>((base + rise * int32_t(j)) >> Shift) * scale;
        out[0] *= g;
        out[1] *= g;
      }
    }
  }
}

// Takes the frames of the mix in and scales those that leave (from `first`): the first
// `from_delay` in the delay line, the rest from the start of the mix.
template <uint32_t Shift>
void TakeInAndScale(Limiter& l, float* mix, size_t frames, uint32_t first, size_t from_delay) {
  if constexpr (Shift >= 2) {
    if (l.wide_registers) {
      TakeIn<Shift, true>(l, mix, frames);
      ApplyGainsAvx2<Shift>(l, first, from_delay, l.delayed);
      ApplyGainsAvx2<Shift>(l, first + uint32_t(from_delay), frames - from_delay, mix);
      return;
    }
  }
  TakeIn<Shift, false>(l, mix, frames);
  ApplyGains<Shift>(l, first, from_delay, l.delayed);
  ApplyGains<Shift>(l, first + uint32_t(from_delay), frames - from_delay, mix);
}

void TakeInAndScale(Limiter& l, float* mix, size_t frames, uint32_t first, size_t from_delay) {
  switch (l.block_shift) {
    case 1:
      return TakeInAndScale<1>(l, mix, frames, first, from_delay);
    case 2:
      return TakeInAndScale<2>(l, mix, frames, first, from_delay);
    case 3:
      return TakeInAndScale<3>(l, mix, frames, first, from_delay);
    default:
      return TakeInAndScale<4>(l, mix, frames, first, from_delay);
  }
}

size_t Ramp(const Limiter& l, uint32_t first, size_t frames, float* ramp) {
  switch (l.block_shift) {
    case 1:
      return Ramp<1>(l, first, frames, ramp);
    case 2:
      return Ramp<2>(l, first, frames, ramp);
    case 3:
      return Ramp<3>(l, first, frames, ramp);
    default:
      return Ramp<4>(l, first, frames, ramp);
  }
}

// What taking `frames` frames in does while idle and none of them passes the ceiling: every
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
// line's, then the mix's own. The frames are not copied on the way, only the last D taken in
// are kept in the delay line. The mix's frames may be scaled in place.
template <typename Leave>
void LimitPass(Limiter& l, float* mix, size_t frames, float* gains_out, Leave leave) {
  const size_t delay = l.delay;
  const size_t from_delay = std::min(frames, delay);
  if (Idle(l) && Peak(mix, 2 * frames) <= LIMITER_CEILING) {
    // Nothing to limit, nor any gain still to recover: every gain is 1.
    TakeInQuiet(l, frames);
    if (gains_out) std::fill(gains_out, gains_out + frames, 1.0f);
  } else {
    const uint32_t first = l.frame - l.delay;
    TakeInAndScale(l, mix, frames, first, from_delay);
    if (gains_out) {
      float ramp[2 * (PASS_FRAMES + 2 * 16)];
      const float* gains = ramp + Ramp(l, first, frames, ramp);
      for (size_t i = 0; i < frames; i++)
        gains_out[i] = gains[2 * i];
    }
  }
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

int ReleaseBlocks(int rate, int shift) {
  const uint64_t coefficient = ReleaseCoefficient(rate, 1 << shift);
  int blocks = 0;
  for (uint32_t envelope = 0; envelope < UNITY; blocks++)
    envelope = Release(envelope, coefficient);
  return blocks;
}

}  // namespace

int LimiterDelayFrames(int rate) {
  return std::max(1, (std::clamp(rate, MIN_MIX_RATE, MAX_MIX_RATE) + 500) / 1000);
}

int LimiterBlockFrames(int rate) {
  return 1 << LimiterBlockShift(LimiterDelayFrames(rate));
}

int LimiterAttackFrames(int rate) {
  const int delay = LimiterDelayFrames(rate);
  return LimiterAttackBlocks(delay) << LimiterBlockShift(delay);
}

int LimiterReleaseFrames(int rate) {
  const int shift = LimiterBlockShift(LimiterDelayFrames(rate));
  return ReleaseBlocks(std::clamp(rate, MIN_MIX_RATE, MAX_MIX_RATE), shift) << shift;
}

void ResetLimiter(Limiter& l, int rate) {
  l = Limiter{};
  l.rate = std::clamp(rate, MIN_MIX_RATE, MAX_MIX_RATE);
  l.delay = static_cast<uint32_t>(LimiterDelayFrames(l.rate));
  const int shift = LimiterBlockShift(int(l.delay));
  l.block_shift = static_cast<uint32_t>(shift);
  l.attack_blocks = static_cast<uint32_t>(LimiterAttackBlocks(int(l.delay)));
  l.release = ReleaseCoefficient(l.rate, 1 << shift);
  l.wide_registers = ChosenMixInstructionSet() != MixInstructionSet::SSE2;
  // After R / B + A quiet blocks the envelope is 1, after A more every boundary it averages,
  // and the frames still to leave reach back at most D / B + 1 blocks more.
  l.idle_blocks = static_cast<uint32_t>(ReleaseBlocks(l.rate, shift)) + 2 * l.attack_blocks +
                  (l.delay >> shift) + 2;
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
