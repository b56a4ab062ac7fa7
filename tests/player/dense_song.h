#pragma once
// The dense song of the render benchmarks (bench/dense_song.h), on the test voices, for the long
// playback tests.

#include <memory>

#include "song/song.h"

// A song prepared with `PrepareSongVoices` whose first `steps` steps hold an event on every
// track.
std::unique_ptr<Song> FilledSong(int steps);

// Loads eight different drum samples (the longest, a cymbal, among them) into the eight drums.
// The voices are global: load them after `FilledSong`, which resets them.
void LoadEightDrumSamples();
