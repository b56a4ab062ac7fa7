// The AVX-512 kernel: sixteen frames at a time. Where the step is at most one sample, the
// sixteen frames read from a stretch of sixteen samples that one load brings in, and a permute
// hands each frame its own; up to two samples a step, a permute across two loads; beyond, a
// gather. The positions advance as 64-bit lanes, exactly as the 64-bit position does.
//
// Compiled with -mavx512f and nothing else of the library may be included here (see
// mix_kernels.h).

#include <immintrin.h>

#include "platform/audio/mix_kernels.h"

namespace {

enum class Fetch { ONE_WINDOW, TWO_WINDOWS, GATHER };

constexpr int LANES = 16;

// The positions of sixteen frames, as 32.32 fixed point in two vectors of eight 64-bit lanes:
// frames 0, 1, 4, 5, 8, 9, 12, 13 in `a` and the others in `b`, the order in which taking the
// same half of every lane of both (which works within 128-bit quarters) gives the sixteen
// frames in order.
struct Positions {
  __m512i a, b;
};

Positions FirstPositions(uint64_t position, uint64_t step) {
  const __m512i start = _mm512_set1_epi64(static_cast<long long>(position));
  const auto at = [step](uint64_t frame) { return static_cast<long long>(frame * step); };
  // _mm512_set_epi64 takes the highest lane first.
  return {_mm512_add_epi64(
              start, _mm512_set_epi64(at(13), at(12), at(9), at(8), at(5), at(4), at(1), at(0))),
          _mm512_add_epi64(
              start, _mm512_set_epi64(at(15), at(14), at(11), at(10), at(7), at(6), at(3), at(2)))};
}

// The interpolated samples of sixteen frames; only the frames in `lanes` read when gathering.
template <Fetch fetch>
inline __attribute__((always_inline)) __m512 Samples(const MixStretch& stretch, const Positions& p,
                                                     __mmask16 lanes) {
  const __m512 a = _mm512_castsi512_ps(p.a);
  const __m512 b = _mm512_castsi512_ps(p.b);
  const __m512i index = _mm512_castps_si512(_mm512_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  const __m512i fraction = _mm512_castps_si512(_mm512_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  __m512 value, slope;
  if constexpr (fetch == Fetch::GATHER) {
    value = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), lanes, index, stretch.values, 4);
    slope = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), lanes, index, stretch.slopes, 4);
  } else {
    const int first = _mm_cvtsi128_si32(_mm512_castsi512_si128(index));
    const __m512i relative =
        _mm512_sub_epi32(index, _mm512_broadcastd_epi32(_mm512_castsi512_si128(index)));
    const float* values = stretch.values + first;
    const float* slopes = stretch.slopes + first;
    if constexpr (fetch == Fetch::ONE_WINDOW) {
      value = _mm512_permutexvar_ps(relative, _mm512_loadu_ps(values));
      slope = _mm512_permutexvar_ps(relative, _mm512_loadu_ps(slopes));
    } else {
      value = _mm512_permutex2var_ps(_mm512_loadu_ps(values), relative,
                                     _mm512_loadu_ps(values + LANES));
      slope = _mm512_permutex2var_ps(_mm512_loadu_ps(slopes), relative,
                                     _mm512_loadu_ps(slopes + LANES));
    }
  }
  const __m512 offset = _mm512_cvtepi32_ps(_mm512_srli_epi32(fraction, 8));
  return _mm512_add_ps(value, _mm512_mul_ps(slope, offset));
}

template <Fetch fetch>
void MixFrames(const MixStretch& stretch, float* mix, size_t count) {
  const __m512 sides =
      _mm512_set_ps(stretch.gain_right, stretch.gain_left, stretch.gain_right, stretch.gain_left,
                    stretch.gain_right, stretch.gain_left, stretch.gain_right, stretch.gain_left,
                    stretch.gain_right, stretch.gain_left, stretch.gain_right, stretch.gain_left,
                    stretch.gain_right, stretch.gain_left, stretch.gain_right, stretch.gain_left);
  // Each frame's sample twice, for its two interleaved accumulators.
  const __m512i first_half = _mm512_set_epi32(7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0);
  const __m512i second_half =
      _mm512_set_epi32(15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8);
  const __m512i advance = _mm512_set1_epi64(static_cast<long long>(LANES * stretch.step));
  Positions p = FirstPositions(stretch.position, stretch.step);
  size_t i = 0;
  for (; i + LANES <= count; i += LANES) {
    const __m512 sample = Samples<fetch>(stretch, p, 0xFFFF);
    p.a = _mm512_add_epi64(p.a, advance);
    p.b = _mm512_add_epi64(p.b, advance);
    float* out = mix + 2 * i;
    const __m512 first = _mm512_permutexvar_ps(first_half, sample);
    const __m512 second = _mm512_permutexvar_ps(second_half, sample);
    _mm512_storeu_ps(out, _mm512_add_ps(_mm512_loadu_ps(out), _mm512_mul_ps(first, sides)));
    _mm512_storeu_ps(out + LANES,
                     _mm512_add_ps(_mm512_loadu_ps(out + LANES), _mm512_mul_ps(second, sides)));
  }
  if (i == count) return;
  // The last frames, fewer than sixteen: masked reads and writes of their accumulators.
  const unsigned left = static_cast<unsigned>(count - i);
  const __mmask16 lanes = static_cast<__mmask16>((1u << left) - 1);
  const __mmask16 mask0 = static_cast<__mmask16>(left >= 8 ? 0xFFFF : (1u << 2 * left) - 1);
  const __mmask16 mask1 = static_cast<__mmask16>(left > 8 ? (1u << 2 * (left - 8)) - 1 : 0);
  const __m512 sample = Samples<fetch>(stretch, p, lanes);
  float* out = mix + 2 * i;
  const __m512 first = _mm512_permutexvar_ps(first_half, sample);
  const __m512 second = _mm512_permutexvar_ps(second_half, sample);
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
    MixFrames<Fetch::ONE_WINDOW>(stretch, mix, count);
  else if (stretch.step <= 2 * ONE_SAMPLE)
    MixFrames<Fetch::TWO_WINDOWS>(stretch, mix, count);
  else
    MixFrames<Fetch::GATHER>(stretch, mix, count);
}
