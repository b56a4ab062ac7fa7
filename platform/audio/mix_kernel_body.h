#pragma once
// The one shape the wide kernels have (mix_kernels.h), built from their instruction set's named
// parts. Each wide kernel file defines a struct of parts, each a few lines, and instantiates
// these templates with it, so the loop, its last frames and the choice by step are written once.
// The baseline kernel (mix_kernel_sse2.cpp, one frame's sample loaded at a time) keeps its own
// loop: built from these parts it rendered 9% slower (bench_mixer, SSE2), with the same
// instructions in its loop but for the order the compiler gave them.
//
//   LANES, WIDEST_WINDOW      frames a vector holds; the most windows of LANES consecutive
//                             samples a group of frames may read from
//   Positions, Floats, Gains  the positions of a group of frames (32.32 fixed point); a vector
//                             of floats; the gains laid out as the interleaved accumulators take
//                             them
//   GainsOf(stretch), FirstPositions(stretch), Advance(positions)
//   Indices(positions), Fractions(positions)
//                             each frame's whole sample number and its fraction, in lane order
//   FirstLane(indices), Relative(indices)
//                             the first frame's sample number; each frame's from it
//   Pick<windows>(at, relative)
//                             the samples from `windows` x LANES consecutive ones at `at`
//   Offsets(fractions)        the fractions' top 24 bits as floats
//   FirstPairs(samples), SecondPairs(samples)
//                             each frame's sample twice, for its two interleaved accumulators:
//                             the first and the second half of the group's frames
//   Load(at), Store(at, v), LastMasks(left), LoadMasked(at, mask), StoreMasked(at, mask, v)
//
// Only the wide kernel files include this, each compiled for its own instruction set. Everything is
// in an anonymous namespace and instantiated only with a file's own parts, so every copy stays
// inside the file it was compiled in (see mix_kernels.h).

#include <cstddef>
#include <cstdint>

#include "platform/audio/mix_kernels.h"

// A part: always inlined into the loop that uses it.
#define MIX_KERNEL_PART static inline __attribute__((always_inline))

namespace {

// The interpolated samples of a group: values[k] + slopes[k] x f for each frame.
template <typename Set, int Windows>
MIX_KERNEL_PART typename Set::Floats GroupSamples(const MixStretch& stretch,
                                                  const typename Set::Positions& positions) {
  const auto indices = Set::Indices(positions);
  const auto relative = Set::Relative(indices);
  const int first = Set::FirstLane(indices);
  const typename Set::Floats value = Set::template Pick<Windows>(stretch.values + first, relative);
  const typename Set::Floats slope = Set::template Pick<Windows>(stretch.slopes + first, relative);
  return value + slope * Set::Offsets(Set::Fractions(positions));
}

// Adds each frame's sample times its two gains into its pair of accumulators.
template <typename Set>
MIX_KERNEL_PART void Accumulate(float* out, typename Set::Floats samples,
                                typename Set::Gains gains) {
  Set::Store(out, Set::Load(out) + Set::FirstPairs(samples) * gains);
  Set::Store(out + Set::LANES, Set::Load(out + Set::LANES) + Set::SecondPairs(samples) * gains);
}

// The same for the last `left` frames, fewer than a group, touching no accumulator beyond them.
template <typename Set>
MIX_KERNEL_PART void AccumulateLast(float* out, typename Set::Floats samples,
                                    typename Set::Gains gains, size_t left) {
  const auto masks = Set::LastMasks(left);
  const typename Set::Floats first = Set::FirstPairs(samples) * gains;
  const typename Set::Floats second = Set::SecondPairs(samples) * gains;
  Set::StoreMasked(out, masks.first, Set::LoadMasked(out, masks.first) + first);
  Set::StoreMasked(out + Set::LANES, masks.second,
                   Set::LoadMasked(out + Set::LANES, masks.second) + second);
}

// Inlined into the kernel itself: a kernel runs once a stretch, and stretches can be short.
template <typename Set, int Windows>
inline __attribute__((always_inline)) void MixFrames(const MixStretch& stretch_in, float* mix,
                                                     size_t count) {
  // A copy of its own, so that its pointers and step stay in registers: the accumulators'
  // stores could otherwise be taken to change them.
  const MixStretch stretch = stretch_in;
  const typename Set::Gains gains = Set::GainsOf(stretch);
  typename Set::Positions positions = Set::FirstPositions(stretch);
  size_t i = 0;
  for (; i + Set::LANES <= count; i += Set::LANES) {
    Accumulate<Set>(mix + 2 * i, GroupSamples<Set, Windows>(stretch, positions), gains);
    Set::Advance(positions);
  }
  if (i < count)
    AccumulateLast<Set>(mix + 2 * i, GroupSamples<Set, Windows>(stretch, positions), gains,
                        count - i);
}

// The kernel of `Set` for any step: the fewest windows that hold a group's samples, or, where
// more would be needed, the baseline kernel, whose separate loads cost less than gathers.
template <typename Set>
void MixStretchWith(const MixStretch& stretch, float* mix, size_t count) {
  constexpr uint64_t ONE_SAMPLE = uint64_t{1} << 32;
  if (stretch.step <= ONE_SAMPLE) return MixFrames<Set, 1>(stretch, mix, count);
  if (stretch.step <= 2 * ONE_SAMPLE) return MixFrames<Set, 2>(stretch, mix, count);
  if constexpr (Set::WIDEST_WINDOW >= 4)
    if (stretch.step <= 4 * ONE_SAMPLE) return MixFrames<Set, 4>(stretch, mix, count);
  MixStretchSse2(stretch, mix, count);
}

}  // namespace
