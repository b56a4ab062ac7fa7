/*
 * Turns a fixed pool of mono sample buffers into 16-bit stereo, one chunk at a time. Writing a
 * buffer converts its bytes to floats and precomputes the slope from each sample to the next, so
 * that mixing only has to interpolate, scale and add. Playing sets a bit for the slot; MixFrames
 * follows those bits, has MixBuffer run the chosen kernel over each buffer, and converts the
 * summed floats through the limiter or Saturate. The engine mutex guards the pool, the bits and
 * the accumulators: the public calls that touch them take it, except MixFrames, whose caller must
 * already hold it. The mixer must be open before a buffer can be created.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "platform/audio/engine.h"
#include "platform/audio/limiter.h"
#include "platform/audio/mix_dispatch.h"
#include "platform/audio/sound_buffer.h"

namespace {

typedef float Floats4 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));

// A SoundBuffer pointer given to callers is the address of an element here, so it never moves, and
// its slot number is its distance from the start.
std::array<SoundBuffer, MAX_SOUND_BUFFERS> buffers;
// One bit for each slot whose buffer plays, so that a chunk visits those alone, in slot order
// (the order their sums have always had).
std::array<uint64_t, MAX_SOUND_BUFFERS / 64> playing_slots{};
bool mixer_open = false;
// Taken at creation and again at every write, so a changed serial tells that a buffer's samples
// may have changed.
uint64_t next_serial = 1;
BufferMixer buffer_mixer = nullptr;           // a test's or benchmark's, in place of MixBuffer
std::atomic<int> mix_rate{DEFAULT_MIX_RATE};  // read without the mutex by the outputs
// Interleaved stereo accumulators of one chunk.
float mix[2 * MIX_CHUNK_FRAMES];

bool Valid(const SoundBuffer* buffer) {
  if (!buffer || buffer < buffers.data() || buffer >= buffers.data() + buffers.size()) return false;
  return buffer->in_use;
}

// Amplitude is 10^(dB / 20) and the input is in hundredths, hence 2000: -600 gives 10^-0.3, about
// 0.5.
float DecibelsToGain(int32_t hundredths) {
  return std::pow(10.0f, static_cast<float>(hundredths) / 2000.0f);
}

// Must run after any change of volume or pan, as the kernels read only the two gains. A pan of 600
// multiplies the left gain by about 0.5 and leaves the right one alone.
void UpdateGains(SoundBuffer& b) {
  float level = MASTER_GAIN * DecibelsToGain(b.volume);
  b.gain_left = level * (b.pan > 0 ? DecibelsToGain(-b.pan) : 1.0f);
  b.gain_right = level * (b.pan < 0 ? DecibelsToGain(b.pan) : 1.0f);
}

void UpdateStep(SoundBuffer& b) {
  // Samples per output frame in 32.32 fixed point: 22050 Hz at a mix rate of 48000 is 0.459375
  // samples. The rate limits keep the shifted frequency well inside 64 bits and the step above
  // zero, which FramesBefore divides by. The mix rate changes only while the mixer is closed and
  // has no buffers, so stored steps stay right.
  b.step = (static_cast<uint64_t>(b.frequency) << 32) / static_cast<uint64_t>(mix_rate.load());
}

// The last sample has no successor in a single pass, so it fades towards silence; in a loop it
// leads to the first sample. The length is at least 1, as CreateSoundBuffer refuses 0.
void UpdateLastSlope(SoundBuffer& b) {
  const uint32_t last = b.length - 1;
  b.slopes[last] = ((b.looping ? b.values[0] : 0.0f) - b.values[last]) * FRACTION_SCALE;
}

void SetLooping(SoundBuffer& b, bool looping) {
  b.looping = looping;
  UpdateLastSlope(b);
}

// The flag and the slot's bit must change together, since mixing finds buffers by the bit. Slot 70
// is bit 6 of word 1.
void SetPlaying(SoundBuffer& b, bool playing) {
  b.playing = playing;
  const size_t slot = static_cast<size_t>(&b - buffers.data());
  const uint64_t bit = uint64_t{1} << (slot % 64);
  playing_slots[slot / 64] =
      playing ? playing_slots[slot / 64] | bit : playing_slots[slot / 64] & ~bit;
}

// The first slot at or after `from` whose buffer plays, or MAX_SOUND_BUFFERS.
size_t NextPlayingSlot(size_t from) {
  // Only the first word is masked: from 70, bits 0 to 5 of word 1 are dropped. Starting at
  // MAX_SOUND_BUFFERS skips the loop, and the zero test is needed because __builtin_ctzll is
  // undefined for 0.
  for (size_t word = from / 64; word < playing_slots.size(); word++) {
    uint64_t slots = playing_slots[word];
    if (word == from / 64) slots &= ~uint64_t{0} << (from % 64);
    if (slots != 0) return 64 * word + static_cast<size_t>(__builtin_ctzll(slots));
  }
  return MAX_SOUND_BUFFERS;
}

void RunOut(SoundBuffer& b) {
  SetPlaying(b, false);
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
  // A replacement mixer takes over the whole job, including advancing the position and stopping
  // the buffer at its end.
  if (buffer_mixer) {
    buffer_mixer(b, mix_out, frames);
    return;
  }
  const MixKernel kernel = ChosenMixKernel();
  const uint64_t end = static_cast<uint64_t>(b.length) << 32;
  // The first position whose sample is too far on for the kernel's reads to stay stored.
  const uint64_t stored_end =
      static_cast<uint64_t>(b.length + SAMPLES_STORED_AHEAD - MIX_KERNEL_READ_AHEAD + 1) << 32;
  MixStretch stretch{b.values, b.slopes, b.position, b.step, b.gain_left, b.gain_right};
  while (frames > 0) {
    // The position is below the end on entry and after each wrap, so the count is at least 1 and
    // the loop always progresses.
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
      // The remainder keeps the fraction, so looping adds no drift: in a buffer of 100 samples,
      // 250.5 becomes 50.5.
      stretch.position %= end;
    }
  }
  b.position = stretch.position;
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

}  // namespace

int OpenMixer(int rate) {
  ChooseMixKernel();
  std::lock_guard lock(EngineMutex());
  // Opening an open mixer succeeds without looking at the rate, and the current rate stays.
  if (mixer_open) return 1;
  if (rate < MIN_MIX_RATE || rate > MAX_MIX_RATE) return 0;
  mix_rate = rate;
  mixer_open = true;
  ResetMixLimiter();
  return 1;
}

void CloseMixer() {
  // Takes over the sample memory under the mutex but frees it after the inner block ends, so the
  // mutex is not held during the frees.
  std::array<std::unique_ptr<float[]>, MAX_SOUND_BUFFERS> freed;
  {
    std::lock_guard lock(EngineMutex());
    for (size_t i = 0; i < buffers.size(); i++) {
      freed[i] = std::move(buffers[i].storage);
      buffers[i] = SoundBuffer{};
    }
    playing_slots = {};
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

  // One block holds the values and then the slopes, each with room for the repeat after the end.
  // It is zeroed, so an unwritten buffer is silent.
  const size_t stored = static_cast<size_t>(length) + SAMPLES_STORED_AHEAD;
  std::unique_ptr<float[]> storage(new (std::nothrow) float[2 * stored]());
  if (!storage) return nullptr;

  std::lock_guard lock(EngineMutex());
  // Checked again because the mixer may have been closed while the memory was being allocated
  // without the mutex.
  if (!mixer_open) return nullptr;
  for (SoundBuffer& b : buffers) {
    if (b.in_use) continue;
    b = SoundBuffer{};
    b.in_use = true;
    b.values = storage.get();
    b.slopes = storage.get() + stored;
    b.storage = std::move(storage);
    b.length = length;
    b.serial = next_serial++;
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
  const uint32_t length = buffer->length;
  // A shorter write replaces only the start and keeps the later samples, but slopes and repeat are
  // rebuilt over the whole length.
  count = std::min(count, length);
  float* values = buffer->values;
  float* slopes = buffer->slopes;
  for (uint32_t i = 0; i < count; i++)
    values[i] = (static_cast<float>(samples[i]) - 128.0f) * (1.0f / 128.0f);
  for (uint32_t i = 0; i + 1 < length; i++)
    slopes[i] = (values[i + 1] - values[i]) * FRACTION_SCALE;
  // The repeat stored after the end, as a looping pass reads it.
  const float loop_slope = (values[0] - values[length - 1]) * FRACTION_SCALE;
  // With 3 samples the repeat runs 0, 1, 2, 0, 1, 2 and so on. The slope of the last one comes
  // from loop_slope, because the stored slope may be the single pass's fade to silence.
  for (uint32_t i = length, from = 0; i < length + SAMPLES_STORED_AHEAD; i++) {
    values[i] = values[from];
    slopes[i] = from == length - 1 ? loop_slope : slopes[from];
    from = from == length - 1 ? 0 : from + 1;
  }
  UpdateLastSlope(*buffer);
  buffer->serial = next_serial++;
  return 1;
}

void ReleaseSoundBuffer(SoundBuffer* buffer) {
  // Declared before the lock, so destroyed after it: the memory is freed once the mutex is
  // released.
  std::unique_ptr<float[]> freed;
  std::lock_guard lock(EngineMutex());
  if (!Valid(buffer)) return;
  freed = std::move(buffer->storage);
  // Clears the slot's bit, which resetting the buffer alone would leave set.
  SetPlaying(*buffer, false);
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
  // Cancels a pending run-out, so an earlier schedule cannot end this new play.
  buffer->run_out_frame = -1;
  SetLooping(*buffer, looping != 0);
  SetPlaying(*buffer, true);
  return 1;
}

int StopSoundBuffer(SoundBuffer* buffer) {
  std::lock_guard lock(EngineMutex());
  if (!Valid(buffer)) return 0;
  buffer->run_out_frame = -1;
  SetPlaying(*buffer, false);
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
  // A negative frame leaves no run-out pending, as MixFrames acts only on frames from 0 up.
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

size_t SoundBufferSlot(const SoundBuffer& buffer) {
  return static_cast<size_t>(&buffer - buffers.data());
}

void UseBufferMixer(BufferMixer mixer) {
  std::lock_guard lock(EngineMutex());
  buffer_mixer = mixer;
}

size_t PlayingSoundBufferCount() {
  std::lock_guard lock(EngineMutex());
  size_t count = 0;
  for (const SoundBuffer& b : buffers)
    count += b.in_use && b.playing;
  return count;
}

void MixFrames(int16_t* interleaved_stereo, size_t frames, int64_t first_frame) {
  // The accumulators hold one chunk; frames asked for beyond it are not written.
  frames = std::min(frames, MIX_CHUNK_FRAMES);
  std::fill(mix, mix + 2 * frames, 0.0f);
  if (mixer_open) {
    for (size_t slot = NextPlayingSlot(0); slot < MAX_SOUND_BUFFERS;
         slot = NextPlayingSlot(slot + 1)) {
      SoundBuffer& b = buffers[slot];
      if (!b.in_use || !b.playing) continue;
      size_t done = 0;
      if (b.run_out_frame >= 0 && b.run_out_frame < first_frame + static_cast<int64_t>(frames)) {
        // The pending run-out falls inside this chunk: loop up to it, then finish the pass.
        done = static_cast<size_t>(std::max<int64_t>(0, b.run_out_frame - first_frame));
        MixBuffer(b, mix, done);
        b.run_out_frame = -1;
        SetLooping(b, false);
        // A buffer already on a single pass may have ended in the first part; going on would
        // restart it from position 0.
        if (!b.playing) continue;
      }
      MixBuffer(b, mix + 2 * done, frames - done);
    }
  }
  // A zero result from the limiter leaves the conversion to Saturate, which counts values rather
  // than frames, hence twice the frames.
  if (!LimitMixChunk(mix, frames, interleaved_stereo, Saturate))
    Saturate(mix, interleaved_stereo, 2 * frames);
}
