// The AVX2 kernel: eight frames at a time. Where the step is at most one sample, the eight
// frames read from a stretch of eight samples that one load brings in, and a permute hands each
// frame its own; up to two samples a step, two loads and a blend. Beyond, the baseline kernel:
// the gathers it would take cost more than its separate loads (measured on an AMD EPYC:
// twice as much). The positions advance as 64-bit lanes, exactly as the 64-bit position does.
//
// Compiled with -mavx2 and nothing else of the library may be included here (see
// mix_kernels.h).

#include <immintrin.h>

#include "platform/audio/mix_kernels.h"

namespace {

constexpr int LANES = 8;

// The positions of eight frames as 32.32 fixed point, frames 0 to 3 in `a` and 4 to 7 in `b`.
// Taking the same half of every 64-bit lane of both (which works within 128-bit halves) puts
// the frames in the order of FRAME_OF_LANE: each half holds two frames of the first four and
// the same two of the second, which is what the accumulators' interleaved pairs take with no
// shuffle across halves.
struct Positions {
  __m256i a, b;
};

#define FRAME_OF_LANE _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7)

Positions FirstPositions(uint64_t position, uint64_t step) {
  const __m256i start = _mm256_set1_epi64x(static_cast<long long>(position));
  const auto at = [step](uint64_t frame) { return static_cast<long long>(frame * step); };
  return {_mm256_add_epi64(start, _mm256_setr_epi64x(at(0), at(1), at(2), at(3))),
          _mm256_add_epi64(start, _mm256_setr_epi64x(at(4), at(5), at(6), at(7)))};
}

// The samples from WINDOWS x 8 consecutive ones at `at` that the lanes' relative indices pick.
template <int windows>
inline __attribute__((always_inline)) __m256 Pick(const float* at, __m256i relative) {
  const __m256 near = _mm256_permutevar8x32_ps(_mm256_loadu_ps(at), relative);
  if constexpr (windows == 1) return near;
  // Relative indices 8 to 15 come from the second window: bit 3 moved to the sign.
  const __m256 second = _mm256_castsi256_ps(_mm256_slli_epi32(relative, 28));
  return _mm256_blendv_ps(near, _mm256_permutevar8x32_ps(_mm256_loadu_ps(at + LANES), relative),
                          second);
}

// The interpolated samples of eight frames in the order of FRAME_OF_LANE.
template <int windows>
inline __attribute__((always_inline)) __m256 Samples(const MixStretch& stretch,
                                                     const Positions& p) {
  const __m256 a = _mm256_castsi256_ps(p.a);
  const __m256 b = _mm256_castsi256_ps(p.b);
  const __m256i index = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  const __m256i fraction = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  const int first = _mm256_cvtsi256_si32(index);
  const __m256i relative =
      _mm256_sub_epi32(index, _mm256_broadcastd_epi32(_mm256_castsi256_si128(index)));
  const __m256 value = Pick<windows>(stretch.values + first, relative);
  const __m256 slope = Pick<windows>(stretch.slopes + first, relative);
  const __m256 offset = _mm256_cvtepi32_ps(_mm256_srli_epi32(fraction, 8));
  return _mm256_add_ps(value, _mm256_mul_ps(slope, offset));
}

// Each frame's sample twice, for its two interleaved accumulators: frames 0 to 3, 4 to 7.
inline __attribute__((always_inline)) void Stereo(__m256 sample, __m256& first, __m256& second) {
  first = _mm256_unpacklo_ps(sample, sample);
  second = _mm256_unpackhi_ps(sample, sample);
}

template <int windows>
void MixFrames(const MixStretch& stretch, float* mix, size_t count) {
  const __m256 gains =
      _mm256_setr_ps(stretch.gain_left, stretch.gain_right, stretch.gain_left, stretch.gain_right,
                     stretch.gain_left, stretch.gain_right, stretch.gain_left, stretch.gain_right);
  const __m256i advance = _mm256_set1_epi64x(static_cast<long long>(LANES * stretch.step));
  Positions p = FirstPositions(stretch.position, stretch.step);
  size_t i = 0;
  for (; i + LANES <= count; i += LANES) {
    __m256 first, second;
    Stereo(Samples<windows>(stretch, p), first, second);
    p.a = _mm256_add_epi64(p.a, advance);
    p.b = _mm256_add_epi64(p.b, advance);
    float* out = mix + 2 * i;
    _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), _mm256_mul_ps(first, gains)));
    _mm256_storeu_ps(out + LANES,
                     _mm256_add_ps(_mm256_loadu_ps(out + LANES), _mm256_mul_ps(second, gains)));
  }
  if (i == count) return;
  // The last frames, fewer than eight: masked reads and writes of their accumulators.
  const int left = static_cast<int>(count - i);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i sides = _mm256_set1_epi32(2 * left);
  const __m256i mask0 = _mm256_cmpgt_epi32(sides, lane);
  const __m256i mask1 = _mm256_cmpgt_epi32(sides, _mm256_add_epi32(lane, _mm256_set1_epi32(8)));
  __m256 first, second;
  Stereo(Samples<windows>(stretch, p), first, second);
  float* out = mix + 2 * i;
  _mm256_maskstore_ps(out, mask0,
                      _mm256_add_ps(_mm256_maskload_ps(out, mask0), _mm256_mul_ps(first, gains)));
  _mm256_maskstore_ps(
      out + LANES, mask1,
      _mm256_add_ps(_mm256_maskload_ps(out + LANES, mask1), _mm256_mul_ps(second, gains)));
}

}  // namespace

void MixStretchAvx2(const MixStretch& stretch, float* mix, size_t count) {
  constexpr uint64_t ONE_SAMPLE = uint64_t{1} << 32;
  if (stretch.step <= ONE_SAMPLE)
    MixFrames<1>(stretch, mix, count);
  else if (stretch.step <= 2 * ONE_SAMPLE)
    MixFrames<2>(stretch, mix, count);
  else
    MixStretchSse2(stretch, mix, count);
}
