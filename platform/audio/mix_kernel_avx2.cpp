// The AVX2 kernel: eight frames at a time. Where the step is at most one sample, the eight
// frames read from a stretch of eight samples that one load brings in, and a permute hands each
// frame its own; up to two samples a step, two loads and a blend. Beyond, the baseline kernel:
// the gathers it would take cost more than its separate loads (measured on an AMD EPYC:
// twice as much). The positions advance as 64-bit lanes, exactly as the 64-bit position does.
//
// Its parts have the names and the shape of the other wide kernel's, on purpose: the loop that
// uses them is one (mix_kernel_body.h). Compiled with -mavx2 and nothing else of the library may be
// included here (see mix_kernels.h).

#include <immintrin.h>

#include "platform/audio/mix_kernel_body.h"

namespace {

struct Avx2 {
  static constexpr size_t LANES = 8;
  static constexpr int WIDEST_WINDOW = 2;

  // The positions of eight frames as 32.32 fixed point, frames 0 to 3 in `a` and 4 to 7 in
  // `b`. Taking the same half of every 64-bit lane of both (which works within 128-bit halves)
  // puts the frames in lane order 0, 1, 4, 5, 2, 3, 6, 7: each half holds two frames of the
  // first four and the same two of the second, which is what the accumulators' interleaved
  // pairs take with no shuffle across halves.
  struct Positions {
    __m256i a, b, advance;
  };
  using Floats = __m256;
  using Gains = __m256;

  MIX_KERNEL_PART Gains GainsOf(const MixStretch& s) {
    return _mm256_setr_ps(s.gain_left, s.gain_right, s.gain_left, s.gain_right, s.gain_left,
                          s.gain_right, s.gain_left, s.gain_right);
  }

  MIX_KERNEL_PART Positions FirstPositions(const MixStretch& s) {
    const __m256i start = _mm256_set1_epi64x(static_cast<long long>(s.position));
    const auto at = [&s](uint64_t frame) { return static_cast<long long>(frame * s.step); };
    return {_mm256_add_epi64(start, _mm256_setr_epi64x(at(0), at(1), at(2), at(3))),
            _mm256_add_epi64(start, _mm256_setr_epi64x(at(4), at(5), at(6), at(7))),
            _mm256_set1_epi64x(static_cast<long long>(LANES * s.step))};
  }

  MIX_KERNEL_PART void Advance(Positions& p) {
    p.a = _mm256_add_epi64(p.a, p.advance);
    p.b = _mm256_add_epi64(p.b, p.advance);
  }

  // The samples from WINDOWS x 8 consecutive ones at `at` that the lanes' relative indices pick.
  template <int windows>
  MIX_KERNEL_PART __m256 Pick(const float* at, __m256i relative) {
    const __m256 near = _mm256_permutevar8x32_ps(_mm256_loadu_ps(at), relative);
    if constexpr (windows == 1) return near;
    // Relative indices 8 to 15 come from the second window: bit 3 moved to the sign.
    const __m256 second = _mm256_castsi256_ps(_mm256_slli_epi32(relative, 28));
    return _mm256_blendv_ps(near, _mm256_permutevar8x32_ps(_mm256_loadu_ps(at + LANES), relative),
                            second);
  }

  MIX_KERNEL_PART __m256i Indices(const Positions& p) {
    const __m256 a = _mm256_castsi256_ps(p.a), b = _mm256_castsi256_ps(p.b);
    return _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  MIX_KERNEL_PART __m256i Fractions(const Positions& p) {
    const __m256 a = _mm256_castsi256_ps(p.a), b = _mm256_castsi256_ps(p.b);
    return _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  }
  MIX_KERNEL_PART int FirstLane(__m256i indices) { return _mm256_cvtsi256_si32(indices); }
  MIX_KERNEL_PART __m256i Relative(__m256i indices) {
    return _mm256_sub_epi32(indices, _mm256_broadcastd_epi32(_mm256_castsi256_si128(indices)));
  }
  MIX_KERNEL_PART __m256 Offsets(__m256i fractions) {
    return _mm256_cvtepi32_ps(_mm256_srli_epi32(fractions, 8));
  }

  // Frames 0 to 3, then 4 to 7: within each 128-bit half, as the lanes hold them.
  MIX_KERNEL_PART __m256 FirstPairs(__m256 sample) { return _mm256_unpacklo_ps(sample, sample); }
  MIX_KERNEL_PART __m256 SecondPairs(__m256 sample) { return _mm256_unpackhi_ps(sample, sample); }

  MIX_KERNEL_PART __m256 Load(const float* at) { return _mm256_loadu_ps(at); }
  MIX_KERNEL_PART void Store(float* at, __m256 v) { _mm256_storeu_ps(at, v); }
  // The accumulators of the last `left` frames: 2 x left floats from the first vector on.
  struct Masks {
    __m256i first, second;
  };
  MIX_KERNEL_PART Masks LastMasks(size_t left) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i sides = _mm256_set1_epi32(2 * static_cast<int>(left));
    return {_mm256_cmpgt_epi32(sides, lane),
            _mm256_cmpgt_epi32(sides, _mm256_add_epi32(lane, _mm256_set1_epi32(8)))};
  }
  MIX_KERNEL_PART __m256 LoadMasked(const float* at, __m256i mask) {
    return _mm256_maskload_ps(at, mask);
  }
  MIX_KERNEL_PART void StoreMasked(float* at, __m256i mask, __m256 v) {
    _mm256_maskstore_ps(at, mask, v);
  }
};

}  // namespace

void MixStretchAvx2(const MixStretch& stretch, float* mix, size_t count) {
  MixStretchWith<Avx2>(stretch, mix, count);
}
