// The AVX-512 kernel: sixteen frames at a time. Where the step is at most one sample, the
// sixteen frames read from a stretch of sixteen samples that one load brings in, and a permute
// hands each frame its own; up to two samples a step, a permute across two loads; up to four,
// two such permutes and a blend. Beyond, the baseline kernel (gathers cost more than its
// separate loads: four times as much as the permutes at four samples a step, measured on an
// AMD EPYC). The positions advance as 64-bit lanes, exactly as the 64-bit position does.
//
// Compiled with -mavx512f and nothing else of the library may be included here (see
// mix_kernels.h).

#include <immintrin.h>

#include "platform/audio/mix_kernels.h"

namespace {

constexpr int LANES = 16;

// The positions of sixteen frames as 32.32 fixed point, frames 0 to 7 in `a` and 8 to 15 in
// `b`. Taking the same half of every 64-bit lane of both (which works within 128-bit quarters)
// puts the frames in the order of FRAME_OF_LANE: each quarter holds two frames of the first
// eight and the same two of the second, which is what the accumulators' interleaved pairs take
// with no shuffle across quarters.
struct Positions {
  __m512i a, b;
};

// _mm512_set_epi32 takes the highest lane first.
#define FRAME_OF_LANE _mm512_set_epi32(15, 14, 7, 6, 13, 12, 5, 4, 11, 10, 3, 2, 9, 8, 1, 0)

Positions FirstPositions(uint64_t position, uint64_t step) {
  const __m512i start = _mm512_set1_epi64(static_cast<long long>(position));
  const auto at = [step](uint64_t frame) { return static_cast<long long>(frame * step); };
  return {_mm512_add_epi64(
              start, _mm512_set_epi64(at(7), at(6), at(5), at(4), at(3), at(2), at(1), at(0))),
          _mm512_add_epi64(start, _mm512_set_epi64(at(15), at(14), at(13), at(12), at(11), at(10),
                                                   at(9), at(8)))};
}

// The samples from WINDOWS x 16 consecutive ones at `at` that the lanes' relative indices pick.
template <int windows>
inline __attribute__((always_inline)) __m512 Pick(const float* at, __m512i relative) {
  if constexpr (windows == 1) return _mm512_permutexvar_ps(relative, _mm512_loadu_ps(at));
  const __m512 near =
      _mm512_permutex2var_ps(_mm512_loadu_ps(at), relative, _mm512_loadu_ps(at + LANES));
  if constexpr (windows == 2) return near;
  const __m512 far = _mm512_permutex2var_ps(_mm512_loadu_ps(at + 2 * LANES), relative,
                                            _mm512_loadu_ps(at + 3 * LANES));
  return _mm512_mask_blend_ps(_mm512_test_epi32_mask(relative, _mm512_set1_epi32(32)), near, far);
}

// The interpolated samples of sixteen frames in the order of FRAME_OF_LANE.
template <int windows>
inline __attribute__((always_inline)) __m512 Samples(const MixStretch& stretch,
                                                     const Positions& p) {
  const __m512 a = _mm512_castsi512_ps(p.a);
  const __m512 b = _mm512_castsi512_ps(p.b);
  const __m512i index = _mm512_castps_si512(_mm512_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  const __m512i fraction = _mm512_castps_si512(_mm512_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  const int first = _mm_cvtsi128_si32(_mm512_castsi512_si128(index));
  const __m512i relative =
      _mm512_sub_epi32(index, _mm512_broadcastd_epi32(_mm512_castsi512_si128(index)));
  const __m512 value = Pick<windows>(stretch.values + first, relative);
  const __m512 slope = Pick<windows>(stretch.slopes + first, relative);
  const __m512 offset = _mm512_cvtepi32_ps(_mm512_srli_epi32(fraction, 8));
  return _mm512_add_ps(value, _mm512_mul_ps(slope, offset));
}

template <int windows>
void MixFrames(const MixStretch& stretch, float* mix, size_t count) {
  const __m512 sides =
      _mm512_set_ps(stretch.gain_right, stretch.gain_left, stretch.gain_right, stretch.gain_left,
                    stretch.gain_right, stretch.gain_left, stretch.gain_right, stretch.gain_left,
                    stretch.gain_right, stretch.gain_left, stretch.gain_right, stretch.gain_left,
                    stretch.gain_right, stretch.gain_left, stretch.gain_right, stretch.gain_left);
  const __m512i advance = _mm512_set1_epi64(static_cast<long long>(LANES * stretch.step));
  Positions p = FirstPositions(stretch.position, stretch.step);
  size_t i = 0;
  for (; i + LANES <= count; i += LANES) {
    const __m512 sample = Samples<windows>(stretch, p);
    p.a = _mm512_add_epi64(p.a, advance);
    p.b = _mm512_add_epi64(p.b, advance);
    float* out = mix + 2 * i;
    // Each frame's sample twice, for its two interleaved accumulators: frames 0 to 7, 8 to 15.
    const __m512 first = _mm512_unpacklo_ps(sample, sample);
    const __m512 second = _mm512_unpackhi_ps(sample, sample);
    _mm512_storeu_ps(out, _mm512_add_ps(_mm512_loadu_ps(out), _mm512_mul_ps(first, sides)));
    _mm512_storeu_ps(out + LANES,
                     _mm512_add_ps(_mm512_loadu_ps(out + LANES), _mm512_mul_ps(second, sides)));
  }
  if (i == count) return;
  // The last frames, fewer than sixteen: masked reads and writes of their accumulators.
  const unsigned left = static_cast<unsigned>(count - i);
  const __mmask16 mask0 = static_cast<__mmask16>(left >= 8 ? 0xFFFF : (1u << 2 * left) - 1);
  const __mmask16 mask1 = static_cast<__mmask16>(left > 8 ? (1u << 2 * (left - 8)) - 1 : 0);
  const __m512 sample = Samples<windows>(stretch, p);
  float* out = mix + 2 * i;
  const __m512 first = _mm512_unpacklo_ps(sample, sample);
  const __m512 second = _mm512_unpackhi_ps(sample, sample);
  _mm512_mask_storeu_ps(
      out, mask0, _mm512_add_ps(_mm512_maskz_loadu_ps(mask0, out), _mm512_mul_ps(first, sides)));
  _mm512_mask_storeu_ps(
      out + LANES, mask1,
      _mm512_add_ps(_mm512_maskz_loadu_ps(mask1, out + LANES), _mm512_mul_ps(second, sides)));
}

}  // namespace

void MixStretchAvx512(const MixStretch& stretch, float* mix, size_t count) {
  constexpr uint64_t ONE_SAMPLE = uint64_t{1} << 32;
  if (stretch.step <= ONE_SAMPLE)
    MixFrames<1>(stretch, mix, count);
  else if (stretch.step <= 2 * ONE_SAMPLE)
    MixFrames<2>(stretch, mix, count);
  else if (stretch.step <= 4 * ONE_SAMPLE)
    MixFrames<4>(stretch, mix, count);
  else
    MixStretchSse2(stretch, mix, count);
}
