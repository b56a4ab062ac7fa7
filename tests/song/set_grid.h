#pragma once
// Gives the one song a grid of `beats_per_bar` beats of `steps_per_beat` steps, through the
// song's own settings change, as the settings dialog does.

#include <cstdint>

#include "song/song.h"

inline void SetGrid(int beats_per_bar, int steps_per_beat) {
  SongSettings s;
  the_song.GetSettings(s);
  s.beats_per_bar = uint8_t(beats_per_bar);
  s.steps_per_beat = uint8_t(steps_per_beat);
  the_song.SetSettings(s, SETTINGS_GRID);
}
