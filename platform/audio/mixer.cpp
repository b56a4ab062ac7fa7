#include "platform/audio/mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>

#include "platform/audio/engine.h"

struct SoundBuffer {
  bool in_use = false;
  // The samples as floats in [-1, 1), with one guard sample after the end that holds what
  // interpolation reads past the last sample: the first sample when looping, else silence.
  std::unique_ptr<float[]> data;
  uint32_t length = 0;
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

namespace {

std::array<SoundBuffer, MAX_SOUND_BUFFERS> buffers;
bool mixer_open = false;
int mix_rate = DEFAULT_MIX_RATE;
float mix_left[MIX_CHUNK_FRAMES];
float mix_right[MIX_CHUNK_FRAMES];

bool Valid(const SoundBuffer* buffer) {
  if (!buffer || buffer < buffers.data() || buffer >= buffers.data() + buffers.size()) return false;
  return buffer->in_use;
}

float DecibelsToGain(int32_t hundredths) {
  return std::pow(10.0f, static_cast<float>(hundredths) / 2000.0f);
}

void UpdateGains(SoundBuffer& b) {
  float level = MASTER_GAIN * DecibelsToGain(b.volume);
  b.gain_left = level * (b.pan > 0 ? DecibelsToGain(-b.pan) : 1.0f);
  b.gain_right = level * (b.pan < 0 ? DecibelsToGain(b.pan) : 1.0f);
}

void UpdateStep(SoundBuffer& b) {
  b.step = (static_cast<uint64_t>(b.frequency) << 32) / static_cast<uint64_t>(mix_rate);
}

void UpdateGuard(SoundBuffer& b) {
  b.data[b.length] = b.looping ? b.data[0] : 0.0f;
}

void SetLooping(SoundBuffer& b, bool looping) {
  b.looping = looping;
  UpdateGuard(b);
}

void RunOut(SoundBuffer& b) {
  b.playing = false;
  b.position = 0;
}

// Adds `frames` frames of one buffer into the accumulators; stops early when a single pass
// reaches the end of the buffer.
void MixBuffer(SoundBuffer& b, float* left, float* right, size_t frames) {
  const float* data = b.data.get();
  const uint64_t end = static_cast<uint64_t>(b.length) << 32;
  const uint64_t step = b.step;
  const float gain_left = b.gain_left;
  const float gain_right = b.gain_right;
  uint64_t position = b.position;
  for (size_t i = 0; i < frames; i++) {
    const uint32_t index = static_cast<uint32_t>(position >> 32);
    const float fraction = static_cast<float>(static_cast<uint32_t>(position)) * 0x1p-32f;
    const float a = data[index];
    const float sample = a + (data[index + 1] - a) * fraction;
    left[i] += sample * gain_left;
    right[i] += sample * gain_right;
    position += step;
    if (position >= end) {
      if (!b.looping) {
        RunOut(b);
        return;
      }
      position -= end;
      if (position >= end) position %= end;
    }
  }
  b.position = position;
}

int16_t Saturate(float value) {
  float scaled = value * 32767.0f;
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  return static_cast<int16_t>(std::lrint(scaled));
}

}  // namespace

int OpenMixer(int rate) {
  std::lock_guard lock(EngineMutex());
  if (mixer_open) return 1;
  if (rate < 8000 || rate > 192000) return 0;
  mix_rate = rate;
  mixer_open = true;
  return 1;
}

void CloseMixer() {
  std::array<std::unique_ptr<float[]>, MAX_SOUND_BUFFERS> freed;
  {
    std::lock_guard lock(EngineMutex());
    for (size_t i = 0; i < buffers.size(); i++) {
      freed[i] = std::move(buffers[i].data);
      buffers[i] = SoundBuffer{};
    }
    mixer_open = false;
  }
}

int MixerOpen() {
  std::lock_guard lock(EngineMutex());
  return mixer_open ? 1 : 0;
}

int MixRate() {
  std::lock_guard lock(EngineMutex());
  return mix_rate;
}

SoundBuffer* CreateSoundBuffer(const PcmFormat& format, uint32_t length) {
  if (format.format_tag != 1 || format.channels != 1 || format.bits_per_sample != 8 ||
      format.block_align != 1)
    return nullptr;
  if (format.samples_per_second < static_cast<uint32_t>(MIN_BUFFER_RATE) ||
      format.samples_per_second > static_cast<uint32_t>(MAX_BUFFER_RATE))
    return nullptr;
  if (length == 0 || length > MAX_BUFFER_LENGTH) return nullptr;
  if (!MixerOpen()) return nullptr;

  std::unique_ptr<float[]> data(new (std::nothrow) float[length + 1]());
  if (!data) return nullptr;

  std::lock_guard lock(EngineMutex());
  if (!mixer_open) return nullptr;
  for (SoundBuffer& b : buffers) {
    if (b.in_use) continue;
    b = SoundBuffer{};
    b.in_use = true;
    b.data = std::move(data);
    b.length = length;
    b.format_rate = static_cast<int32_t>(format.samples_per_second);
    b.frequency = b.format_rate;
    UpdateStep(b);
    UpdateGains(b);
    return &b;
  }
  return nullptr;
}

int WriteSoundBuffer(SoundBuffer* buffer, const uint8_t* samples, uint32_t count) {
  std::lock_guard lock(EngineMutex());
  if (!Valid(buffer) || !samples) return 0;
  count = std::min(count, buffer->length);
  for (uint32_t i = 0; i < count; i++)
    buffer->data[i] = (static_cast<float>(samples[i]) - 128.0f) * (1.0f / 128.0f);
  UpdateGuard(*buffer);
  return 1;
}

void ReleaseSoundBuffer(SoundBuffer* buffer) {
  std::unique_ptr<float[]> freed;
  std::lock_guard lock(EngineMutex());
  if (!Valid(buffer)) return;
  freed = std::move(buffer->data);
  *buffer = SoundBuffer{};
}

int SetSoundBufferFrequency(SoundBuffer* buffer, int32_t samples_per_second) {
  std::lock_guard lock(EngineMutex());
  if (!Valid(buffer)) return 0;
  buffer->frequency = std::clamp(samples_per_second, MIN_BUFFER_RATE, MAX_BUFFER_RATE);
  UpdateStep(*buffer);
  return 1;
}

int SetSoundBufferPan(SoundBuffer* buffer, int32_t pan) {
  std::lock_guard lock(EngineMutex());
  if (!Valid(buffer)) return 0;
  buffer->pan = std::clamp(pan, -MAX_PAN, MAX_PAN);
  UpdateGains(*buffer);
  return 1;
}

int SetSoundBufferVolume(SoundBuffer* buffer, int32_t volume) {
  std::lock_guard lock(EngineMutex());
  if (!Valid(buffer)) return 0;
  buffer->volume = std::clamp(volume, MIN_LEVEL, 0);
  UpdateGains(*buffer);
  return 1;
}

int PlaySoundBuffer(SoundBuffer* buffer, int looping) {
  std::lock_guard lock(EngineMutex());
  if (!Valid(buffer)) return 0;
  buffer->run_out_frame = -1;
  SetLooping(*buffer, looping != 0);
  buffer->playing = true;
  return 1;
}

int StopSoundBuffer(SoundBuffer* buffer) {
  std::lock_guard lock(EngineMutex());
  if (!Valid(buffer)) return 0;
  buffer->run_out_frame = -1;
  buffer->playing = false;
  return 1;
}

int RewindSoundBuffer(SoundBuffer* buffer) {
  std::lock_guard lock(EngineMutex());
  if (!Valid(buffer)) return 0;
  buffer->position = 0;
  return 1;
}

int ScheduleSoundBufferRunOut(SoundBuffer* buffer, int64_t frame) {
  std::lock_guard lock(EngineMutex());
  if (!Valid(buffer)) return 0;
  buffer->run_out_frame = frame;
  return 1;
}

SoundBufferState GetSoundBufferState(const SoundBuffer* buffer) {
  std::lock_guard lock(EngineMutex());
  SoundBufferState state;
  if (!Valid(buffer)) return state;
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

size_t PlayingSoundBufferCount() {
  std::lock_guard lock(EngineMutex());
  size_t count = 0;
  for (const SoundBuffer& b : buffers)
    count += b.in_use && b.playing;
  return count;
}

void MixFrames(int16_t* interleaved_stereo, size_t frames, int64_t first_frame) {
  frames = std::min(frames, MIX_CHUNK_FRAMES);
  std::fill(mix_left, mix_left + frames, 0.0f);
  std::fill(mix_right, mix_right + frames, 0.0f);
  if (mixer_open) {
    for (SoundBuffer& b : buffers) {
      if (!b.in_use || !b.playing) continue;
      size_t done = 0;
      if (b.run_out_frame >= 0 && b.run_out_frame < first_frame + static_cast<int64_t>(frames)) {
        // The pending run-out falls inside this chunk: loop up to it, then finish the pass.
        done = static_cast<size_t>(std::max<int64_t>(0, b.run_out_frame - first_frame));
        MixBuffer(b, mix_left, mix_right, done);
        b.run_out_frame = -1;
        SetLooping(b, false);
        if (!b.playing) continue;
      }
      MixBuffer(b, mix_left + done, mix_right + done, frames - done);
    }
  }
  for (size_t i = 0; i < frames; i++) {
    interleaved_stereo[2 * i] = Saturate(mix_left[i]);
    interleaved_stereo[2 * i + 1] = Saturate(mix_right[i]);
  }
}
