#pragma once
// Checks everything the rest of the program relies on in one track's list and pool, and a
// fixture for the edit tests: a song with small pools and recorded hooks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/song.h"
#include "tests/song/song_recorder.h"

// "" when the track is sound, else the first fault found: links that do not match, positions
// not strictly ascending, a listed event of length 0 or with a value out of range, an entry
// outside the pool, or an entry marked in use that is on no list.
inline std::string CheckTrack(const Song& song, int track) {
  const Track& t = song.tracks[track];
  const std::string where = "track " + std::to_string(track) + ": ";
  int listed = 0;
  const NoteEvent* prev = nullptr;
  for (const NoteEvent* e = t.head; e; prev = e, e = e->next) {
    if (e < t.pool.begin() || e >= t.pool.end()) return where + "entry outside the pool";
    if (++listed > t.pool.capacity) return where + "list longer than the pool (a cycle?)";
    const std::string at = where + "event at " + std::to_string(e->pos) + ": ";
    if (e->prev != prev) return at + "prev link does not match";
    if (prev && prev->pos >= e->pos) return at + "not after the event before it";
    if (e->length == 0) return at + "listed with length 0";
    if (e->key != UNSET && e->key >= KEY_COUNT) return at + "key out of range";
    if (e->volume != UNSET && e->volume > VOLUME_MAX) return at + "volume out of range";
    if (e->pan != UNSET && e->pan > PAN_MAX) return at + "pan out of range";
  }
  int used = 0, free = 0;
  song.CountNoteUsage(track, &used, &free);
  if (used != listed) return where + "entries in use that are on no list";
  if (used + free != t.pool.capacity) return where + "used + free is not the capacity";
  return "";
}

inline void ExpectSoundSong(const Song& song) {
  for (int t = 0; t < TRACK_COUNT; ++t)
    EXPECT_EQ(CheckTrack(song, t), "");
}

// Everything an edit may change: every list and every track's usage count.
struct SongState {
  std::vector<std::vector<EventSpec>> lists;
  std::vector<int> used;

  explicit SongState(const Song& s) {
    for (int t = 0; t < TRACK_COUNT; ++t) {
      lists.push_back(ListOf(s, t));
      int u = 0, f = 0;
      s.CountNoteUsage(t, &u, &f);
      used.push_back(u);
    }
  }
  bool operator==(const SongState&) const = default;
};

inline void PrintTo(const EventSpec& e, std::ostream* os) {
  *os << "{" << e.pos << ", key " << int(e.key) << ", len " << int(e.length) << ", vol "
      << int(e.volume) << ", pan " << int(e.pan) << "}";
}

// `events` followed by `count` one-step notes from step `first_pos` on: a list that takes up
// as much of a small pool as a test needs.
inline std::vector<EventSpec> WithFiller(std::vector<EventSpec> events, int32_t first_pos,
                                         int count) {
  for (int i = 0; i < count; ++i)
    events.push_back({first_pos + i, 1, 1});
  return events;
}

// Shorthands for the tables: a note, a pan event and a volume event.
inline EventSpec Note(int32_t pos, int key, int length, int volume = 200, int pan = 6) {
  return {pos, uint8_t(key), uint8_t(length), uint8_t(volume), uint8_t(pan)};
}
inline EventSpec PanAt(int32_t pos, int pan) {
  return {pos, UNSET, 1, UNSET, uint8_t(pan)};
}
inline EventSpec VolumeAt(int32_t pos, int volume) {
  return {pos, UNSET, 1, uint8_t(volume), UNSET};
}

// A song whose every track has a pool of `capacity` entries, with recorded hooks.
struct EditFixture : ::testing::Test {
  Song song;
  std::vector<std::string> calls;

  void Allocate(uint16_t capacity) {
    RecordHooks(song, calls);
    song.InitDefaults();
    SongSettings s;
    song.GetSettings(s);
    s.note_capacity = capacity;
    song.SetSettings(s, SETTINGS_CAPACITY);
    calls.clear();
  }
  void SetUp() override { Allocate(64); }
};
