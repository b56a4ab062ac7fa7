#pragma once
// The mixer's sound buffer and its table as the mixer itself sees them (mixer.cpp, the render
// side, and mixer_setup.cpp, the GUI side). Callers of the mixer see only the opaque
// `SoundBuffer` of mixer.h; this layout is here for the mixer's own files and for tests and
// benchmarks that mix the same buffers another way.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/audio/mix_constants.h"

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

// What mixes one buffer's `frames` frames into interleaved stereo accumulators, moving its
// position on and running it out at the end of a single pass.
using BufferMixer = void (*)(SoundBuffer& buffer, float* mix, size_t frames);

// The mixer's one table of buffers. The engine mutex guards all of it but `rate`.
struct MixerState {
  std::array<SoundBuffer, MAX_SOUND_BUFFERS> buffers;
  // One bit for each slot whose buffer plays, so that a chunk visits those alone, in slot
  // order (the order their sums have always had).
  std::array<uint64_t, MAX_SOUND_BUFFERS / 64> playing_slots{};
  bool open = false;
  uint64_t next_serial = 1;
  BufferMixer buffer_mixer = nullptr;  // a test's or benchmark's, in place of the kernels
  std::atomic<int> rate{DEFAULT_MIX_RATE};
};
extern MixerState mixer_state;

// The buffer's slot among the MAX_SOUND_BUFFERS (0 for the first).
size_t SoundBufferSlot(const SoundBuffer& buffer);
// True for a buffer of the table that is in use.
bool ValidSoundBuffer(const SoundBuffer* buffer);
// What the setters keep up to date, for the mixer's own files.
void UpdateSoundBufferStep(SoundBuffer& buffer);
void UpdateSoundBufferGains(SoundBuffer& buffer);
void UpdateSoundBufferLastSlope(SoundBuffer& buffer);
void SetSoundBufferPlaying(SoundBuffer& buffer, bool playing);

// For tests and benchmarks: mixes every buffer with `mixer` from now on; nullptr returns to the
// mixer's own. Takes the engine mutex.
void UseBufferMixer(BufferMixer mixer);
