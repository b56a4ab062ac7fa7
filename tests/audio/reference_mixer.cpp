// A deliberate copy, frozen: the mixer's loop as it was before the kernels, which the kernel
// tests and bench_mixer compare every instruction set against. It shares the shape of
// platform/audio/mix_kernel_sse2.cpp on purpose and must not be folded into it, or the kernels
// would be checked against themselves.

#include "tests/audio/reference_mixer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/audio/sound_buffer.h"

namespace {

// Mixes one SoundBuffer into interleaved stereo floats by linear interpolation, adding to what
// mix_out already holds. UseReferenceMixer installs ReferenceMixBuffer as the buffer mixer; each
// call first gets its samples through Points, which keeps a value-and-slope copy per buffer slot
// between calls. Play position and step are 32.32 fixed point: the high word indexes a sample, the
// low word is the fraction.
struct SamplePoint {
  float value;
  float slope;
};

struct SampleCopy {
  uint64_t serial = 0;
  std::vector<SamplePoint> points;
};

std::array<SampleCopy, MAX_SOUND_BUFFERS> copies;

const SamplePoint* Points(const SoundBuffer& b) {
  SampleCopy& copy = copies[SoundBufferSlot(b)];
  // A changed serial forces a full recopy; otherwise only the last slope is refreshed. The length
  // must be at least 1, as the last point is always written.
  if (copy.serial != b.serial) {
    copy.serial = b.serial;
    copy.points.resize(b.length);
    for (uint32_t i = 0; i < b.length; i++)
      copy.points[i] = {b.values[i], b.slopes[i]};
  }
  // Play and the end of a loop change the last slope without writing the samples.
  copy.points[b.length - 1].slope = b.slopes[b.length - 1];
  return copy.points.data();
}

typedef float Floats4 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));
typedef uint32_t Words4 __attribute__((vector_size(16)));

void RunOut(SoundBuffer& b) {
  b.playing = false;
  b.position = 0;
}

void ReferenceMixBuffer(SoundBuffer& b, float* mix_out, size_t frames) {
  const SamplePoint* data = Points(b);
  const uint64_t end = static_cast<uint64_t>(b.length) << 32;
  const uint64_t step = b.step;
  const float gain_left = b.gain_left;
  const float gain_right = b.gain_right;
  const Floats4 gains = {gain_left, gain_right, gain_left, gain_right};
  const uint32_t step_low = static_cast<uint32_t>(step);
  uint64_t position = b.position;
  while (frames > 0) {
    // Rounds up to the frames that still start before the end, so no read passes the last sample.
    // With length 2 and step 1.5 from 0 that is 2 frames, at 0 and 1.5. Step must not be 0.
    const uint64_t until_end = (end - position + step - 1) / step;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(frames, until_end));
    size_t i = 0;
    const uint32_t low = static_cast<uint32_t>(position);
    Words4 fraction = {low, low + step_low, low + 2 * step_low, low + 3 * step_low};
    const Words4 fraction_step = {4 * step_low, 4 * step_low, 4 * step_low, 4 * step_low};
    for (; i + 4 <= count; i += 4) {
      const SamplePoint q0 = data[position >> 32];
      const SamplePoint q1 = data[(position + step) >> 32];
      const SamplePoint q2 = data[(position + 2 * step) >> 32];
      const SamplePoint q3 = data[(position + 3 * step) >> 32];
      position += 4 * step;
      const Floats4 value = {q0.value, q1.value, q2.value, q3.value};
      const Floats4 slope = {q0.slope, q1.slope, q2.slope, q3.slope};
      // Dropping 8 bits leaves a value below 2^24, which is positive as a signed int and exact as
      // a float; slopes are therefore per 1/2^24 of a sample.
      const Floats4 offset =
          __builtin_convertvector(reinterpret_cast<Ints4>(fraction >> 8), Floats4);
      fraction += fraction_step;
      const Floats4 sample = value + slope * offset;
      const Floats4 first = {sample[0], sample[0], sample[1], sample[1]};
      const Floats4 second = {sample[2], sample[2], sample[3], sample[3]};
      Floats4 out0, out1;
      // memcpy, because mix_out need not be 16-byte aligned.
      std::memcpy(&out0, mix_out + 2 * i, sizeof out0);
      std::memcpy(&out1, mix_out + 2 * i + 4, sizeof out1);
      out0 += first * gains;
      out1 += second * gains;
      std::memcpy(mix_out + 2 * i, &out0, sizeof out0);
      std::memcpy(mix_out + 2 * i + 4, &out1, sizeof out1);
    }
    for (; i < count; i++) {
      const SamplePoint q = data[position >> 32];
      const float offset = static_cast<float>(static_cast<uint32_t>(position) >> 8);
      const float sample = q.value + q.slope * offset;
      mix_out[2 * i] += sample * gain_left;
      mix_out[2 * i + 1] += sample * gain_right;
      position += step;
    }
    mix_out += 2 * count;
    frames -= count;
    if (position >= end) {
      if (!b.looping) {
        RunOut(b);
        return;
      }
      // Keeps the overshoot so the loop stays in pitch. The remainder matters only when a step
      // outruns the buffer: length 2, step 5 gives 5, then 3, then 1.
      position -= end;
      if (position >= end) position %= end;
    }
  }
  b.position = position;
}

}  // namespace

void UseReferenceMixer(bool on) {
  // The copies outlive a switch; Points renews stale ones by serial.
  UseBufferMixer(on ? ReferenceMixBuffer : nullptr);
}
