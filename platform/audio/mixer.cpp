// The mixer's render side: what the render loop and the voices call with the engine mutex
// held. Nothing here takes the mutex, waits or allocates.

#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/mix_dispatch.h"
#include "platform/audio/mix_kernels.h"
#include "platform/audio/sound_buffer.h"

MixerState mixer_state;

namespace {

typedef float Floats4 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));

// Amplitude is 10^(dB / 20) and the input is in hundredths, hence 2000: -600 gives 10^-0.3, about
// 0.5.
float DecibelsToGain(int32_t hundredths) {
  return std::pow(10.0f, static_cast<float>(hundredths) / 2000.0f);
}

void SetLooping(SoundBuffer& b, bool looping) {
  b.looping = looping;
  UpdateSoundBufferLastSlope(b);
}

// The first slot at or after `from` whose buffer plays, or MAX_SOUND_BUFFERS.
size_t NextPlayingSlot(size_t from) {
  const auto& playing_slots = mixer_state.playing_slots;
  for (size_t word = from / 64; word < playing_slots.size(); word++) {
    uint64_t slots = playing_slots[word];
    if (word == from / 64) slots &= ~uint64_t{0} << (from % 64);
    if (slots != 0) return 64 * word + static_cast<size_t>(__builtin_ctzll(slots));
  }
  return MAX_SOUND_BUFFERS;
}

void RunOut(SoundBuffer& b) {
  SetSoundBufferPlaying(b, false);
  b.position = 0;
}

// Frames from `position` until the first one at or past `limit` (at least one while `position`
// is below it).
uint64_t FramesBefore(uint64_t limit, uint64_t position, uint64_t step) {
  // Division rounded up: with limit 10, position 0 and step 4 it gives 3, for the frames at 0, 4
  // and 8. A position above the limit would wrap the unsigned difference.
  return (limit - position + step - 1) / step;
}

// Adds `frames` frames of one buffer into the accumulators; stops early when a single pass
// reaches the end of the buffer. The kernel runs whole stretches without any check: a single
// pass up to its end, a looping one on into the samples stored after the end (so a short loop
// still makes long stretches) and back by whole passes after each stretch.
void MixBuffer(SoundBuffer& b, float* mix_out, size_t frames) {
  if (mixer_state.buffer_mixer) {
    mixer_state.buffer_mixer(b, mix_out, frames);
    return;
  }
  const MixKernel kernel = ChosenMixKernel();
  const uint64_t end = static_cast<uint64_t>(b.length) << 32;
  // The first position whose sample is too far on for the kernel's reads to stay stored.
  const uint64_t stored_end =
      static_cast<uint64_t>(b.length + SAMPLES_STORED_AHEAD - MIX_KERNEL_READ_AHEAD + 1) << 32;
  MixStretch stretch{b.values, b.slopes, b.position, b.step, b.gain_left, b.gain_right};
  while (frames > 0) {
    const uint64_t until = FramesBefore(b.looping ? stored_end : end, stretch.position, b.step);
    const size_t count = static_cast<size_t>(std::min<uint64_t>(frames, until));
    kernel(stretch, mix_out, count);
    stretch.position += count * b.step;
    mix_out += 2 * count;
    frames -= count;
    if (stretch.position >= end) {
      if (!b.looping) {
        RunOut(b);
        return;
      }
      stretch.position %= end;
    }
  }
  b.position = stretch.position;
}

}  // namespace

int MixRate() {
  return mixer_state.rate.load(std::memory_order_relaxed);
}

bool ValidSoundBuffer(const SoundBuffer* buffer) {
  const auto& buffers = mixer_state.buffers;
  if (!buffer || buffer < buffers.data() || buffer >= buffers.data() + buffers.size()) return false;
  return buffer->in_use;
}

size_t SoundBufferSlot(const SoundBuffer& buffer) {
  return static_cast<size_t>(&buffer - mixer_state.buffers.data());
}

void UpdateSoundBufferGains(SoundBuffer& b) {
  float level = MASTER_GAIN * DecibelsToGain(b.volume);
  b.gain_left = level * (b.pan > 0 ? DecibelsToGain(-b.pan) : 1.0f);
  b.gain_right = level * (b.pan < 0 ? DecibelsToGain(b.pan) : 1.0f);
}

void UpdateSoundBufferStep(SoundBuffer& b) {
  b.step = (static_cast<uint64_t>(b.frequency) << 32) / static_cast<uint64_t>(MixRate());
}

void UpdateSoundBufferLastSlope(SoundBuffer& b) {
  const uint32_t last = b.length - 1;
  b.slopes[last] = ((b.looping ? b.values[0] : 0.0f) - b.values[last]) * FRACTION_SCALE;
}

void SetSoundBufferPlaying(SoundBuffer& b, bool playing) {
  b.playing = playing;
  const size_t slot = SoundBufferSlot(b);
  const uint64_t bit = uint64_t{1} << (slot % 64);
  uint64_t& word = mixer_state.playing_slots[slot / 64];
  word = playing ? word | bit : word & ~bit;
}

int SetSoundBufferFrequency(SoundBuffer* buffer, int32_t samples_per_second) {
  if (!ValidSoundBuffer(buffer)) return 0;
  buffer->frequency = std::clamp(samples_per_second, MIN_BUFFER_RATE, MAX_BUFFER_RATE);
  UpdateSoundBufferStep(*buffer);
  return 1;
}

int SetSoundBufferPan(SoundBuffer* buffer, int32_t pan) {
  if (!ValidSoundBuffer(buffer)) return 0;
  buffer->pan = std::clamp(pan, -MAX_PAN, MAX_PAN);
  UpdateSoundBufferGains(*buffer);
  return 1;
}

int SetSoundBufferVolume(SoundBuffer* buffer, int32_t volume) {
  if (!ValidSoundBuffer(buffer)) return 0;
  buffer->volume = std::clamp(volume, MIN_LEVEL, 0);
  UpdateSoundBufferGains(*buffer);
  return 1;
}

int PlaySoundBuffer(SoundBuffer* buffer, int looping) {
  if (!ValidSoundBuffer(buffer)) return 0;
  buffer->run_out_frame = -1;
  SetLooping(*buffer, looping != 0);
  SetSoundBufferPlaying(*buffer, true);
  return 1;
}

int StopSoundBuffer(SoundBuffer* buffer) {
  if (!ValidSoundBuffer(buffer)) return 0;
  buffer->run_out_frame = -1;
  SetSoundBufferPlaying(*buffer, false);
  return 1;
}

int RewindSoundBuffer(SoundBuffer* buffer) {
  if (!ValidSoundBuffer(buffer)) return 0;
  buffer->position = 0;
  return 1;
}

int ScheduleSoundBufferRunOut(SoundBuffer* buffer, int64_t frame) {
  if (!ValidSoundBuffer(buffer)) return 0;
  buffer->run_out_frame = frame;
  return 1;
}

SoundBufferState GetSoundBufferState(const SoundBuffer* buffer) {
  SoundBufferState state;
  if (!ValidSoundBuffer(buffer)) return state;
  state.exists = 1;
  state.playing = buffer->playing;
  state.looping = buffer->looping;
  state.length = buffer->length;
  state.position = static_cast<uint32_t>(buffer->position >> 32);
  state.format_rate = buffer->format_rate;
  state.frequency = buffer->frequency;
  state.pan = buffer->pan;
  state.volume = buffer->volume;
  state.run_out_frame = buffer->run_out_frame;
  return state;
}

void MixBuffers(float* mix, size_t frames, int64_t first_frame) {
  frames = std::min(frames, MIX_CHUNK_FRAMES);
  std::fill(mix, mix + 2 * frames, 0.0f);
  if (!mixer_state.open) return;
  for (size_t slot = NextPlayingSlot(0); slot < MAX_SOUND_BUFFERS;
       slot = NextPlayingSlot(slot + 1)) {
    SoundBuffer& b = mixer_state.buffers[slot];
    if (!b.in_use || !b.playing) continue;
    size_t done = 0;
    if (b.run_out_frame >= 0 && b.run_out_frame < first_frame + static_cast<int64_t>(frames)) {
      // The pending run-out falls inside this chunk: loop up to it, then finish the pass.
      done = static_cast<size_t>(std::max<int64_t>(0, b.run_out_frame - first_frame));
      MixBuffer(b, mix, done);
      b.run_out_frame = -1;
      SetLooping(b, false);
      if (!b.playing) continue;
    }
    MixBuffer(b, mix + 2 * done, frames - done);
  }
}

// Full scale, clamped, rounded to nearest, four values at a time.
void Saturate(const float* in, int16_t* out, size_t count) {
  // Adding and subtracting 1.5 x 2^23 rounds a float below 2^22 to an integer.
  const Floats4 round = {0x1.8p23f, 0x1.8p23f, 0x1.8p23f, 0x1.8p23f};
  const Floats4 top = {32767.0f, 32767.0f, 32767.0f, 32767.0f};
  const Floats4 bottom = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Floats4 v;
    std::memcpy(&v, in + i, sizeof v);
    v *= 32767.0f;
    // Clamping comes before rounding, because the rounding trick holds only for small magnitudes
    // and the result must fit 16 bits. The comparison selects lane by lane.
    v = v > top ? top : v;
    v = v < bottom ? bottom : v;
    v = (v + round) - round;
    const Ints4 whole = __builtin_convertvector(v, Ints4);
    for (int k = 0; k < 4; k++)
      out[i + k] = static_cast<int16_t>(whole[k]);
  }
  for (; i < count; i++) {
    float v = std::clamp(in[i] * 32767.0f, -32768.0f, 32767.0f);
    out[i] = static_cast<int16_t>(std::lrint(v));
  }
}
