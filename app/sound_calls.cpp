#include "app/sound_calls.h"

#include <cstdint>

#include "sound/drum_voice.h"
#include "sound/melody_voice.h"
#include "sound/note_preview.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"

void StartSoundEngine() {
  // The device, or the null output when there is none, so the step clock runs either way; a
  // missing "Wave.dat" leaves the melody tracks silent. Neither stops the start-up.
  SoundInit();
  LoadWaveTable();
}

void StopSoundEngine() {
  SoundShutdown();
}

int SelectMelodyWaveOf(int track, int wave) {
  if (wave < 0 || wave >= WAVE_COUNT) return 0;
  return SelectMelodyWave(track, static_cast<uint8_t>(wave));
}

int LoadDrumWaveOf(int drum, int wave) {
  if (wave < 0 || wave >= DRUM_NAME_COUNT) return 0;
  return LoadDrumSample(drum_names[wave], drum);
}

void PreviewNoteOf(int key, int track, int freq_adjust) {
  PreviewNote(key, track, freq_adjust);
}
