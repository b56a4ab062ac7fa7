// The baseline kernel, in portable vector types: four frames at a time (SSE2 on x86-64). Its
// loop keeps its own shape rather than mix_kernel_body.h's (see there); the plain loop it
// replaced lives on, frozen, as the tests' reference (tests/audio/reference_mixer.cpp).

#include <cstring>

#include "platform/audio/mix_kernels.h"

namespace {

typedef float Floats4 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));
typedef uint32_t Words4 __attribute__((vector_size(16)));

}  // namespace

void MixStretchSse2(const MixStretch& stretch, float* mix, size_t count) {
  const float* values = stretch.values;
  const float* slopes = stretch.slopes;
  const uint64_t step = stretch.step;
  const float gain_left = stretch.gain_left;
  const float gain_right = stretch.gain_right;
  const Floats4 gains = {gain_left, gain_right, gain_left, gain_right};
  uint64_t position = stretch.position;
  // The fractions of four positions advance as 32-bit lanes, which wrap exactly as the low
  // halves of the 64-bit positions do.
  const uint32_t step_low = static_cast<uint32_t>(step);
  const uint32_t low = static_cast<uint32_t>(position);
  // With a step of 1.5 samples step_low is 0x80000000, so from a whole position the lanes start as
  // 0, half, 0, half. The carry out of a lane can be dropped because the 64-bit positions in the
  // loop count the whole samples.
  Words4 fraction = {low, low + step_low, low + 2 * step_low, low + 3 * step_low};
  const Words4 fraction_step = {4 * step_low, 4 * step_low, 4 * step_low, 4 * step_low};
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint64_t k0 = position >> 32;
    const uint64_t k1 = (position + step) >> 32;
    const uint64_t k2 = (position + 2 * step) >> 32;
    const uint64_t k3 = (position + 3 * step) >> 32;
    position += 4 * step;
    const Floats4 value = {values[k0], values[k1], values[k2], values[k3]};
    const Floats4 slope = {slopes[k0], slopes[k1], slopes[k2], slopes[k3]};
    // The shift leaves 24 bits, so the signed view is never negative and the conversion to float
    // is exact: half a sample becomes 8388608. The slopes are expected per such unit, so nothing
    // is divided here.
    const Floats4 offset = __builtin_convertvector(reinterpret_cast<Ints4>(fraction >> 8), Floats4);
    fraction += fraction_step;
    const Floats4 sample = value + slope * offset;
    const Floats4 first = {sample[0], sample[0], sample[1], sample[1]};
    const Floats4 second = {sample[2], sample[2], sample[3], sample[3]};
    Floats4 out0, out1;
    // memcpy makes an unaligned load; going through a Floats4 pointer would assume 16-byte
    // alignment, which a float pointer does not promise.
    std::memcpy(&out0, mix + 2 * i, sizeof out0);
    std::memcpy(&out1, mix + 2 * i + 4, sizeof out1);
    out0 += first * gains;
    out1 += second * gains;
    std::memcpy(mix + 2 * i, &out0, sizeof out0);
    std::memcpy(mix + 2 * i + 4, &out1, sizeof out1);
  }
  // Up to three frames remain. The position has already moved past the vector frames, and the
  // operations keep the same order, multiply then add.
  for (; i < count; i++) {
    const uint64_t k = position >> 32;
    const float offset = static_cast<float>(static_cast<uint32_t>(position) >> 8);
    const float sample = values[k] + slopes[k] * offset;
    mix[2 * i] += sample * gain_left;
    mix[2 * i + 1] += sample * gain_right;
    position += step;
  }
}
