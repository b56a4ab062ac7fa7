#pragma once
// The mixer's sound buffer as the mixer itself sees it (platform/audio/mixer.cpp). Callers of
// the mixer see only the opaque `SoundBuffer` of mixer.h; this layout is here for the mixer's
// own files and for tests and benchmarks that mix the same buffers another way.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/audio/mixer.h"

// Samples stored after a buffer's last one: the buffer repeated from its start, so a looping
// pass runs on past its end without a wrap in the middle of a stretch, and a kernel may read a
// little beyond the last sample it mixes (MIX_KERNEL_READ_AHEAD, mix_kernels.h).
constexpr uint32_t SAMPLES_STORED_AHEAD = 256;

// The step from one sample to the next is stored scaled for a 24-bit fraction.
constexpr float FRACTION_SCALE = 0x1p-24f;

struct SoundBuffer {
  bool in_use = false;
  // One allocation of 2 x (length + SAMPLES_STORED_AHEAD) floats: the samples as floats in
  // [-1, 1) (`values`), then each one's slope towards the next (`slopes`), so interpolating
  // takes one multiply and one add. The last sample's slope leads to what follows the buffer:
  // its first sample when looping, else silence. The samples stored ahead repeat the buffer,
  // each copy of its last sample sloping towards the first.
  std::unique_ptr<float[]> storage;
  float* values = nullptr;
  float* slopes = nullptr;
  uint32_t length = 0;
  // Changes whenever the samples are written, so a copy of them kept elsewhere knows it is stale.
  uint64_t serial = 0;
  int32_t format_rate = 0;
  int32_t frequency = 0;
  int32_t pan = 0;
  int32_t volume = 0;
  bool playing = false;
  bool looping = false;
  uint64_t position = 0;  // 32.32 fixed point, in samples
  uint64_t step = 0;      // 32.32 fixed point, samples per output frame
  float gain_left = MASTER_GAIN;
  float gain_right = MASTER_GAIN;
  int64_t run_out_frame = -1;
};

// The buffer's slot among the MAX_SOUND_BUFFERS (0 for the first).
size_t SoundBufferSlot(const SoundBuffer& buffer);

// What mixes one buffer's `frames` frames into interleaved stereo accumulators, moving its
// position on and running it out at the end of a single pass.
using BufferMixer = void (*)(SoundBuffer& buffer, float* mix, size_t frames);

// For tests and benchmarks: mixes every buffer with `mixer` from now on; nullptr returns to the
// mixer's own. Takes the engine mutex.
void UseBufferMixer(BufferMixer mixer);
