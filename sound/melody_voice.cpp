/*
 * Builds each track's looping buffers from one waveform and plays notes on them as a small state
 * machine. `MelodyControl` picks a buffer by octave and `alt_index`, and `sounding_key` remembers
 * which one has to be run out or stopped later. Pan and volume reach only that sounding buffer, so
 * they must follow the note on, while pitch goes to all the track's buffers. Functions here call
 * one another with the engine mutex held and rely on it being recursive.
 */
#include "sound/melody_voice.h"

#include <mutex>

#include "platform/audio/engine.h"

MelodyVoice melody_voices[MELODY_VOICE_COUNT];

namespace {

bool ValidTrack(int track) {
  return track >= 0 && track < MELODY_VOICE_COUNT;
}

SoundBuffer* SoundingBuffer(const MelodyVoice& voice) {
  // `SILENT_KEY` is caught here too; without the test, 255 / 12 = 21 would index far past the
  // eight octaves.
  if (voice.sounding_key > KEY_MAX) return nullptr;
  return voice.buffers[voice.sounding_key / 12][voice.alt_index];
}

}  // namespace

int SelectMelodyWave(int track, uint8_t wave) {
  if (wave >= WAVE_COUNT) return 0;
  int8_t samples[WAVE_LENGTH];
  {
    // Copied under the mutex so that a table load cannot change the waveform halfway; the lock
    // ends before the buffers are built.
    std::lock_guard lock(EngineMutex());
    for (int i = 0; i < WAVE_LENGTH; i++)
      samples[i] = wave_table.samples[wave][i];
  }
  BuildMelodyBuffers(samples, track);
  return 1;
}

int BuildMelodyBuffers(const int8_t samples[WAVE_LENGTH], int track) {
  if (!ValidTrack(track)) return 0;
  // Starts as all null, so octaves not reached after a failure are swapped in as absent.
  SoundBuffer* made[OCTAVE_COUNT][2] = {};
  int result = 1;
  for (int octave = 0; octave < OCTAVE_COUNT && result; octave++) {
    const OctaveRow& row = octave_table[octave];
    uint8_t converted[WAVE_LENGTH];
    // Length times step is 256, so every octave holds one whole cycle: octave 7 takes the 8
    // samples 0, 32 .. 224. Adding 128 moves -128..127 to 0..255, with silence at 128.
    for (int i = 0; i < row.length; i++)
      converted[i] = static_cast<uint8_t>(samples[i * row.step] + 128);
    for (int copy = 0; copy < 2; copy++) {
      SoundBuffer* buffer = CreateSoundBuffer(melody_format, static_cast<uint32_t>(row.length));
      if (!buffer) {
        result = 0;
        // Leaves only the copy loop; the zero `result` ends the octave loop.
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
      // `sounding_key` and `alt_index` are not reset, so later calls for a sounding note reach the
      // new buffer in the same slot.
      ReleaseSoundBuffer(voice.buffers[octave][copy]);
      voice.buffers[octave][copy] = made[octave][copy];
    }
  return result;
}

void ReleaseMelodyBuffers(int track) {
  if (!ValidTrack(track)) return;
  std::lock_guard lock(EngineMutex());
  MelodyVoice& voice = melody_voices[track];
  for (int octave = 0; octave < OCTAVE_COUNT; octave++)
    for (int copy = 0; copy < 2; copy++) {
      ReleaseSoundBuffer(voice.buffers[octave][copy]);
      voice.buffers[octave][copy] = nullptr;
    }
}

void MelodySetPitch(int semitone, int track, int freq_adjust) {
  if (!ValidTrack(track) || semitone < 0 || semitone > 11) return;
  std::lock_guard lock(EngineMutex());
  MelodyVoice& voice = melody_voices[track];
  for (int octave = 0; octave < OCTAVE_COUNT; octave++) {
    const OctaveRow& row = octave_table[octave];
    // A `freq_adjust` of 1000 is neutral. Key 57 is octave 4, semitone 9: 64 x 16 x 440 / 8 =
    // 56320 samples per second, and 56320 / 64 = 880 cycles per second.
    int32_t rate = row.length * row.rate_factor * semitone_table[semitone] / 8 + freq_adjust - 1000;
    for (int copy = 0; copy < 2; copy++)
      SetSoundBufferFrequency(voice.buffers[octave][copy], rate);
  }
}

void MelodyControl(uint8_t key, int mode, int track, int freq_adjust) {
  if (!ValidTrack(track) || key > KEY_MAX) return;
  std::lock_guard lock(EngineMutex());
  MelodyVoice& voice = melody_voices[track];
  const int octave = key / 12;
  // Stop and release need a valid key with a present buffer as well, though they then act on the
  // sounding note and not on `key`.
  if (!voice.buffers[octave][voice.alt_index]) return;
  const bool silent = voice.sounding_key == SILENT_KEY;

  switch (mode) {
    case MELODY_NOTE_ON:
      if (silent) {
        MelodySetPitch(key % 12, track, freq_adjust);
        PlaySoundBuffer(voice.buffers[octave][voice.alt_index], 1);
        voice.sounding_key = key;
      } else if (key == voice.sounding_key) {
        // The same key again: the sounding pass runs out on one copy while the other starts.
        PlaySoundBuffer(SoundingBuffer(voice), 0);
        // No pitch call is needed, since the last one tuned both copies; a changed `freq_adjust`
        // therefore has no effect on a repeat.
        voice.alt_index = static_cast<uint8_t>(1 - voice.alt_index);
        PlaySoundBuffer(voice.buffers[octave][voice.alt_index], 1);
      } else if (octave != voice.sounding_key / 12) {
        // Key 59 to 60, for example, moves from octave 4 to 5. The old buffer must be run out
        // before `sounding_key` changes, because `SoundingBuffer` finds it through that key.
        PlaySoundBuffer(SoundingBuffer(voice), 0);
        MelodySetPitch(key % 12, track, freq_adjust);
        PlaySoundBuffer(voice.buffers[octave][voice.alt_index], 1);
        voice.sounding_key = key;
      } else {
        // Same octave, another key: the sounding buffer glides to the new pitch unbroken.
        MelodySetPitch(key % 12, track, freq_adjust);
        voice.sounding_key = key;
      }
      break;
    case MELODY_RELEASE:
      if (!silent) {
        PlaySoundBuffer(SoundingBuffer(voice), 0);
        voice.sounding_key = SILENT_KEY;
      }
      break;
    case MELODY_STOP:
      if (!silent) {
        // `sounding_key` stays set, so the voice still counts as sounding until a release.
        StopSoundBuffer(SoundingBuffer(voice));
        RewindSoundBuffer(SoundingBuffer(voice));
      }
      break;
    default:
      break;
  }
}

void MelodySetPan(int pan, int track) {
  if (!ValidTrack(track) || pan < 0 || pan > 12) return;
  std::lock_guard lock(EngineMutex());
  const MelodyVoice& voice = melody_voices[track];
  if (voice.sounding_key == SILENT_KEY) return;
  SetSoundBufferPan(SoundingBuffer(voice), PanHundredths(pan));
}

void MelodySetVolume(int volume, int track) {
  if (!ValidTrack(track)) return;
  std::lock_guard lock(EngineMutex());
  const MelodyVoice& voice = melody_voices[track];
  if (voice.sounding_key == SILENT_KEY) return;
  // In hundredths of a dB: 255 would be 0, and volume 160 gives 1280 - 2040 = -760.
  SetSoundBufferVolume(SoundingBuffer(voice), volume * 8 - 2040);
}

SoundBuffer* MelodyBufferFor(int track, uint8_t key) {
  if (!ValidTrack(track) || key > KEY_MAX) return nullptr;
  std::lock_guard lock(EngineMutex());
  const MelodyVoice& voice = melody_voices[track];
  // The lock ends on return, so the pointer holds only until the track's buffers are replaced or
  // released.
  return voice.buffers[key / 12][voice.alt_index];
}
