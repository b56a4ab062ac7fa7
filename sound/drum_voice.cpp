// The drum voices' render side: what the step handler and the GUI's entry points call with
// the engine mutex held. Loading the samples is drum_load.cpp's.

#include "sound/drum_voice.h"

#include "platform/audio/mixer.h"

DrumVoice drum_voices[DRUM_COUNT];

const char* const drum_names[DRUM_NAME_COUNT] = {
    "BassDram", "Snare1", "Snare2", "Tom", "HiHatClose", "HiHatOpen", "CrashSym", "Par1", "Par2",
};

namespace {

bool ValidDrum(int drum) {
  return drum >= 0 && drum < DRUM_COUNT;
}

}  // namespace

void DrumSetPitch(uint8_t key, int drum) {
  if (!ValidDrum(drum)) return;
  SetSoundBufferFrequency(drum_voices[drum].buffer, key * 800 + 100);
}

void DrumSetPan(int pan, int drum) {
  if (!ValidDrum(drum) || pan < 0 || pan > 12) return;
  SetSoundBufferPan(drum_voices[drum].buffer, PanHundredths(pan));
}

void DrumSetVolume(int volume, int drum) {
  if (!ValidDrum(drum)) return;
  SetSoundBufferVolume(drum_voices[drum].buffer, volume * 8 - 1960);
}

void DrumControl(uint8_t key, int mode, int drum) {
  if (!ValidDrum(drum) || (mode != DRUM_HIT && mode != DRUM_STOP)) return;
  SoundBuffer* buffer = drum_voices[drum].buffer;
  if (!buffer) return;
  StopSoundBuffer(buffer);
  RewindSoundBuffer(buffer);
  if (mode == DRUM_HIT) {
    DrumSetPitch(key, drum);
    PlaySoundBuffer(buffer, 0);
  }
}
