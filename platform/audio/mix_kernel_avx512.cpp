// The AVX-512 kernel: sixteen frames at a time. Where the step is at most one sample, the
// sixteen frames read from a stretch of sixteen samples that one load brings in, and a permute
// hands each frame its own; up to two samples a step, a permute across two loads; up to four,
// two such permutes and a blend. Beyond, the baseline kernel (gathers cost more than its
// separate loads: four times as much as the permutes at four samples a step, measured on an
// AMD EPYC). The positions advance as 64-bit lanes, exactly as the 64-bit position does.
//
// Its parts have the names and the shape of the other wide kernel's, on purpose: the loop that
// uses them is one (mix_kernel_body.h). Compiled with -mavx512f and nothing else of the library may
// be included here (see mix_kernels.h).

#include <immintrin.h>

#include "platform/audio/mix_kernel_body.h"

namespace {

struct Avx512 {
  static constexpr size_t LANES = 16;
  static constexpr int WIDEST_WINDOW = 4;

  // The positions of sixteen frames as 32.32 fixed point, frames 0 to 7 in `a` and 8 to 15 in
  // `b`. Taking the same half of every 64-bit lane of both (which works within 128-bit
  // quarters) puts in each quarter two frames of the first eight and the same two of the
  // second, which is what the accumulators' interleaved pairs take with no shuffle across
  // quarters.
  struct Positions {
    __m512i a, b, advance;
  };
  using Floats = __m512;
  using Gains = __m512;

  // _mm512_set_* take the highest lane first.
  MIX_KERNEL_PART Gains GainsOf(const MixStretch& s) {
    const float l = s.gain_left, r = s.gain_right;
    return _mm512_set_ps(r, l, r, l, r, l, r, l, r, l, r, l, r, l, r, l);
  }

  MIX_KERNEL_PART Positions FirstPositions(const MixStretch& s) {
    const __m512i start = _mm512_set1_epi64(static_cast<long long>(s.position));
    const auto at = [&s](uint64_t frame) { return static_cast<long long>(frame * s.step); };
    return {_mm512_add_epi64(
                start, _mm512_set_epi64(at(7), at(6), at(5), at(4), at(3), at(2), at(1), at(0))),
            _mm512_add_epi64(start, _mm512_set_epi64(at(15), at(14), at(13), at(12), at(11), at(10),
                                                     at(9), at(8))),
            _mm512_set1_epi64(static_cast<long long>(LANES * s.step))};
  }

  MIX_KERNEL_PART void Advance(Positions& p) {
    p.a = _mm512_add_epi64(p.a, p.advance);
    p.b = _mm512_add_epi64(p.b, p.advance);
  }

  // The samples from WINDOWS x 16 consecutive ones at `at` that the lanes' relative indices
  // pick.
  template <int windows>
  MIX_KERNEL_PART __m512 Pick(const float* at, __m512i relative) {
    if constexpr (windows == 1) return _mm512_permutexvar_ps(relative, _mm512_loadu_ps(at));
    const __m512 near =
        _mm512_permutex2var_ps(_mm512_loadu_ps(at), relative, _mm512_loadu_ps(at + LANES));
    if constexpr (windows == 2) return near;
    const __m512 far = _mm512_permutex2var_ps(_mm512_loadu_ps(at + 2 * LANES), relative,
                                              _mm512_loadu_ps(at + 3 * LANES));
    return _mm512_mask_blend_ps(_mm512_test_epi32_mask(relative, _mm512_set1_epi32(32)), near, far);
  }

  MIX_KERNEL_PART __m512i Indices(const Positions& p) {
    const __m512 a = _mm512_castsi512_ps(p.a), b = _mm512_castsi512_ps(p.b);
    return _mm512_castps_si512(_mm512_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  MIX_KERNEL_PART __m512i Fractions(const Positions& p) {
    const __m512 a = _mm512_castsi512_ps(p.a), b = _mm512_castsi512_ps(p.b);
    return _mm512_castps_si512(_mm512_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  }
  MIX_KERNEL_PART int FirstLane(__m512i indices) {
    return _mm_cvtsi128_si32(_mm512_castsi512_si128(indices));
  }
  MIX_KERNEL_PART __m512i Relative(__m512i indices) {
    return _mm512_sub_epi32(indices, _mm512_broadcastd_epi32(_mm512_castsi512_si128(indices)));
  }
  MIX_KERNEL_PART __m512 Offsets(__m512i fractions) {
    return _mm512_cvtepi32_ps(_mm512_srli_epi32(fractions, 8));
  }

  // Frames 0 to 7, then 8 to 15: within each 128-bit quarter, as the lanes hold them.
  MIX_KERNEL_PART __m512 FirstPairs(__m512 sample) { return _mm512_unpacklo_ps(sample, sample); }
  MIX_KERNEL_PART __m512 SecondPairs(__m512 sample) { return _mm512_unpackhi_ps(sample, sample); }

  MIX_KERNEL_PART __m512 Load(const float* at) { return _mm512_loadu_ps(at); }
  MIX_KERNEL_PART void Store(float* at, __m512 v) { _mm512_storeu_ps(at, v); }
  // The accumulators of the last `left` frames: 2 x left floats from the first vector on.
  struct Masks {
    __mmask16 first, second;
  };
  MIX_KERNEL_PART Masks LastMasks(size_t left) {
    const unsigned n = static_cast<unsigned>(left);
    return {static_cast<__mmask16>(n >= 8 ? 0xFFFF : (1u << 2 * n) - 1),
            static_cast<__mmask16>(n > 8 ? (1u << 2 * (n - 8)) - 1 : 0)};
  }
  MIX_KERNEL_PART __m512 LoadMasked(const float* at, __mmask16 mask) {
    return _mm512_maskz_loadu_ps(mask, at);
  }
  MIX_KERNEL_PART void StoreMasked(float* at, __mmask16 mask, __m512 v) {
    _mm512_mask_storeu_ps(at, mask, v);
  }
};

}  // namespace

void MixStretchAvx512(const MixStretch& stretch, float* mix, size_t count) {
  MixStretchWith<Avx512>(stretch, mix, count);
}
