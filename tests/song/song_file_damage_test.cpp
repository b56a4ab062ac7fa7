// Damaged song files: thousands of random changes to a valid file. Each one either loads into
// a sound song or is refused with the song exactly as it was - never anything in between.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "song/song.h"
#include "tests/song/list_invariants.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

struct Settings {
  SongSettings s;
  explicit Settings(const Song& song) { song.GetSettings(s); }
  bool operator==(const Settings& o) const { return SameSettings(s, o.s); }
};

TEST(SongFileDamage, EveryDamagedFileLoadsSoundlyOrChangesNothing) {
  const fs::path dir = fs::temp_directory_path() / ("murvane-damage-" + std::to_string(getpid()));
  fs::create_directories(dir);
  Song song;
  std::vector<std::string> calls;
  RecordHooks(song, calls);
  song.InitDefaults();
  SongSettings small;
  song.GetSettings(small);
  small.note_capacity = 12;
  song.SetSettings(small, SETTINGS_CAPACITY);
  SetList(song, 0, {{0, 36, 4}, {4, UNSET, 1, 90, UNSET}, {6, 40, 2, 200, 3}});
  SetList(song, 5, {{1, 95, 255, 254, 12}});
  SetList(song, 9, {{0, 36, 1}, {8, 36, 1}, {16, UNSET, 1, UNSET, 0}});
  song.tracks[3].settings.wave_index = 99;
  song.tracks[12].settings.wave_index = 8;
  song.song_path = (dir / "good.mrv").string();
  ASSERT_EQ(song.Save(), 1);
  std::ifstream in(song.song_path, std::ios::binary);
  const Bytes good(std::istreambuf_iterator<char>(in), {});

  std::mt19937 random(20261222);
  song.song_path = (dir / "damaged.mrv").string();
  int loaded = 0, refused = 0;
  for (int round = 0; round < 4000; ++round) {
    Bytes b = good;
    switch (random() % 4) {
      case 0:  // a few bytes changed anywhere
      case 1:
        for (int n = 1 + random() % 3; n > 0; --n)
          b[random() % b.size()] = uint8_t(random());
        break;
      case 2:  // cut short
        b.resize(random() % b.size());
        break;
      case 3:  // an event count changed: the arrays no longer line up
        b[18 + 6 * (random() % 16) + 4 + random() % 2] = uint8_t(random() % 16);
        break;
    }
    WriteBytes(song.song_path, b);

    // Something else in memory first, so a partial load would show.
    SetList(song, 0, {{100, 1, 1}});
    SetList(song, 7, {{3, 2, 2}});
    song.wait_ms = 77;
    const SongState lists_before(song);
    const Settings settings_before(song);
    calls.clear();
    if (song.Load()) {
      ++loaded;
      ExpectSoundSong(song);
      EXPECT_GE(song.beats_per_bar, 1);
      EXPECT_GE(song.steps_per_beat, 1);
      for (int t = 0; t < TRACK_COUNT; ++t)
        EXPECT_LE(song.tracks[t].settings.wave_index, t < 8 ? 99 : 8);
    } else {
      ++refused;
      EXPECT_TRUE(SongState(song) == lists_before) << "round " << round;
      EXPECT_TRUE(Settings(song) == settings_before) << "round " << round;
      EXPECT_EQ(calls.size(), 1u) << "round " << round;  // the refusal message, nothing else
    }
    if (HasFailure()) break;
  }
  // Both outcomes must have been exercised for the test to mean anything.
  EXPECT_GT(loaded, 100);
  EXPECT_GT(refused, 100);
  fs::remove_all(dir);
}

}  // namespace
