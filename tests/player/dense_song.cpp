/*
 * Prepares the voices before filling the song's steps, and gives drum d the sample named at d + 1.
 */
#include "tests/player/dense_song.h"

#include "bench/dense_song.h"
#include "sound/drum_voice.h"
#include "tests/player/sound_setup.h"

std::unique_ptr<Song> FilledSong(int steps) {
  auto s = std::make_unique<Song>();
  PrepareSongVoices(*s);
  FillDenseSong(*s, steps);
  return s;
}

void LoadEightDrumSamples() {
  for (int d = 0; d < DRUM_COUNT; ++d)
    LoadDrumSample(drum_names[d + 1], d);
}
