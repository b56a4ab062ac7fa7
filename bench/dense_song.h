#pragma once
// The dense song of the render and export benchmarks: every track with an event on each step.

#include "song/song.h"

// Fills the first `steps` steps of every track of `song` (its pools must hold them) with an
// event each: melody notes of lengths 1 to 4 over all eight octaves with pan and volume, every
// fourth one only a pan/volume change; a drum hit with pan and volume on every step.
inline void FillDenseSong(Song& song, int steps) {
  for (int t = 0; t < TRACK_COUNT; ++t) {
    Track& track = song.tracks[t];
    NoteEvent* prev = nullptr;
    for (int i = 0; i < steps; ++i) {
      NoteEvent& e = track.pool.entries[i];
      const bool melody = t < MELODY_TRACK_COUNT;
      const bool key_less = melody && i % 4 == 3;
      e = NoteEvent{prev,
                    nullptr,
                    i,
                    uint8_t(melody ? 1 + i % 4 : 1),
                    key_less ? UNSET : uint8_t((i * 7 + t * 5) % KEY_COUNT),
                    uint8_t(100 + (i * 13) % 155),
                    uint8_t((i + t) % 13)};
      if (prev)
        prev->next = &e;
      else
        track.head = &e;
      prev = &e;
    }
  }
}

// Fills every pool of `song` to its capacity: one event on every second step, notes of lengths 1
// to 4 over all eight octaves at volume 200, centred.
inline void FillEveryPool(Song& song) {
  for (Track& t : song.tracks) {
    NoteEvent* prev = nullptr;
    for (int i = 0; i < t.pool.capacity; ++i) {
      NoteEvent& e = t.pool.entries[i];
      e = NoteEvent{prev, nullptr, 2 * i, uint8_t(1 + i % 4), uint8_t(i % 96), 200, 6};
      if (prev)
        prev->next = &e;
      else
        t.head = &e;
      prev = &e;
    }
  }
}
