#include "sound/sound_device.h"

#include <mutex>

#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"

int SoundInit(SoundOutput output, int rate) {
  if (!OpenMixer(rate)) return 0;
  if (output == SoundOutput::DEVICE) OpenAudioOutput();
  return 1;
}

void SoundShutdown() {
  // The output thread takes the engine mutex, so stop it before taking the mutex here.
  CloseAudioOutput();
  std::lock_guard lock(EngineMutex());
  for (int drum = 0; drum < DRUM_COUNT; drum++) {
    ReleaseSoundBuffer(drum_voices[drum].buffer);
    drum_voices[drum].buffer = nullptr;
  }
  for (int track = 0; track < MELODY_VOICE_COUNT; track++) {
    ReleaseMelodyBuffers(track);
    melody_voices[track] = MelodyVoice{};  // a later SoundInit starts from silent voices
  }
  CloseMixer();
}
