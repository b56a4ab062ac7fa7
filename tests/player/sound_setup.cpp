/*
 * Brings the real mixer and voices to a known state for a test and reads back what they do. Setup
 * stops the step clock before it shuts the sound down and reopens the mixer, then resets the song
 * and the play state.
 */
#include "tests/player/sound_setup.h"

#include <mutex>

#include "platform/audio/engine.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "player/play_timer.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"

void PrepareSongVoices(Song& song, int rate) {
  StopPlayTimer();
  SoundShutdown();
  OpenMixer(rate);
  for (int i = 0; i < WAVE_LENGTH; ++i)
    wave_table.samples[0][i] = int8_t(i < WAVE_LENGTH / 2 ? TEST_WAVE_LEVEL : -TEST_WAVE_LEVEL);
  for (MelodyVoice& v : melody_voices) {
    v.sounding_key = SILENT_KEY;
    v.alt_index = 0;
  }
  // The hooks must be in place before InitDefaults, which selects the initial waves and drum
  // samples through them.
  song.hooks.select_melody_wave = [](int track, int wave) {
    return SelectMelodyWave(track, uint8_t(wave));
  };
  song.hooks.load_drum_wave = LoadDrumWave;
  song.InitDefaults();
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  play_state = PlayState{};
  DiscardPlayTicks(play_ticks);
}

SoundBufferState MelodyBufferState(int track, int octave, int copy) {
  return GetSoundBufferState(melody_voices[track].buffers[octave][copy]);
}

SoundBufferState DrumBufferState(int drum) {
  return GetSoundBufferState(drum_voices[drum].buffer);
}

int SoundingKey(int track) {
  // Taken because the sequencer can change the voice while the engine renders.
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  return melody_voices[track].sounding_key;
}

int AltIndex(int track) {
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  return melody_voices[track].alt_index;
}
