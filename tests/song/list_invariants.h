#pragma once
// The track checks as test expectations, a snapshot of every list, and a fixture for the edit
// tests: a song with small pools and recorded hooks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/song.h"
#include "tests/song/song_recorder.h"
#include "tests/song/track_check.h"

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
    InitWithPools(song, capacity);
    calls.clear();
  }
  void SetUp() override { Allocate(64); }
};
