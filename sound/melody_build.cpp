// Building and releasing the melody voices' buffers, from the GUI thread: the buffers are made
// and filled before the engine mutex is taken, and swapped in under it.

#include <mutex>

#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"
#include "sound/melody_voice.h"

namespace {

bool ValidTrack(int track) {
  return track >= 0 && track < MELODY_VOICE_COUNT;
}

}  // namespace

int SelectMelodyWave(int track, uint8_t wave) {
  if (wave >= WAVE_COUNT) return 0;
  int8_t samples[WAVE_LENGTH];
  {
    // The lock covers just this copy and ends with the block, so BuildMelodyBuffers can create and
    // fill its buffers without holding up threads that need the mutex.
    std::lock_guard lock(EngineMutex());
    for (int i = 0; i < WAVE_LENGTH; i++)
      samples[i] = wave_table.samples[wave][i];
  }
  BuildMelodyBuffers(samples, track);
  return 1;
}

int BuildMelodyBuffers(const int8_t samples[WAVE_LENGTH], int track) {
  if (!ValidTrack(track)) return 0;
  // Null entries stand for buffers not made. After a failure the swap below still installs them,
  // so no buffer of the old wave survives beside the new ones.
  SoundBuffer* made[OCTAVE_COUNT][2] = {};
  int result = 1;
  for (int octave = 0; octave < OCTAVE_COUNT && result; octave++) {
    const OctaveRow& row = octave_table[octave];
    uint8_t converted[WAVE_LENGTH];
    // The index i * step stays inside the 256 samples: octave 7 reads 0, 32, ... 224. Adding 128
    // maps -128..127 to the 0..255 of unsigned 8-bit PCM, with the zero line at 128.
    for (int i = 0; i < row.length; i++)
      converted[i] = static_cast<uint8_t>(samples[i * row.step] + 128);
    for (int copy = 0; copy < 2; copy++) {
      SoundBuffer* buffer = CreateSoundBuffer(melody_format, static_cast<uint32_t>(row.length));
      if (!buffer) {
        result = 0;
        break;
      }
      made[octave][copy] = buffer;
      WriteSoundBuffer(buffer, converted, static_cast<uint32_t>(row.length));
    }
  }
  std::lock_guard lock(EngineMutex());
  MelodyVoice& voice = melody_voices[track];
  for (int octave = 0; octave < OCTAVE_COUNT; octave++)
    for (int copy = 0; copy < 2; copy++) {
      ReleaseSoundBuffer(voice.buffers[octave][copy]);
      voice.buffers[octave][copy] = made[octave][copy];
    }
  return result;
}

void ReleaseMelodyBuffers(int track) {
  if (!ValidTrack(track)) return;
  // SoundShutdown calls this with the engine mutex already held; locking again works there because
  // the mutex is recursive.
  std::lock_guard lock(EngineMutex());
  MelodyVoice& voice = melody_voices[track];
  for (int octave = 0; octave < OCTAVE_COUNT; octave++)
    for (int copy = 0; copy < 2; copy++) {
      ReleaseSoundBuffer(voice.buffers[octave][copy]);
      voice.buffers[octave][copy] = nullptr;
    }
}
