#pragma once
// The mixer's inner loops, one per instruction set, each in a file compiled for that set
// (mix_kernel_*.cpp); mix_dispatch.h picks one at run time. All of them compute the same
// floating-point operations in the same order, so they give the same bits: no fused
// multiply-add, which would round differently and make a render depend on the processor.
//
// This header holds declarations only: an inline function defined here would be compiled
// once per instruction set, and the linker could keep a wider one for every caller.

#include <cstddef>
#include <cstdint>

// One buffer's stretch of frames: frame i reads sample k = (position + i x step) >> 32 (32.32
// fixed point) and its fraction f, the 24 bits below the point, interpolates
//     sample = values[k] + slopes[k] x f
// and adds sample x gain_left and sample x gain_right to the frame's two accumulators.
struct MixStretch {
  const float* values;
  const float* slopes;
  uint64_t position;
  uint64_t step;
  float gain_left;
  float gain_right;
};

// A kernel reads samples from the first frame's up to MIX_KERNEL_READ_AHEAD - 1 beyond the
// last frame's (only the frames' own samples count; the rest are read and not used), and
// touches no accumulator outside the `count` frames it mixes.
constexpr uint32_t MIX_KERNEL_READ_AHEAD = 64;

// Adds `count` frames of `stretch` into `mix` (interleaved stereo: frame i at mix[2i] and
// mix[2i + 1]).
using MixKernel = void (*)(const MixStretch& stretch, float* mix, size_t count);

void MixStretchSse2(const MixStretch& stretch, float* mix, size_t count);
void MixStretchAvx2(const MixStretch& stretch, float* mix, size_t count);
void MixStretchAvx512(const MixStretch& stretch, float* mix, size_t count);
