#pragma once
// The software mixer: static sound buffers of 8-bit unsigned mono PCM, each with its own
// sample rate, pan, volume and play state, mixed into float accumulators at the output rate.
//
// Levels are in hundredths of a decibel. Volume is attenuation (0 = full level, -10000 =
// silent; a request above 0 plays at full level). Pan attenuates the far side by that many
// hundredths of a dB and leaves the near side at full level (negative = left).
//
// Two kinds of call. Opening and closing the mixer and making, writing and releasing buffers
// (mixer_setup.cpp) take the engine mutex themselves and may allocate: the GUI calls them.
// Everything else (mixer.cpp) runs with the engine mutex held by the caller (the render loop,
// or a GUI entry point that took it), never takes it and never allocates. Every call accepts a
// null buffer (it then does nothing and returns 0), so voices need no checks of their own.

#include <cstddef>
#include <cstdint>

#include "platform/audio/mix_constants.h"

// A PCM format record as stored in WAVE files (the 18-byte format chunk).
struct PcmFormat {
  uint16_t format_tag = 1;  // 1 = PCM
  uint16_t channels = 1;
  uint32_t samples_per_second = 22050;
  uint32_t bytes_per_second = 22050;
  uint16_t block_align = 1;
  uint16_t bits_per_sample = 8;
  uint16_t extra_size = 0;
};

constexpr int32_t MIN_BUFFER_RATE = 100;
constexpr int32_t MAX_BUFFER_RATE = 200000;
constexpr int32_t MIN_LEVEL = -10000;  // hundredths of a dB
constexpr int32_t MAX_PAN = 10000;
constexpr uint32_t MAX_BUFFER_LENGTH = 1u << 24;

struct SoundBuffer;

// What a buffer is doing, for voices that need to know and for tests.
struct SoundBufferState {
  int exists = 0;
  int playing = 0;
  int looping = 0;
  uint32_t length = 0;
  uint32_t position = 0;  // the sample the next output frame reads
  int32_t format_rate = 0;
  int32_t frequency = 0;
  int32_t pan = 0;
  int32_t volume = 0;
  int64_t run_out_frame = -1;  // frame at which a pending run-out happens, or -1
};

// Take the engine mutex (mixer_setup.cpp).
//
// Opens the mixer at `rate` frames per second (MIN_MIX_RATE to MAX_MIX_RATE; 0 for another
// rate); buffers can be created only while it is open. Empties the render loop's limiter.
int OpenMixer(int rate = DEFAULT_MIX_RATE);
// Releases every buffer and closes the mixer. Buffer pointers become invalid.
void CloseMixer();
int MixerOpen();
// A new silent buffer of `length` samples in `format` (8-bit mono PCM only), stopped, at
// position 0, full level, centre pan and the format's rate. nullptr if the mixer is closed,
// the format is not 8-bit mono PCM, the length is 0 or too large, or no slot is free. The
// memory is allocated before the mutex is taken.
SoundBuffer* CreateSoundBuffer(const PcmFormat& format, uint32_t length);
// Writes `count` unsigned 8-bit samples from the buffer's start (clipped to its length).
int WriteSoundBuffer(SoundBuffer* buffer, const uint8_t* samples, uint32_t count);
// The memory is freed after the mutex is let go.
void ReleaseSoundBuffer(SoundBuffer* buffer);
size_t PlayingSoundBufferCount();

// The caller holds the engine mutex (mixer.cpp).
int SetSoundBufferFrequency(SoundBuffer* buffer, int32_t samples_per_second);
int SetSoundBufferPan(SoundBuffer* buffer, int32_t pan);
int SetSoundBufferVolume(SoundBuffer* buffer, int32_t volume);

// Play looping: repeat the buffer until told otherwise. Play once (looping 0): play to the
// end of the buffer and stop there; on a buffer that loops this lets its current pass run
// out. A buffer that ran out starts again at its first sample. Play does not rewind.
int PlaySoundBuffer(SoundBuffer* buffer, int looping);
// Stops at once and keeps the position.
int StopSoundBuffer(SoundBuffer* buffer);
int RewindSoundBuffer(SoundBuffer* buffer);
// At output frame `frame`, turn a looping buffer into play once so its pass runs out. A later
// play, stop or schedule of the same buffer cancels it.
int ScheduleSoundBufferRunOut(SoundBuffer* buffer, int64_t frame);

SoundBufferState GetSoundBufferState(const SoundBuffer* buffer);

// Mixes the playing buffers into `frames` frames of interleaved stereo accumulators `mix`
// (frames <= MIX_CHUNK_FRAMES), which it clears first; `first_frame` is the output frame
// number of the first one. Silence when the mixer is closed.
void MixBuffers(float* mix, size_t frames, int64_t first_frame);
// The output stage: `count` floats of full scale 1 to 16-bit samples, clamped and rounded to
// nearest.
void Saturate(const float* in, int16_t* out, size_t count);
