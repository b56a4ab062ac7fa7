/*
 * Builds the seed song files in memory, each named with a prefix that says whether it must load.
 * Some valid seeds are songs edited through Song's own methods and then encoded; the others change
 * only bytes the loader ignores. Each refused seed is a copy of the busy song with one defect,
 * placed at offsets worked out from that song's own header. The defects therefore depend on what
 * EditBusySong puts on track 0, which needs at least two events.
 */
#include "fuzz/song_seeds.h"

#include <algorithm>
#include <climits>
#include <functional>

#include "song/song.h"
#include "song/song_file_format.h"
#include "tests/song/song_recorder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A song with pools of `capacity` entries, edited by `edit` the way the editor edits it.
Bytes SongMadeBy(uint16_t capacity, const std::function<void(Song&)>& edit) {
  Song song;
  InitWithPools(song, capacity);
  edit(song);
  return EncodeSongFile(song);
}

// Notes, pan and volume events on melody and drum tracks, a copied phrase and a transposed one,
// and settings unlike the defaults.
void EditBusySong(Song& song) {
  song.wait_ms = 95;
  song.beats_per_bar = 3;
  song.steps_per_beat = 8;
  song.loop_start = 24;
  song.loop_end = 96;
  // Track 2 gets 940 and wave 22, track 12 gets 1140 and wave 4, so neighbouring tracks never
  // share settings.
  for (int t = 0; t < TRACK_COUNT; ++t)
    song.tracks[t].settings = {uint16_t(900 + 20 * t), uint8_t(t < 8 ? 11 * t : t - 8)};
  song.current_track = 0;
  song.PlaceNote(0, 48);
  song.PlaceNote(1, 48);  // lengthens the note to two steps
  song.PlaceNote(4, 52);
  song.SetPanEvent(4, 2);
  song.SetVolumeEvent(6, 120);
  song.current_track = 2;
  song.PlaceNote(-4, 0);
  song.PlaceNote(3, 95);
  song.SetPanEvent(5, PAN_MAX);
  song.SetVolumeEvent(5, VOLUME_MAX);
  song.current_track = 9;
  song.PlaceNote(0, 36);
  song.PlaceNote(2, 38);
  song.SetPanEvent(3, 0);
  // The copy has to follow track 0's edits, which it takes to track 1; the shift then works on
  // track 1.
  song.CopyRange({{0, 0, 7}, 1, 8, 1});
  song.ShiftKey({{1, 0, 100}, 7, 0});
}

// The busy song with one thing changed.
Bytes Changed(const Bytes& good, const std::function<void(Bytes&)>& change) {
  // Works on a copy, so the busy song stays intact for the next seed.
  Bytes b = good;
  change(b);
  return b;
}

// Writes the event count low byte first and leaves the event data as it is, so the two no longer
// agree.
void PutCount(Bytes& b, int track, uint16_t n) {
  b[SONG_FILE_TRACKS_OFFSET + SONG_FILE_TRACK_SIZE * track + 4] = uint8_t(n);
  b[SONG_FILE_TRACKS_OFFSET + SONG_FILE_TRACK_SIZE * track + 5] = uint8_t(n >> 8);
}

}  // namespace

// The capacity must be that of the pools the seeds will be loaded into, or the full and
// above-capacity seeds miss the limit.
std::vector<SeedFile> MakeSongSeeds(uint16_t capacity) {
  std::vector<SeedFile> seeds;
  seeds.push_back({"valid-new-song", SongMadeBy(capacity, [](Song&) {})});
  const Bytes busy = SongMadeBy(capacity, EditBusySong);
  seeds.push_back({"valid-busy-song", busy});
  seeds.push_back({"valid-extremes", SongMadeBy(capacity, [](Song& song) {
                     song.wait_ms = 65535;
                     song.beats_per_bar = 255;
                     song.steps_per_beat = 1;
                     song.loop_start = INT32_MIN;
                     song.loop_end = INT32_MAX;
                     song.tracks[7].settings = {1900, MELODY_WAVE_MAX};
                     song.tracks[15].settings = {100, DRUM_WAVE_MAX};
                     song.current_track = 7;
                     song.PlaceNote(INT32_MIN, 0);
                     song.PlaceNote(INT32_MAX - 300, KEY_COUNT - 1);
                     // The first press makes a note of one step and these 254 make it 255. Its
                     // last step is then INT32_MAX - 46, so no position overflows.
                     for (int i = 0; i < 254; ++i)
                       song.PlaceNote(INT32_MAX - 300, KEY_COUNT - 1);  // up to 255 steps
                     song.current_track = 15;
                     song.SetPanEvent(INT32_MAX, PAN_MAX);
                   })});
  seeds.push_back({"valid-full-pools", SongMadeBy(capacity, [capacity](Song& song) {
                     for (int t = 0; t < TRACK_COUNT; ++t) {
                       song.current_track = int8_t(t);
                       for (int i = 0; i < capacity; ++i)
                         song.PlaceNote(2 * i, (t * 7 + i) % KEY_COUNT);
                     }
                   })});
  seeds.push_back({"valid-other-version", Changed(busy, [](Bytes& b) { b[4] = 'x', b[5] = 0; })});
  seeds.push_back({"valid-reserved-and-trailing-bytes", Changed(busy, [](Bytes& b) {
                     for (int t = 0; t < TRACK_COUNT; ++t)
                       b[SONG_FILE_TRACKS_OFFSET + SONG_FILE_TRACK_SIZE * t + 3] = uint8_t(t + 1);
                     b.insert(b.end(), {'M', 'r', 'v', '-', 0xFF});
                   })});

  // The first event arrays in the file are track 0's: n positions, then n keys, lengths,
  // volumes and pans.
  const size_t n = busy[SONG_FILE_TRACKS_OFFSET + 4];
  // Positions take 4 bytes each, the other values one. With n = 3, keys start 12 bytes after the
  // header, lengths at 15 and pans at 21, past the three volumes.
  const size_t pos = SONG_FILE_HEADER_END, key = pos + 4 * n, length = key + n,
               pan = length + 2 * n;
  // The position defects rely on the low byte coming first: 0x7F in byte 3 makes the first
  // position 0x7F000000, far beyond the second, while copying 4 bytes puts the second event on the
  // first one's step. A count of 1 on track 15, which the busy song leaves empty, asks for an
  // event the file does not have.
  const struct {
    const char* name;
    std::function<void(Bytes&)> change;
  } defects[] = {
      {"refused-magic", [](Bytes& b) { b[2] = 'V'; }},
      {"refused-short-magic", [](Bytes& b) { b.resize(5); }},
      {"refused-header-cut", [](Bytes& b) { b.resize(SONG_FILE_HEADER_END - 1); }},
      {"refused-events-cut", [](Bytes& b) { b.pop_back(); }},
      {"refused-count-beyond-file", [](Bytes& b) { PutCount(b, 15, 1); }},
      {"refused-count-above-capacity", [capacity](Bytes& b) { PutCount(b, 4, capacity + 1); }},
      {"refused-no-beats", [](Bytes& b) { b[8] = 0; }},
      {"refused-no-steps", [](Bytes& b) { b[9] = 0; }},
      {"refused-melody-wave", [](Bytes& b) { b[SONG_FILE_TRACKS_OFFSET + 2] = 100; }},
      {"refused-drum-wave",
       [](Bytes& b) { b[SONG_FILE_TRACKS_OFFSET + SONG_FILE_TRACK_SIZE * 8 + 2] = 9; }},
      {"refused-length-0", [=](Bytes& b) { b[length] = 0; }},
      {"refused-key-96", [=](Bytes& b) { b[key + 1] = 96; }},
      {"refused-pan-13", [=](Bytes& b) { b[pan + n - 1] = 13; }},
      {"refused-positions-descend", [=](Bytes& b) { b[pos + 3] = 0x7F; }},
      {"refused-two-events-at-one-step",
       [=](Bytes& b) { std::copy(&b[pos], &b[pos + 4], &b[pos + 4]); }},
  };
  for (const auto& d : defects)
    seeds.push_back({d.name, Changed(busy, d.change)});
  return seeds;
}
