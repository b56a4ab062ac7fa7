// The mixer's GUI side: opening and closing it, and making, writing and releasing buffers.
// Each call takes the engine mutex for a short step; memory is allocated before it and freed
// after it.

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <new>

#include "platform/audio/engine.h"
#include "platform/audio/limiter.h"
#include "platform/audio/mix_dispatch.h"
#include "platform/audio/mixer.h"
#include "platform/audio/sound_buffer.h"

int OpenMixer(int rate) {
  ChooseMixKernel();
  std::lock_guard lock(EngineMutex());
  // An open mixer keeps its rate: the call returns 1 whatever rate was asked, even one the range
  // check below would refuse.
  if (mixer_state.open) return 1;
  if (rate < MIN_MIX_RATE || rate > MAX_MIX_RATE) return 0;
  mixer_state.rate = rate;
  mixer_state.open = true;
  ResetMixLimiter();
  return 1;
}

void CloseMixer() {
  // Declared before the guard, so destroyed after it: the sample memory moves out under the mutex
  // and is freed once that is let go.
  std::array<std::unique_ptr<float[]>, MAX_SOUND_BUFFERS> freed;
  std::lock_guard lock(EngineMutex());
  for (size_t i = 0; i < mixer_state.buffers.size(); i++) {
    freed[i] = std::move(mixer_state.buffers[i].storage);
    mixer_state.buffers[i] = SoundBuffer{};
  }
  mixer_state.playing_slots = {};
  mixer_state.open = false;
}

int MixerOpen() {
  std::lock_guard lock(EngineMutex());
  return mixer_state.open ? 1 : 0;
}

SoundBuffer* CreateSoundBuffer(const PcmFormat& format, uint32_t length) {
  if (format.format_tag != 1 || format.channels != 1 || format.bits_per_sample != 8 ||
      format.block_align != 1)
    return nullptr;
  if (format.samples_per_second < static_cast<uint32_t>(MIN_BUFFER_RATE) ||
      format.samples_per_second > static_cast<uint32_t>(MAX_BUFFER_RATE))
    return nullptr;
  if (length == 0 || length > MAX_BUFFER_LENGTH) return nullptr;
  // MixerOpen lets the mutex go again, so this answer may be out of date when a slot is claimed.
  // It only spares a useless allocation; the check under the guard decides.
  if (!MixerOpen()) return nullptr;

  const size_t stored = static_cast<size_t>(length) + SAMPLES_STORED_AHEAD;
  // One zeroed block holds `stored` values and then as many slopes, so a new buffer is silent.
  std::unique_ptr<float[]> storage(new (std::nothrow) float[2 * stored]());
  if (!storage) return nullptr;

  std::lock_guard lock(EngineMutex());
  if (!mixer_state.open) return nullptr;
  for (SoundBuffer& b : mixer_state.buffers) {
    if (b.in_use) continue;
    b = SoundBuffer{};
    b.in_use = true;
    b.values = storage.get();
    b.slopes = storage.get() + stored;
    b.storage = std::move(storage);
    b.length = length;
    b.serial = mixer_state.next_serial++;
    b.format_rate = static_cast<int32_t>(format.samples_per_second);
    b.frequency = b.format_rate;
    // Needs the open mixer's rate: 22050 into 44100 gives 2^31, half a sample a frame.
    UpdateSoundBufferStep(b);
    UpdateSoundBufferGains(b);
    return &b;
  }
  return nullptr;
}

int WriteSoundBuffer(SoundBuffer* buffer, const uint8_t* samples, uint32_t count) {
  std::lock_guard lock(EngineMutex());
  if (!ValidSoundBuffer(buffer) || !samples) return 0;
  const uint32_t length = buffer->length;
  count = std::min(count, length);
  float* values = buffer->values;
  float* slopes = buffer->slopes;
  for (uint32_t i = 0; i < count; i++)
    values[i] = (static_cast<float>(samples[i]) - 128.0f) * (1.0f / 128.0f);
  // Covers the whole length, not just `count`: a short write also changes the slope into the first
  // sample it left alone.
  for (uint32_t i = 0; i + 1 < length; i++)
    slopes[i] = (values[i + 1] - values[i]) * FRACTION_SCALE;
  // The repeat stored after the end, as a looping pass reads it.
  const float loop_slope = (values[0] - values[length - 1]) * FRACTION_SCALE;
  // With length 3, `from` runs 0, 1, 2, 0, 1, 2 and so on. The seam takes loop_slope because
  // slopes[length - 1] depends on the looping flag and is brought up to date only after this loop.
  for (uint32_t i = length, from = 0; i < length + SAMPLES_STORED_AHEAD; i++) {
    values[i] = values[from];
    slopes[i] = from == length - 1 ? loop_slope : slopes[from];
    from = from == length - 1 ? 0 : from + 1;
  }
  UpdateSoundBufferLastSlope(*buffer);
  buffer->serial = mixer_state.next_serial++;
  return 1;
}

void ReleaseSoundBuffer(SoundBuffer* buffer) {
  std::unique_ptr<float[]> freed;
  std::lock_guard lock(EngineMutex());
  if (!ValidSoundBuffer(buffer)) return;
  freed = std::move(buffer->storage);
  // Also clears the slot's bit in playing_slots, which resetting the buffer alone would leave set.
  SetSoundBufferPlaying(*buffer, false);
  *buffer = SoundBuffer{};
}

void UseBufferMixer(BufferMixer mixer) {
  std::lock_guard lock(EngineMutex());
  // While set, MixBuffer calls this instead of the kernel; null brings the kernel back.
  mixer_state.buffer_mixer = mixer;
}

size_t PlayingSoundBufferCount() {
  std::lock_guard lock(EngineMutex());
  size_t count = 0;
  for (const SoundBuffer& b : mixer_state.buffers)
    count += b.in_use && b.playing;
  return count;
}
