// The melody voices' render side: what the step handler and the GUI's entry points call with
// the engine mutex held. Building and releasing the buffers is melody_build.cpp's.

#include "sound/melody_voice.h"

#include "platform/audio/mixer.h"

MelodyVoice melody_voices[MELODY_VOICE_COUNT];

namespace {

bool ValidTrack(int track) {
  return track >= 0 && track < MELODY_VOICE_COUNT;
}

// Gives the buffer of the key now sounding, or null when silent, since 255 lies above KEY_MAX. It
// reads both sounding_key and alt_index, so callers use it before changing either.
SoundBuffer* SoundingBuffer(const MelodyVoice& voice) {
  if (voice.sounding_key > KEY_MAX) return nullptr;
  return voice.buffers[voice.sounding_key / 12][voice.alt_index];
}

}  // namespace

void MelodySetPitch(int semitone, int track, int freq_adjust) {
  if (!ValidTrack(track) || semitone < 0 || semitone > 11) return;
  MelodyVoice& voice = melody_voices[track];
  for (int octave = 0; octave < OCTAVE_COUNT; octave++) {
    const OctaveRow& row = octave_table[octave];
    // With freq_adjust 1000 the offset cancels, and a loop passes rate_factor * semitone_table / 8
    // times a second, doubling per octave. Key 57 is octave 4, semitone 9: 64 * 16 * 440 / 8 =
    // 56320 samples per second, which at 64 samples a pass gives 880 Hz.
    int32_t rate = row.length * row.rate_factor * semitone_table[semitone] / 8 + freq_adjust - 1000;
    for (int copy = 0; copy < 2; copy++)
      SetSoundBufferFrequency(voice.buffers[octave][copy], rate);
  }
}

void MelodyControl(uint8_t key, int mode, int track, int freq_adjust) {
  if (!ValidTrack(track) || key > KEY_MAX) return;
  MelodyVoice& voice = melody_voices[track];
  const int octave = key / 12;
  // For release and stop, `key` only has to pass these checks; the buffer acted on is that of
  // sounding_key.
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
        // Flipped only after the old copy was told to run out, because SoundingBuffer follows
        // alt_index.
        voice.alt_index = static_cast<uint8_t>(1 - voice.alt_index);
        PlaySoundBuffer(voice.buffers[octave][voice.alt_index], 1);
      } else if (octave != voice.sounding_key / 12) {
        // Must come before sounding_key changes, while it still leads to the old octave's buffer.
        // MelodySetPitch then retunes that buffer too, so its last pass runs at the new semitone's
        // rate.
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
        StopSoundBuffer(SoundingBuffer(voice));
        RewindSoundBuffer(SoundingBuffer(voice));
      }
      break;
    default:
      break;
  }
}

void MelodySetPan(int pan, int track) {
  // The range check matters because PanHundredths indexes the 13-entry pan_table unchecked.
  if (!ValidTrack(track) || pan < 0 || pan > 12) return;
  const MelodyVoice& voice = melody_voices[track];
  if (voice.sounding_key == SILENT_KEY) return;
  SetSoundBufferPan(SoundingBuffer(voice), PanHundredths(pan));
}

void MelodySetVolume(int volume, int track) {
  if (!ValidTrack(track)) return;
  const MelodyVoice& voice = melody_voices[track];
  if (voice.sounding_key == SILENT_KEY) return;
  // Runs from -2040 at volume 0 to -8 at 254, in hundredths of a dB. Only the copy in use is
  // changed, so once a repeated key flips alt_index, the copy taking over has its own level until
  // this is called again.
  SetSoundBufferVolume(SoundingBuffer(voice), volume * 8 - 2040);
}

SoundBuffer* MelodyBufferFor(int track, uint8_t key) {
  if (!ValidTrack(track) || key > KEY_MAX) return nullptr;
  const MelodyVoice& voice = melody_voices[track];
  return voice.buffers[key / 12][voice.alt_index];
}
