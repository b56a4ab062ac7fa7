#pragma once
// The song of the pinned render (tests/render/golden_render_test.cpp), which the mixer's
// whole-song kernel tests export too: every track busy on every step (notes of 1 to 4 steps
// over all octaves, pan and volume changes), each melody track on a waveform of another family
// and pitched a little apart, each drum on another sample, a loop range that starts inside the
// notes, and a cymbal hit on the last step that rings out past the end.

#include <cstdint>

#include "bench/dense_song.h"
#include "song/song.h"

constexpr int GOLDEN_STEPS = 96;  // with an event on every track at each of them

inline void MakeGoldenSong(Song& song) {
  song.InitDefaults();
  SongSettings s;
  song.GetSettings(s);
  s.wait_ms = 53;  // a fractional number of frames a step at 44.1 kHz
  s.loop_start = 32;
  s.loop_end = GOLDEN_STEPS;
  const uint8_t melody_waves[MELODY_TRACK_COUNT] = {0, 3, 25, 33, 50, 57, 66, 91};
  for (int t = 0; t < MELODY_TRACK_COUNT; ++t)
    s.track_settings[t] = {uint16_t(940 + 20 * t), melody_waves[t]};
  for (int d = 0; d < DRUM_TRACK_COUNT; ++d)
    s.track_settings[MELODY_TRACK_COUNT + d] = {1000, uint8_t(d + 1)};
  song.SetSettings(s, SETTINGS_WAIT | SETTINGS_LOOP | SETTINGS_FREQ_ADJUST | SETTINGS_WAVE);
  FillDenseSong(song, GOLDEN_STEPS);
  // The last drum hit of track 13 is the cymbal's (sample 6), at a low key: a long ring.
  NoteEvent& last = song.tracks[MELODY_TRACK_COUNT + 5].pool.entries[GOLDEN_STEPS - 1];
  last.key = 30;
}
