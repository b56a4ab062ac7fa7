#pragma once
// The export tests' short song (tests/render/export_fixture.h), which the mixer's whole-song
// kernel tests export too.

#include "song/song.h"
#include "tests/song/song_recorder.h"

namespace export_test {

// 61 ms a step: 2928 frames at 48 kHz, a fraction of a frame at 44.1 kHz.
constexpr int DEMO_WAIT_MS = 61;
constexpr int DEMO_LOOP_START = 16;
constexpr int DEMO_LOOP_END = 48;

// An intro (steps 0..15, played once) and a loop range 16..48. Two melody tracks on different
// waves with pan and volume changes, a key-less pan change, bass drum and snare hits. Every
// note and drum has ended well before step 48, so nothing sounds at the loop end.
inline void MakeDemoSong(Song& song) {
  song.InitDefaults();
  SongSettings s;
  song.GetSettings(s);
  s.wait_ms = DEMO_WAIT_MS;
  s.loop_start = DEMO_LOOP_START;
  s.loop_end = DEMO_LOOP_END;
  s.track_settings[0] = {1000, 0};   // sine
  s.track_settings[1] = {1100, 25};  // full organ, pitched up a little
  s.track_settings[8] = {1000, 0};   // bass drum
  s.track_settings[9] = {1000, 1};   // snare
  song.SetSettings(s, SETTINGS_WAIT | SETTINGS_LOOP | SETTINGS_FREQ_ADJUST | SETTINGS_WAVE);
  SetList(
      song, 0,
      {{16, 48, 4, 220, 4}, {20, 52, 4, 200, 8}, {24, 55, 8, 240, 6}, {28, UNSET, 1, UNSET, 2}});
  SetList(song, 1, {{0, 36, 8, 180, 6}, {32, 40, 6, 200, 6}});
  SetList(song, 8, {{16, 36, 1, 245, 6}, {24, 36, 1, 245, 6}, {32, 40, 1, 230, 3}});
  SetList(song, 9, {{20, 50, 1, 240, 9}, {28, 50, 1, 240, 9}});
}

}  // namespace export_test
