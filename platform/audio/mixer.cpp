#include "platform/audio/mixer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "platform/audio/engine.h"

// One sample and the step to the next, scaled for a 24-bit fraction, so that interpolating
// takes one read and one multiply-add.
struct SamplePoint {
  float value;
  float slope;
};

constexpr float FRACTION_SCALE = 0x1p-24f;

struct SoundBuffer {
  bool in_use = false;
  // The samples as floats in [-1, 1), each with the slope towards the next one. The last
  // slope leads to what follows the buffer: its first sample when looping, else silence.
  std::unique_ptr<SamplePoint[]> data;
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

typedef float Floats4 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));
typedef uint32_t Words4 __attribute__((vector_size(16)));

std::array<SoundBuffer, MAX_SOUND_BUFFERS> buffers;
bool mixer_open = false;
std::atomic<int> mix_rate{DEFAULT_MIX_RATE};  // read without the mutex by the outputs
// Interleaved stereo accumulators of one chunk.
float mix[2 * MIX_CHUNK_FRAMES];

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
  b.step = (static_cast<uint64_t>(b.frequency) << 32) / static_cast<uint64_t>(mix_rate.load());
}

void UpdateLastSlope(SoundBuffer& b) {
  SamplePoint& last = b.data[b.length - 1];
  last.slope = ((b.looping ? b.data[0].value : 0.0f) - last.value) * FRACTION_SCALE;
}

void SetLooping(SoundBuffer& b, bool looping) {
  b.looping = looping;
  UpdateLastSlope(b);
}

void RunOut(SoundBuffer& b) {
  b.playing = false;
  b.position = 0;
}

// Adds `frames` frames of one buffer into the accumulators; stops early when a single pass
// reaches the end of the buffer. The inner loop runs a whole stretch up to the end of the
// current pass without any check, which keeps it short.
void MixBuffer(SoundBuffer& b, float* mix_out, size_t frames) {
  const SamplePoint* data = b.data.get();
  const uint64_t end = static_cast<uint64_t>(b.length) << 32;
  const uint64_t step = b.step;
  const float gain_left = b.gain_left;
  const float gain_right = b.gain_right;
  const Floats4 gains = {gain_left, gain_right, gain_left, gain_right};
  const uint32_t step_low = static_cast<uint32_t>(step);
  uint64_t position = b.position;
  while (frames > 0) {
    const uint64_t until_end = (end - position + step - 1) / step;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(frames, until_end));
    size_t i = 0;
    // Four frames at a time. The fractions of the four positions advance as 32-bit lanes,
    // which wrap exactly as the low halves of the 64-bit positions do.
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
      const Floats4 offset =
          __builtin_convertvector(reinterpret_cast<Ints4>(fraction >> 8), Floats4);
      fraction += fraction_step;
      const Floats4 sample = value + slope * offset;
      const Floats4 first = {sample[0], sample[0], sample[1], sample[1]};
      const Floats4 second = {sample[2], sample[2], sample[3], sample[3]};
      Floats4 out0, out1;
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
      position -= end;
      if (position >= end) position %= end;
    }
  }
  b.position = position;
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

}  // namespace

int OpenMixer(int rate) {
  std::lock_guard lock(EngineMutex());
  if (mixer_open) return 1;
  if (rate < MIN_MIX_RATE || rate > MAX_MIX_RATE) return 0;
  mix_rate = rate;
  mixer_open = true;
  return 1;
}

void CloseMixer() {
  std::array<std::unique_ptr<SamplePoint[]>, MAX_SOUND_BUFFERS> freed;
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
  return mix_rate.load(std::memory_order_relaxed);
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

  std::unique_ptr<SamplePoint[]> data(new (std::nothrow) SamplePoint[length]());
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
  SamplePoint* data = buffer->data.get();
  for (uint32_t i = 0; i < count; i++)
    data[i].value = (static_cast<float>(samples[i]) - 128.0f) * (1.0f / 128.0f);
  for (uint32_t i = 0; i + 1 < buffer->length; i++)
    data[i].slope = (data[i + 1].value - data[i].value) * FRACTION_SCALE;
  UpdateLastSlope(*buffer);
  return 1;
}

void ReleaseSoundBuffer(SoundBuffer* buffer) {
  std::unique_ptr<SamplePoint[]> freed;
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
  std::fill(mix, mix + 2 * frames, 0.0f);
  if (mixer_open) {
    for (SoundBuffer& b : buffers) {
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
  Saturate(mix, interleaved_stereo, 2 * frames);
}
