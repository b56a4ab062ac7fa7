// The song in memory: defaults, settings by mask with their side effects, pools and counts.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "song/song.h"
#include "tests/song/song_recorder.h"

#if defined(__SANITIZE_ADDRESS__)
// The pool-allocation test lowers the address-space limit so that allocating the pools fails.
// By default AddressSanitizer treats a failed allocation as fatal instead of returning null as
// `new (std::nothrow)` promises, and its report then cannot map memory in the limited process
// and deadlocks in its own symbolizer. This makes it return null, as the program relies on.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif

namespace {

std::vector<std::string> VoiceResetCalls() {
  std::vector<std::string> v;
  for (int t = 0; t < 8; ++t)
    v.push_back("melody " + std::to_string(t) + " 0");
  for (int d = 0; d < 8; ++d)
    v.push_back("drum " + std::to_string(d) + " 0");
  return v;
}

struct SongModelTest : ::testing::Test {
  Song song;
  std::vector<std::string> calls;
  void SetUp() override {
    RecordHooks(song, calls);
    song.InitDefaults();
    calls.clear();
  }
};

TEST(SongDefaults, InitDefaultsSetsEverySettingAndCallsInBitOrder) {
  Song song;
  std::vector<std::string> calls;
  RecordHooks(song, calls);
  ASSERT_EQ(song.InitDefaults(), 1);

  EXPECT_EQ(song.wait_ms, 128);
  EXPECT_EQ(song.beats_per_bar, 4);
  EXPECT_EQ(song.steps_per_beat, 4);
  EXPECT_EQ(song.note_capacity, 10000);
  EXPECT_EQ(song.loop_start, 0);
  EXPECT_EQ(song.loop_end, 4080);
  EXPECT_EQ(song.current_track, 0);
  EXPECT_EQ(song.song_path, "NewData.mrv");
  for (const Track& t : song.tracks) {
    EXPECT_EQ(t.settings.freq_adjust, 1000);
    EXPECT_EQ(t.settings.wave_index, 0);
    EXPECT_EQ(t.pool.capacity, 10000);
    EXPECT_EQ(t.head, nullptr);
  }
  // Grid first, then the pools (which reset every voice), then the Wait display.
  std::vector<std::string> expected = {"grid 4x4"};
  for (const std::string& c : VoiceResetCalls())
    expected.push_back(c);
  expected.push_back("wait 128");
  EXPECT_EQ(calls, expected);
}

TEST_F(SongModelTest, InitDefaultsEmptiesASongThatHeldNotes) {
  SetList(song, 3, {{0, 40, 4}, {8, 41, 2}});
  SetList(song, 12, {{5, 36, 1}});
  song.tracks[2].settings = {1500, 42};
  song.current_track = 9;
  song.InitDefaults();
  for (int t = 0; t < TRACK_COUNT; ++t) {
    int used = -1, free = -1;
    song.CountNoteUsage(t, &used, &free);
    EXPECT_EQ(used, 0) << "track " << t;
    EXPECT_EQ(free, 10000) << "track " << t;
    EXPECT_EQ(song.tracks[t].head, nullptr);
  }
  EXPECT_EQ(song.tracks[2].settings.freq_adjust, 1000);
  EXPECT_EQ(song.tracks[2].settings.wave_index, 0);
  EXPECT_EQ(song.current_track, 0);
}

TEST_F(SongModelTest, EachMaskBitAppliesOnlyItsFieldsWithItsSideEffect) {
  SongSettings s;
  song.GetSettings(s);
  s.wait_ms = 300;
  s.beats_per_bar = 3;
  s.steps_per_beat = 6;
  s.note_capacity = 32;
  s.loop_start = 16;
  s.loop_end = 48;
  for (int t = 0; t < TRACK_COUNT; ++t)
    s.track_settings[t] = {uint16_t(1100 + t), uint8_t(t % 9)};

  struct Case {
    SettingsMask mask;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {SETTINGS_WAIT, {"wait 300"}},
      {SETTINGS_GRID, {"grid 3x6"}},
      {SETTINGS_CAPACITY, VoiceResetCalls()},
      {SETTINGS_LOOP, {}},
      {SETTINGS_FREQ_ADJUST, {}},
      {SETTINGS_WAVE, {}},
      {64 | 128, {}},  // the two unused bits do nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mask " + std::to_string(c.mask));
    song.InitDefaults();
    SetList(song, 1, {{4, 30, 2}});
    song.current_track = 5;
    calls.clear();
    EXPECT_EQ(song.SetSettings(s, c.mask), 1);
    EXPECT_EQ(calls, c.calls);

    const bool wait = c.mask & SETTINGS_WAIT, grid = c.mask & SETTINGS_GRID,
               cap = c.mask & SETTINGS_CAPACITY, loop = c.mask & SETTINGS_LOOP,
               freq = c.mask & SETTINGS_FREQ_ADJUST, wave = c.mask & SETTINGS_WAVE;
    EXPECT_EQ(song.wait_ms, wait ? 300 : 128);
    EXPECT_EQ(song.beats_per_bar, grid ? 3 : 4);
    EXPECT_EQ(song.steps_per_beat, grid ? 6 : 4);
    EXPECT_EQ(song.note_capacity, cap ? 32 : 10000);
    EXPECT_EQ(song.tracks[0].pool.capacity, cap ? 32 : 10000);
    EXPECT_EQ(song.CountEvents(1), cap ? 0 : 1);
    EXPECT_EQ(song.current_track, cap ? 0 : 5);
    EXPECT_EQ(song.loop_start, loop ? 16 : 0);
    EXPECT_EQ(song.loop_end, loop ? 48 : 4080);
    for (int t = 0; t < TRACK_COUNT; ++t) {
      // Pitch adjustments are taken for the melody tracks only.
      EXPECT_EQ(song.tracks[t].settings.freq_adjust, freq && t < 8 ? 1100 + t : 1000);
      EXPECT_EQ(song.tracks[t].settings.wave_index, wave ? t % 9 : 0);
    }
  }
}

TEST_F(SongModelTest, CapacityAndWavesTogetherStoreTheWavesWithoutRebuildingVoices) {
  SongSettings s;
  song.GetSettings(s);
  s.note_capacity = 8;
  s.track_settings[2].wave_index = 77;
  s.track_settings[10].wave_index = 5;
  song.SetSettings(s, SETTINGS_CAPACITY | SETTINGS_WAVE);
  EXPECT_EQ(calls, VoiceResetCalls());  // the voices stay on wave 0 / "BassDram"
  EXPECT_EQ(song.tracks[2].settings.wave_index, 77);
  EXPECT_EQ(song.tracks[10].settings.wave_index, 5);
}

TEST_F(SongModelTest, WaitDisplayIsRewrittenEvenWhenUnchanged) {
  SongSettings s;
  song.GetSettings(s);
  song.SetSettings(s, SETTINGS_WAIT);
  EXPECT_EQ(calls, std::vector<std::string>{"wait 128"});
}

TEST_F(SongModelTest, SettingsRoundTripWithTheDialogMaskChangesNothing) {
  SetList(song, 0, {{0, 10, 3}});
  song.tracks[9].settings = {700, 8};
  song.wait_ms = 250;
  SongSettings s;
  song.GetSettings(s);
  song.SetSettings(s, SETTINGS_DIALOG_MASK);
  EXPECT_EQ(calls, (std::vector<std::string>{"grid 4x4", "wait 250"}));
  EXPECT_EQ(song.wait_ms, 250);
  EXPECT_EQ(song.tracks[9].settings.freq_adjust, 700);
  EXPECT_EQ(song.tracks[9].settings.wave_index, 8);
  EXPECT_EQ(ListOf(song, 0), (std::vector<EventSpec>{{0, 10, 3}}));
}

TEST_F(SongModelTest, FindFreeNoteTakesTheLowestFreeEntryAndNoneWhenFull) {
  SongSettings s;
  song.GetSettings(s);
  s.note_capacity = 4;
  song.SetSettings(s, SETTINGS_CAPACITY);
  Track& t = song.tracks[0];
  EXPECT_EQ(Song::FindFreeNote(t.pool), &t.pool.entries[0]);

  SetList(song, 0, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}});
  EXPECT_EQ(Song::FindFreeNote(t.pool), nullptr);
  FreeEvent(t, &t.pool.entries[2]);
  EXPECT_EQ(Song::FindFreeNote(t.pool), &t.pool.entries[2]);
  EXPECT_EQ(ListOf(song, 0), (std::vector<EventSpec>{{0, 1, 1}, {1, 2, 1}, {3, 4, 1}}));
  int used, free;
  song.CountNoteUsage(0, &used, &free);
  EXPECT_EQ(used, 3);
  EXPECT_EQ(free, 1);
}

TEST_F(SongModelTest, FreeEventJoinsTheListAtHeadMiddleAndTail) {
  Track& t = song.tracks[4];
  SetList(song, 4, {{0, 1, 1}, {5, 2, 1}, {9, 3, 1}});
  FreeEvent(t, t.head);
  EXPECT_EQ(ListOf(song, 4), (std::vector<EventSpec>{{5, 2, 1}, {9, 3, 1}}));
  EXPECT_EQ(t.head->prev, nullptr);
  FreeEvent(t, t.head->next);
  EXPECT_EQ(ListOf(song, 4), (std::vector<EventSpec>{{5, 2, 1}}));
  EXPECT_EQ(t.head->next, nullptr);
  FreeEvent(t, t.head);
  EXPECT_EQ(t.head, nullptr);
  EXPECT_EQ(t.pool.entries[0].length, 0);
}

TEST_F(SongModelTest, CountEventsWithAndWithoutARange) {
  SetList(song, 6, {{2, 1, 1}, {4, 2, 1}, {8, 3, 1}, {16, 4, 1}});
  struct Case {
    int32_t first, last;
    int count;
  };
  const Case cases[] = {
      {0, 100, 4}, {4, 8, 2},   {5, 7, 0}, {17, 99, 0},
      {0, 1, 0},   {16, 16, 1}, {2, 2, 1}, {9, 3, 0},  // an empty range counts nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(song.CountEvents(6, c.first, c.last), c.count) << c.first << ".." << c.last;
  }
  EXPECT_EQ(song.CountEvents(6), 4);
  EXPECT_EQ(song.CountEvents(7), 0);
  EXPECT_EQ(song.CountEvents(7, 0, 100), 0);
}

// Runs in a child process: the song must report the failure and leave the later tracks
// without a pool. Exits 0 when it did.
[[noreturn]] void AllocateWithTooLittleMemory() {
  Song song;
  std::vector<std::string> calls;
  RecordHooks(song, calls);
  song.InitDefaults();
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t in_use = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
  const rlimit limit{in_use + (8u << 20), RLIM_INFINITY};
  setrlimit(RLIMIT_AS, &limit);
  calls.clear();
  SongSettings s;
  song.GetSettings(s);
  s.note_capacity = 65535;  // 16 pools of 1.5 MB do not fit in 8 MB
  song.SetSettings(s, SETTINGS_CAPACITY);
  const bool told =
      calls.size() == 2 && calls[0].rfind("message Error (Memory): ", 0) == 0 && calls[1] == "stop";
  const bool some_without_pool = !song.tracks[15].HasPool() && song.tracks[0].HasPool();
  std::_Exit(told && some_without_pool ? 0 : 1);
}

// A process whose address space cannot hold the pools: the song says so, asks the program to
// stop, and leaves the tracks it could not serve without a pool.
TEST(SongPoolAllocation, FailureShowsAMessageAndStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(AllocateWithTooLittleMemory(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
