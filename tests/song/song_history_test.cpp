// The undo history: every kind of step undone and redone back to the saved bytes of each point,
// what makes no step, redo cleared by a new change, refusal while playing, the step and memory
// bounds at full pools, and the compact record form the steps keep lists in.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "song/playback_guard.h"
#include "song/repeat_packing.h"
#include "song/song.h"
#include "song/song_file_format.h"
#include "song/song_history.h"
#include "song/track_image.h"
#include "tests/song/list_invariants.h"

namespace {

namespace fs = std::filesystem;

// What a save at one point writes, and where.
struct SavedSong {
  std::vector<uint8_t> bytes;
  std::string path;
  // The file bytes leave out the pool size, so it is compared separately. Without it, an undo of
  // New that restored the notes but kept the default pools would pass as equal.
  uint16_t capacity;

  // Reads the capacity of track 0 alone. The tests that need more look at the other tracks, the
  // copy scratch and `current_track` themselves, because two equal `SavedSong` values say nothing
  // about those.
  explicit SavedSong(const Song& s)
      : bytes(EncodeSongFile(s)), path(s.song_path), capacity(s.tracks[0].pool.capacity) {}
  bool operator==(const SavedSong&) const = default;
};

// GoogleTest finds this overload when a comparison fails and prints this short line in place of a
// dump of the whole byte vector.
void PrintTo(const SavedSong& s, std::ostream* os) {
  *os << s.path << ": " << s.bytes.size() << " bytes, pools of " << s.capacity;
}

using Edit = std::function<int(Song&)>;

// A file that can't be opened gives an empty vector and no error, so callers assert the save
// before they read.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// `song` and `calls` come from the fixture below it; this one adds the history under test and a
// folder of its own for the song files.
struct HistoryTest : EditFixture {
  SongHistory history;
  fs::path dir;

  void SetUp() override {
    Allocate(64);
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders. Whatever an earlier run left under that name is removed before the folder is made.
    dir = fs::temp_directory_path() /
          ("murvane-history-test-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A known starting name, since the path is part of what undoing Open or New has to restore.
    song.song_path = (dir / "first.mrv").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs `edit` as the shell does: a step around it, cancelled when the edit refuses. A press
  // at step `press` takes the press's own step.
  int Step(StepKind kind, SongParts parts, const Edit& edit,
           std::optional<int32_t> press = std::nullopt) {
    // `kind` and `parts` are ignored for a press. The press is given no track either, so
    // `current_track` has to be set before this call, not inside `edit`.
    if (press)
      BeginPressStep(history, song, *press);
    else
      BeginStep(history, song, kind, parts);
    // Zero from the edit means it refused, and the open step is dropped without comparing
    // anything. The edit may still have changed `song_path` before a failed load; putting that
    // back is the caller's job.
    if (!edit(song)) {
      CancelStep(history);
      return 0;
    }
    // Gives 1 when a step was recorded and 0 when the edit reported success but left the song as
    // it was. Callers therefore see 0 for both a refusal and an edit without effect.
    return CommitStep(history, song);
  }

  // Writes a small song unlike the fixture's to `name` and returns its path.
  std::string WriteOtherSong(const std::string& name, int wait_ms) {
    // Builds the file from a separate `Song`, so the fixture's song and its recorded calls stay
    // untouched. Both a melody track (4) and a drum track (12) get settings of their own, which
    // makes an incomplete load or undo show up in the bytes.
    Song other;
    InitWithPools(other, 64);
    other.wait_ms = uint16_t(wait_ms);
    other.beats_per_bar = 3;
    other.tracks[4].settings = {1500, 42};
    other.tracks[12].settings = {1000, 7};
    SetList(other, 0, {Note(0, 10, 2), Note(8, 11, 1)});
    SetList(other, 12, {Note(3, 40, 1), PanAt(5, 2)});
    other.song_path = (dir / name).string();
    // EXPECT, because the ASSERT macros return without a value and can't be used in a function
    // that returns one.
    EXPECT_EQ(other.Save(), 1);
    return other.song_path;
  }
};

// Starts from the song's present settings, so the fields not named here keep their values.
// `wave_index` is left alone: the dialog's step and the wave dialog's step are tested apart.
SongSettings WithDialogChanges(const Song& s) {
  SongSettings out;
  s.GetSettings(out);
  out.wait_ms = 200;
  out.beats_per_bar = 3;
  out.steps_per_beat = 6;
  out.loop_start = 16;
  out.loop_end = 64;
  out.track_settings[2].freq_adjust = 1200;
  return out;
}

// One opening of the wave dialog: each choice applied at once, as the dialog does.
int ChooseWaves(Song& s) {
  // Track 3 is chosen twice, first 17 and then 20. The three changes belong to one step, so undo
  // goes straight back to the wave from before the dialog opened and 17 is not seen again.
  for (auto [track, wave] : {std::pair{3, 17}, {10, 5}, {3, 20}}) {
    SongSettings w;
    // Read afresh for each choice; settings kept from before the loop would put the earlier
    // choices back to their old waves.
    s.GetSettings(w);
    w.track_settings[track].wave_index = uint8_t(wave);
    if (!s.SetSettings(w, SETTINGS_WAVE)) return 0;
  }
  return 1;
}

// One edit with the arguments `Step` needs and the change expected from it. `parts` may be wider
// than `changed`: a copy from track 0 to track 1 opens its step on both tracks, but undo reports
// just track 1.
struct StepCase {
  const char* name;
  int edited_track;  // `current_track` for the edit
  StepKind kind;
  SongParts parts;
  Edit edit;
  SongParts changed;  // what undo and redo report (whole-song steps: only the flag is checked)
  std::optional<int32_t> press = std::nullopt;  // a press at this step
};

// The cases run in order on one song, each starting from what the one before left, so moving or
// removing a case changes the input of those after it.
TEST_F(HistoryTest, EveryKindOfStepUndoesAndRedoesToTheBytesSavedAtThatPoint) {
  SetList(song, 0, {Note(0, 30, 2), Note(10, 31, 1), VolumeAt(12, 90), Note(20, 32, 3)});
  SetList(song, 1, {Note(101, 5, 1), Note(140, 6, 1)});
  SetList(song, 9, {Note(4, 1, 1), Note(8, 2, 1)});
  const std::string other = WriteOtherSong("other.mrv", 300);
  const std::string third = WriteOtherSong("third.mrv", 400);
  const SongParts whole = WHOLE_SONG_PARTS;

  const std::vector<StepCase> cases = {
      {"insert a note", 0, StepKind::NOTE_EDIT, TrackParts(0),
       [](Song& s) { return s.PlaceNote(5, 40); }, TrackParts(0), 5},
      {"lengthen it into the next note", 0, StepKind::NOTE_EDIT, TrackParts(0),
       [](Song& s) {
         for (int i = 0; i < 6; ++i)
           if (!s.PlaceNote(5, 40)) return 0;
         return 1;
       },
       TrackParts(0), 5},
      {"add a pan lane event", 0, StepKind::NOTE_EDIT, TrackParts(0),
       [](Song& s) { return s.SetPanEvent(30, 3); }, TrackParts(0), 30},
      {"re-key the lane event into a note", 0, StepKind::NOTE_EDIT, TrackParts(0),
       [](Song& s) { return s.PlaceNote(30, 50); }, TrackParts(0), 30},
      {"change a volume", 0, StepKind::NOTE_EDIT, TrackParts(0),
       [](Song& s) { return s.SetVolumeEvent(12, 180); }, TrackParts(0), 12},
      {"cut a note", 0, StepKind::NOTE_EDIT, TrackParts(0),
       [](Song& s) { return s.CutNote(20, 32); }, TrackParts(0), 20},
      {"remove the first event", 0, StepKind::NOTE_EDIT, TrackParts(0),
       [](Song& s) { return s.RemoveEventAt(0); }, TrackParts(0), 0},
      {"a press on a drum track", 9, StepKind::NOTE_EDIT, TrackParts(9),
       [](Song& s) { return s.PlaceNote(6, 3); }, TrackParts(9), 6},
      {"delete a range", 9, StepKind::RANGE_EDIT, TrackParts(0),
       [](Song& s) {
         return s.DeleteRange({0, 9, 12});
       },
       TrackParts(0)},
      {"copy to another track, repeated", 9, StepKind::RANGE_EDIT, TrackParts(0, 1),
       [](Song& s) {
         // Track 0, steps 0 to 40, goes twice to track 1 from step 100. The notes already at steps
         // 101 and 140 of track 1 lie in the stretch written to, so undo has more to do than take
         // the copies out.
         return s.CopyRange({{0, 0, 40}, 1, 100, 2});
       },
       TrackParts(1)},
      {"copy onto an overlapping part of its own track", 9, StepKind::RANGE_EDIT, TrackParts(1, 1),
       [](Song& s) {
         // Source steps 100 to 150 and the destination from step 120 overlap, so the copy writes
         // over events it also reads.
         return s.CopyRange({{1, 100, 150}, 1, 120, 1});
       },
       TrackParts(1)},
      {"shift pans", 9, StepKind::RANGE_EDIT, TrackParts(0),
       [](Song& s) {
         return s.ShiftPan({{0, 0, 100}, 2, 0});
       },
       TrackParts(0)},
      {"shift keys down", 9, StepKind::RANGE_EDIT, TrackParts(1),
       [](Song& s) {
         // The last number is the direction: 1 shifts down, 0 up. The range reaches far past the
         // end of the list, which is allowed.
         return s.ShiftKey({{1, 0, 1000}, 3, 1});
       },
       TrackParts(1)},
      {"shift volumes", 9, StepKind::RANGE_EDIT, TrackParts(9),
       [](Song& s) {
         return s.ShiftVolume({{9, 0, 100}, 40, 0});
       },
       TrackParts(9)},
      {"song settings", 9, StepKind::SONG_SETTINGS, SETTINGS_PARTS,
       [](Song& s) { return s.SetSettings(WithDialogChanges(s), SETTINGS_DIALOG_MASK); },
       SETTINGS_PARTS},
      {"one opening of the wave dialog", 9, StepKind::WAVE_CHOICE, SETTINGS_PARTS, ChooseWaves,
       SETTINGS_PARTS},
      {"open a song", 9, StepKind::OPEN_SONG, whole,
       [&](Song& s) {
         // The name changes inside the edit, after the step was opened. Set before that, the step
         // would hold the new name as the old one and undo could not bring the previous name back.
         s.song_path = other;
         return s.Load();
       },
       whole},
      {"a press in the opened song", 0, StepKind::NOTE_EDIT, TrackParts(0),
       [](Song& s) { return s.PlaceNote(2, 60); }, TrackParts(0), 2},
      {"new, with pools of the default size", 0, StepKind::NEW_SONG, whole,
       [](Song& s) {
         s.song_path = DEFAULT_SONG_PATH;
         return s.InitDefaults();
       },
       whole},
      {"a press in the new song", 0, StepKind::NOTE_EDIT, TrackParts(0),
       [](Song& s) { return s.PlaceNote(7, 61); }, TrackParts(0), 7},
      {"open another song into those pools", 0, StepKind::OPEN_SONG, whole,
       [&](Song& s) {
         // Loading keeps the pools it finds, so this song, saved from pools of 64, ends up in
         // pools of the default size. Undo must not change the capacity here, while undoing New
         // must.
         s.song_path = third;
         return s.Load();
       },
       whole},
  };

  // `saved[k]` is the song before case k and `saved[k + 1]` the song after it. With n cases there
  // are n + 1 points, undoing case k must land on `saved[k]` and redoing it on `saved[k + 1]`.
  std::vector<SavedSong> saved{SavedSong(song)};
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    song.current_track = int8_t(c.edited_track);
    ASSERT_EQ(Step(c.kind, c.parts, c.edit, c.press), 1);
    saved.push_back(SavedSong(song));
    // An edit without effect would let the undo and redo checks below pass with nothing tested.
    ASSERT_NE(saved.back(), saved[saved.size() - 2]) << "the case must change the song";
    ExpectSoundSong(song);
  }
  // One step for each case, also for those that change the song several times, such as the six
  // presses and the three wave choices.
  ASSERT_EQ(history.steps.size(), cases.size());

  auto expect_change = [](const HistoryChange& got, const StepCase& c) {
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.parts.whole_song, c.changed.whole_song);
    EXPECT_EQ(got.parts.settings, c.changed.settings);
    // A whole-song step is judged by its flag alone; which tracks it lists besides is left open.
    if (!c.changed.whole_song) {
      EXPECT_EQ(got.parts.tracks, c.changed.tracks);
    }
  };
  // The test comes before the decrement because `k` is unsigned: a loop on `k >= 0` would not end.
  for (size_t k = cases.size(); k-- > 0;) {
    SCOPED_TRACE(std::string("undo ") + cases[k].name);
    HistoryChange change;
    ASSERT_EQ(Undo(history, song, &change), 1);
    expect_change(change, cases[k]);
    EXPECT_EQ(SavedSong(song), saved[k]);
    ExpectSoundSong(song);
  }
  EXPECT_FALSE(CanUndo(history));
  // With nothing left, undo returns 0 and leaves the song alone; the path check below and the redo
  // loop rely on that.
  EXPECT_EQ(Undo(history, song), 0);
  EXPECT_EQ(song.song_path, (dir / "first.mrv").string()) << "undoing Open brings the name back";
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(std::string("redo ") + cases[k].name);
    HistoryChange change;
    ASSERT_EQ(Redo(history, song, &change), 1);
    expect_change(change, cases[k]);
    EXPECT_EQ(SavedSong(song), saved[k + 1]);
    ExpectSoundSong(song);
  }
  EXPECT_FALSE(CanRedo(history));
  EXPECT_EQ(Redo(history, song), 0);

  // And back once more: a step's image survives any number of swaps.
  for (size_t k = cases.size(); k-- > 0;)
    ASSERT_EQ(Undo(history, song), 1);
  EXPECT_EQ(SavedSong(song), saved[0]);
}

// Compares real files where the other tests compare encoded bytes, so it also covers the way
// through `Song::Save`.
TEST_F(HistoryTest, UndoingASavedPointWritesTheSameFileAsTheSaveDid) {
  SetList(song, 3, {Note(1, 20, 4), PanAt(9, 0)});
  song.current_track = 3;
  ASSERT_EQ(song.Save(), 1);
  const std::vector<uint8_t> first_save = ReadBytes(song.song_path);
  ASSERT_EQ(Step(StepKind::NOTE_EDIT, TrackParts(3), [](Song& s) { return s.PlaceNote(5, 21); }),
            1);
  ASSERT_EQ(Step(StepKind::RANGE_EDIT, TrackParts(3),
                 [](Song& s) {
                   // The end of a range belongs to it: steps 0 to 1 take out the note at step 1.
                   return s.DeleteRange({3, 0, 1});
                 }),
            1);
  ASSERT_EQ(Undo(history, song), 1);
  ASSERT_EQ(Undo(history, song), 1);
  ASSERT_EQ(song.Save(), 1);
  EXPECT_EQ(ReadBytes(song.song_path), first_save);
}

// Does four steps of different kinds, then undoes them and compares the recorded hook calls. The
// expectations are therefore listed newest step first, the reverse of the order in which the steps
// are made.
TEST_F(HistoryTest, UndoCallsTheHooksOfWhatItChangesAsTheEditsDo) {
  ASSERT_EQ(Step(StepKind::SONG_SETTINGS, SETTINGS_PARTS,
                 [](Song& s) { return s.SetSettings(WithDialogChanges(s), SETTINGS_DIALOG_MASK); }),
            1);
  ASSERT_EQ(Step(StepKind::WAVE_CHOICE, SETTINGS_PARTS, ChooseWaves), 1);
  const std::string other = WriteOtherSong("other.mrv", 300);
  ASSERT_EQ(Step(StepKind::OPEN_SONG, WHOLE_SONG_PARTS,
                 [&](Song& s) {
                   s.song_path = other;
                   return s.Load();
                 }),
            1);
  ASSERT_EQ(Step(StepKind::NOTE_EDIT, TrackParts(0), [](Song& s) { return s.PlaceNote(1, 1); }), 1);

  struct Expected {
    const char* name;
    std::vector<std::string> calls;
  };
  // What undoing Open must tell: the same sequence as a load, with the values of the song that
  // comes back. All sixteen voices are named, also those whose wave is 0 in both songs.
  std::vector<std::string> whole_song_calls;
  for (int t = 0; t < MELODY_TRACK_COUNT; ++t)
    whole_song_calls.push_back("melody " + std::to_string(t) + " " + (t == 3 ? "20" : "0"));
  // Drums are numbered from 0 after the eight melody tracks, so the wave 5 that `ChooseWaves` gave
  // track 10 appears as drum 2.
  for (int d = 0; d < DRUM_TRACK_COUNT; ++d)
    whole_song_calls.push_back("drum " + std::to_string(d) + " " + (d == 2 ? "5" : "0"));
  for (const char* c : {"seek 0", "scroll 0", "wait 200", "readout 0 0", "grid 3x6"})
    whole_song_calls.push_back(c);
  // The wave dialog's undo names track 3 once, with wave 0, although it was chosen twice.
  // `WithDialogChanges` also sets the loop bounds and a `freq_adjust`, for which no call is
  // expected.
  const std::vector<Expected> undos = {
      {"a press: nothing but the list", {}},
      {"open: what loading tells", whole_song_calls},
      {"the wave dialog: the two changed voices", {"melody 3 0", "drum 2 0"}},
      {"settings: grid and wait", {"grid 4x4", "wait 128"}},
  };
  for (const Expected& e : undos) {
    SCOPED_TRACE(e.name);
    // Drops what the setup and the previous undo recorded, so a call is counted for the undo that
    // made it.
    calls.clear();
    ASSERT_EQ(Undo(history, song), 1);
    EXPECT_EQ(calls, e.calls);
  }
}

// One step is made and undone first, which leaves something to redo. A case that wrongly recorded
// a step would clear it, and the `CanRedo` check would notice.
TEST_F(HistoryTest, AnEditThatChangesNothingMakesNoStepAndKeepsRedo) {
  SetList(song, 0, {Note(0, 30, 2), PanAt(4, 0)});
  const std::string same = (dir / "first.mrv").string();
  // The last case opens this file again and must find it equal to the song in memory. That holds
  // because the note placed next is undone before the cases start.
  ASSERT_EQ(song.Save(), 1);
  ASSERT_EQ(Step(StepKind::NOTE_EDIT, TrackParts(0), [](Song& s) { return s.PlaceNote(9, 1); }), 1);
  ASSERT_EQ(Undo(history, song), 1);
  const SavedSong before(song);

  const std::vector<StepCase> cases = {
      {"a refused press (key out of range)",
       0,
       StepKind::NOTE_EDIT,
       TrackParts(0),
       [](Song& s) { return s.PlaceNote(1, KEY_COUNT); },
       {},
       1},
      {"a cut with another key",
       0,
       StepKind::NOTE_EDIT,
       TrackParts(0),
       [](Song& s) { return s.CutNote(0, 31); },
       {},
       0},
      {"a removal where nothing is",
       0,
       StepKind::NOTE_EDIT,
       TrackParts(0),
       [](Song& s) { return s.RemoveEventAt(2); },
       {},
       2},
      {"a pan set to the pan it has",
       0,
       StepKind::NOTE_EDIT,
       TrackParts(0),
       [](Song& s) { return s.SetPanEvent(4, 0); },
       {},
       4},
      {"a shift that clamps at its limit",
       0,
       StepKind::RANGE_EDIT,
       TrackParts(0),
       [](Song& s) {
         // The event at step 4 has pan 0, the lowest value. Shifting it down by 3 stops at 0, so
         // the list stays the same.
         return s.ShiftPan({{0, 4, 4}, 3, 1});
       },
       {}},
      {"a delete of an empty stretch",
       0,
       StepKind::RANGE_EDIT,
       TrackParts(0),
       [](Song& s) {
         return s.DeleteRange({0, 100, 200});
       },
       {}},
      {"settings left as they were",
       0,
       StepKind::SONG_SETTINGS,
       SETTINGS_PARTS,
       [](Song& s) {
         SongSettings same_settings;
         s.GetSettings(same_settings);
         return s.SetSettings(same_settings, SETTINGS_DIALOG_MASK);
       },
       {}},
      {"the wave dialog closed without a change",
       0,
       StepKind::WAVE_CHOICE,
       SETTINGS_PARTS,
       [](Song&) { return 1; },
       {}},
      {"opening the file that is open, unchanged",
       0,
       StepKind::OPEN_SONG,
       WHOLE_SONG_PARTS,
       [&](Song& s) {
         s.song_path = same;
         return s.Load();
       },
       {}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    song.current_track = int8_t(c.edited_track);
    // The zero may come from either end of `Step`: from an edit that refuses, or from `CommitStep`
    // finding no difference. The wave dialog case, whose edit simply returns 1, can only take the
    // second way.
    EXPECT_EQ(Step(c.kind, c.parts, c.edit, c.press), 0);
    EXPECT_EQ(SavedSong(song), before);
    EXPECT_FALSE(CanUndo(history));
    EXPECT_TRUE(CanRedo(history)) << "no change, so nothing to redo is lost";
  }
  // Every case has closed its step by now, by commit or cancel, so a further commit has nothing to
  // record and must not add an empty step.
  EXPECT_EQ(CommitStep(history, song), 0) << "no step is open";
}

// Three notes go in at steps 0, 10 and 20 and two are undone, leaving the note at 0. The new note
// at 5 replaces both undone steps, so the history holds 2 steps, not 4.
TEST_F(HistoryTest, ANewChangeClearsWhatCouldBeRedone) {
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(Step(StepKind::NOTE_EDIT, TrackParts(0),
                   [i](Song& s) { return s.PlaceNote(10 * i, 20 + i); }),
              1);
  ASSERT_EQ(Undo(history, song), 1);
  ASSERT_EQ(Undo(history, song), 1);
  const SavedSong one_note(song);
  ASSERT_EQ(Step(StepKind::NOTE_EDIT, TrackParts(0), [](Song& s) { return s.PlaceNote(5, 50); }),
            1);
  const SavedSong after(song);
  EXPECT_FALSE(CanRedo(history));
  EXPECT_EQ(Redo(history, song), 0);
  EXPECT_EQ(history.steps.size(), 2u);
  // Dropping the redo steps must subtract just their bytes. The running total still has to cover
  // the two steps that remain.
  EXPECT_GT(history.step_bytes, 0u);
  ASSERT_EQ(Undo(history, song), 1);
  EXPECT_EQ(SavedSong(song), one_note);
  ASSERT_EQ(Redo(history, song), 1);
  EXPECT_EQ(SavedSong(song), after);
}

// Undo of a track step has to write into the pool that is there. Addresses are compared because a
// pool of equal size allocated anew would pass a check of the capacity alone.
TEST_F(HistoryTest, RestoringTracksKeepsThePoolsAndTheirCapacity) {
  const NoteEvent* pool = song.tracks[0].pool.begin();
  const NoteEvent* scratch = song.copy_scratch.begin();
  ASSERT_EQ(Step(StepKind::RANGE_EDIT, TrackParts(0, 1),
                 [](Song& s) {
                   return s.CopyRange({{0, 0, 0}, 0, 3, 5});
                 }),
            0)
      << "nothing to copy";
  SetList(song, 0, {Note(0, 1, 1)});
  ASSERT_EQ(Step(StepKind::RANGE_EDIT, TrackParts(0),
                 [](Song& s) {
                   // The same call as above now finds the note at step 0, since a range from 0 to
                   // 0 covers that one step. Source and destination are the same track, so the
                   // step needs track 0 only.
                   return s.CopyRange({{0, 0, 0}, 0, 3, 5});
                 }),
            1);
  ASSERT_EQ(Undo(history, song), 1);
  ASSERT_EQ(Redo(history, song), 1);
  EXPECT_EQ(song.tracks[0].pool.begin(), pool);
  EXPECT_EQ(song.copy_scratch.begin(), scratch);
  EXPECT_EQ(song.tracks[0].pool.capacity, 64);
  ExpectSoundSong(song);
}

// Checks what `SavedSong` leaves out: the edited track, `note_capacity`, the pool of every track
// and the copy scratch. A scratch left at the wrong size would not show in the saved bytes.
TEST_F(HistoryTest, UndoingNewBringsBackThePoolsCapacityAndTheEditedTrack) {
  SetList(song, 5, {Note(3, 9, 1)});
  song.current_track = 5;
  ASSERT_EQ(Step(StepKind::NEW_SONG, WHOLE_SONG_PARTS,
                 [](Song& s) {
                   s.song_path = DEFAULT_SONG_PATH;
                   return s.InitDefaults();
                 }),
            1);
  EXPECT_EQ(song.tracks[5].pool.capacity, DEFAULT_NOTE_CAPACITY);
  EXPECT_EQ(song.current_track, 0);
  ASSERT_EQ(Undo(history, song), 1);
  EXPECT_EQ(song.current_track, 5);
  EXPECT_EQ(song.note_capacity, 64);
  for (const Track& t : song.tracks)
    EXPECT_EQ(t.pool.capacity, 64);
  EXPECT_EQ(song.copy_scratch.capacity, 64);
  EXPECT_EQ(ListOf(song, 5), (std::vector<EventSpec>{Note(3, 9, 1)}));
  ExpectSoundSong(song);
  ASSERT_EQ(Redo(history, song), 1);
  EXPECT_EQ(song.current_track, 0);
  EXPECT_EQ(song.song_path, DEFAULT_SONG_PATH);
  EXPECT_EQ(song.CountEvents(5), 0);
}

TEST_F(HistoryTest, ASongChangedBehindTheHistorysBackIsNotUndoneIntoAMess) {
  SetList(song, 0, {Note(0, 1, 1), Note(5, 2, 1)});
  ASSERT_EQ(Step(StepKind::NOTE_EDIT, TrackParts(0), [](Song& s) { return s.RemoveEventAt(5); }),
            1);
  // The step was recorded against a list holding just the note at 0. The song now also has one at
  // 7, so putting the note back at 5 would give a list that existed at no point.
  SetList(song, 0, {Note(0, 1, 1), Note(7, 3, 1)});  // a change no step recorded
  const SavedSong before(song);
  EXPECT_EQ(Undo(history, song), 0);
  EXPECT_EQ(SavedSong(song), before);
  ExpectSoundSong(song);
  // After the mismatch both directions are empty: the remaining steps build on a song that is no
  // longer there, so none can be applied.
  EXPECT_FALSE(CanUndo(history));
  EXPECT_FALSE(CanRedo(history));
}

TEST_F(HistoryTest, UndoAndRedoAreRefusedWhileTheSongPlays) {
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(Step(StepKind::NOTE_EDIT, TrackParts(0), [i](Song& s) { return s.PlaceNote(i, 1); }),
              1);
  ASSERT_EQ(Undo(history, song), 1);
  // With a step on both sides, the zeros below can only come from the refusal and not from an
  // empty history.
  ASSERT_TRUE(CanUndo(history) && CanRedo(history));

  bool plays = true;
  // Captures `plays` by reference, so clearing the variable at the end of the test lets the same
  // hook allow the undo.
  song.hooks.playback_running = [&plays] { return plays; };
  // The threadsafe style runs the test afresh in the child process. The abort happens there, so
  // the history and song of this process are still as they were for the checks that follow.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Undo(history, song), "Undo refused");
  EXPECT_DEATH(Redo(history, song), "Redo refused");

  // Where the program refuses instead of aborting, nothing changes.
  SetUnsafeSongChangeAborts(false);
  const SavedSong before(song);
  // Takes in what the refusals print, keeping it out of the test output.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Undo(history, song), 0);
  EXPECT_EQ(Redo(history, song), 0);
  testing::internal::GetCapturedStderr();
  // The switch belongs to the whole process and not to the fixture, so it is put back for the
  // tests that run later.
  SetUnsafeSongChangeAborts(true);
  EXPECT_EQ(SavedSong(song), before);
  EXPECT_TRUE(CanUndo(history) && CanRedo(history));
  plays = false;
  EXPECT_EQ(Undo(history, song), 1);
}

TEST_F(HistoryTest, TheOldestStepsGoFirstBeyondTheStepLimit) {
  ASSERT_GE(HISTORY_STEP_LIMIT, 200u);
  // Each step adds a note, so the pool must take `HISTORY_STEP_LIMIT` + 3 of them; in the
  // fixture's 64 entries the later presses would be refused.
  Allocate(2000);
  const int extra = 3;
  std::vector<SavedSong> saved{SavedSong(song)};
  for (int i = 0; i < int(HISTORY_STEP_LIMIT) + extra; ++i) {
    ASSERT_EQ(Step(StepKind::NOTE_EDIT, TrackParts(0),
                   [i](Song& s) { return s.PlaceNote(2 * i, i % KEY_COUNT); }),
              1);
    // Only the first points are needed. `saved[0]` is the empty start and `saved[3]` the song
    // after the three steps that get dropped, which is as far back as undo can go.
    if (i < extra) saved.push_back(SavedSong(song));
  }
  EXPECT_EQ(history.steps.size(), HISTORY_STEP_LIMIT);
  for (size_t k = 0; k < HISTORY_STEP_LIMIT; ++k)
    ASSERT_EQ(Undo(history, song), 1);
  EXPECT_FALSE(CanUndo(history));
  EXPECT_EQ(SavedSong(song), saved[extra]) << "the first steps were dropped, the rest undone";
}

// In each round the delete is undone and the key shift then clears it from redo, so a round leaves
// one step. Four steps stand after the loop and the removal at the end would be the fifth.
TEST_F(HistoryTest, TheOldestStepsGoFirstBeyondTheByteLimit) {
  SetList(song, 0, WithFiller({}, 0, 60));
  for (int i = 0; i < 4; ++i) {
    // Each step keeps the whole list it deletes.
    ASSERT_EQ(Step(StepKind::RANGE_EDIT, TrackParts(0),
                   [](Song& s) {
                     return s.DeleteRange({0, 0, 1000});
                   }),
              1);
    ASSERT_EQ(Undo(history, song), 1);
    ASSERT_EQ(Step(StepKind::RANGE_EDIT, TrackParts(0),
                   [](Song& s) {
                     return s.ShiftKey({{0, 0, 1000}, 1, 0});
                   }),
              1);
  }
  const size_t full = HistoryBytes(history);
  // One byte under what is already held, so the next commit has to drop at least one old step to
  // fit. Lowering the limit alone is not expected to drop anything; the check comes after the
  // commit.
  history.byte_limit = full - 1;
  ASSERT_EQ(Step(StepKind::NOTE_EDIT, TrackParts(0), [](Song& s) { return s.RemoveEventAt(0); }),
            1);
  EXPECT_LE(HistoryBytes(history), history.byte_limit);
  EXPECT_LT(history.steps.size(), 5u);
  EXPECT_EQ(history.steps.back().kind, StepKind::NOTE_EDIT) << "the newest step stays";
  const SavedSong after(song);
  ASSERT_EQ(Undo(history, song), 1);
  EXPECT_EQ(ListOf(song, 0).front().pos, 0);
  ASSERT_EQ(Redo(history, song), 1);
  EXPECT_EQ(SavedSong(song), after);
}

// A user at work: random steps of every kind, undos and redos in any order. After each
// operation the song must save to the bytes of the point the history says it is at.
TEST_F(HistoryTest, RandomEditsUndosAndRedosAlwaysLandOnASavedPoint) {
  const std::string files[] = {WriteOtherSong("a.mrv", 300), WriteOtherSong("b.mrv", 400)};
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    // The song carries over from the seed before; only the history starts empty, and the timeline
    // starts from whatever song is there.
    ClearHistory(history);
    std::vector<SavedSong> timeline{SavedSong(song)};
    size_t at = 0;
    for (int op = 0; op < 400; ++op) {
      SCOPED_TRACE("operation " + std::to_string(op));
      // Of the 20 values, 0 to 3 undo, 4 to 6 redo, 7 to 12 press, 13 to 15 edit a range, and 16
      // to 19 are settings, waves, New and Open. Undo and redo are frequent enough to mix with the
      // edits.
      const int what = pick(20);
      int result = 0;
      if (what < 4) {
        HistoryChange change;
        result = Undo(history, song, &change);
        ASSERT_EQ(result, at > 0 ? 1 : 0);
        if (result) --at;
      } else if (what < 7) {
        result = Redo(history, song);
        // Written with `at + 1` because `timeline.size()` is unsigned, and subtracting from it is
        // easy to get wrong.
        ASSERT_EQ(result, at + 1 < timeline.size() ? 1 : 0);
        if (result) ++at;
      } else {
        const int track = pick(TRACK_COUNT), other = pick(TRACK_COUNT);
        const int32_t pos = pick(120), to = pos + pick(40);
        const uint8_t amount = uint8_t(pick(20));
        // Filled in below and run later by `Step`, when the variables of the inner blocks are
        // gone. The lambdas therefore capture by value.
        std::function<int(Song&)> edit;
        StepKind kind = StepKind::RANGE_EDIT;
        SongParts parts = TrackParts(track);
        std::optional<int32_t> press;
        if (what < 13) {
          song.current_track = int8_t(track);
          kind = StepKind::NOTE_EDIT;
          press = pos;
          const int key = pick(KEY_COUNT), value = pick(13);
          switch (pick(5)) {
            case 0:
              edit = [=](Song& s) { return s.PlaceNote(pos, key); };
              break;
            case 1:
              edit = [=](Song& s) { return s.CutNote(pos, key); };
              break;
            case 2:
              edit = [=](Song& s) { return s.SetPanEvent(pos, value); };
              break;
            case 3:
              // `value` is at most 12, which makes the highest volume 12 * 19 = 228, inside the
              // valid range.
              edit = [=](Song& s) { return s.SetVolumeEvent(pos, value * 19); };
              break;
            default:
              edit = [=](Song& s) { return s.RemoveEventAt(pos); };
              break;
          }
        } else if (what < 16) {
          const ShiftSpec shift{{int8_t(track), pos, to}, amount, uint8_t(pick(2))};
          switch (pick(5)) {
            case 0:
              edit = [=](Song& s) { return s.DeleteRange(shift.range); };
              break;
            case 1:
              edit = [=](Song& s) { return s.ShiftPan(shift); };
              break;
            case 2:
              edit = [=](Song& s) { return s.ShiftKey(shift); };
              break;
            case 3:
              edit = [=](Song& s) { return s.ShiftVolume(shift); };
              break;
            default:
              // A copy touches two tracks, so the parts chosen above are replaced. `other` may
              // equal `track`, and then source and destination can overlap.
              parts = TrackParts(track, other);
              edit = [=](Song& s) {
                return s.CopyRange({shift.range, int8_t(other), pos + 7, 1 + amount % 3});
              };
          }
        } else if (what < 18) {
          kind = what == 16 ? StepKind::SONG_SETTINGS : StepKind::WAVE_CHOICE;
          parts = SETTINGS_PARTS;
          // The edit below changes grid, wait and wave fields alike; the mask picks which of them
          // `SetSettings` takes over.
          const SettingsMask mask = what == 16 ? SETTINGS_DIALOG_MASK : SETTINGS_WAVE;
          edit = [=](Song& s) {
            SongSettings x;
            s.GetSettings(x);
            x.wait_ms = uint16_t(50 + amount);
            x.beats_per_bar = uint8_t(2 + amount % 3);
            x.track_settings[track % MELODY_TRACK_COUNT].freq_adjust = uint16_t(900 + amount);
            // Keeps the wave within the drum range, which is the smaller one, so the value is
            // valid whichever kind of track was picked.
            x.track_settings[track].wave_index = uint8_t(amount % (DRUM_WAVE_MAX + 1));
            return s.SetSettings(x, mask);
          };
        } else {
          kind = what == 18 ? StepKind::NEW_SONG : StepKind::OPEN_SONG;
          parts = WHOLE_SONG_PARTS;
          const std::string path = files[pick(2)];
          if (what == 18)
            edit = [](Song& s) {
              s.song_path = DEFAULT_SONG_PATH;
              return s.InitDefaults();
            };
          else
            edit = [path](Song& s) {
              s.song_path = path;
              return s.Load();
            };
        }
        const SavedSong before(song);
        result = Step(kind, parts, edit, press);
        if (result) {
          // A new step cuts off what could be redone. With five points and `at` = 2, points 3 and
          // 4 go, the new one is added as point 3 and `at` becomes 3, the last index.
          timeline.erase(timeline.begin() + std::ptrdiff_t(at) + 1, timeline.end());
          timeline.push_back(SavedSong(song));
          ++at;
        } else {
          // Refused, or it changed nothing (a refused Open keeps its name, as the shell does).
          song.song_path = before.path;
        }
      }
      // Checked after every operation, so a failure names the operation that caused it and not a
      // later one that ran into the damage.
      ASSERT_EQ(SavedSong(song), timeline[at]);
      ASSERT_EQ(CanUndo(history), at > 0 ? 1 : 0);
      ASSERT_EQ(CanRedo(history), at + 1 < timeline.size() ? 1 : 0);
      for (int t = 0; t < TRACK_COUNT; ++t)
        ASSERT_EQ(CheckTrack(song, t), "");
    }
  }
}

TEST_F(HistoryTest, APressStepHoldsEveryChangeThePressMakes) {
  // Long notes, lane events between them and a pool that runs full now and then: presses
  // shorten notes that started up to 254 steps earlier and free notes up to 254 steps later.
  SetList(song, 0,
          {Note(0, 10, 255), VolumeAt(100, 50), Note(255, 11, 200), PanAt(300, 2),
           Note(456, 12, 254), Note(700, 13, 1), Note(701, 14, 255)});
  // The fixed seed makes a failure repeatable; the index printed with it then leads to the same
  // press.
  std::mt19937 random(7);
  std::vector<SavedSong> saved{SavedSong(song)};
  for (int i = 0; i < 3000; ++i) {
    // A note of length 255 at step 0 sounds up to step 254, so a press at 254 can shorten an event
    // that lies 254 steps back. A press step that held a narrower stretch would fail here.
    const int32_t pos = int32_t(random() % 1000);
    // Just three keys, so presses often meet a note of their own key. With the full range of keys
    // most cuts would do nothing and few notes would be lengthened.
    const int key = 10 + int(random() % 3);
    const unsigned which = random() % 8;
    const std::vector<EventSpec> list_before = ListOf(song, 0);
    BeginPressStep(history, song, pos);
    if (which < 4)
      song.PlaceNote(pos, key);
    else if (which == 4)
      song.CutNote(pos, key);
    else if (which == 5)
      song.SetPanEvent(pos, int(random() % 13));
    else if (which == 6)
      song.SetVolumeEvent(pos, int(random() % 255));
    else
      song.RemoveEventAt(pos);
    // Judged from the lists and not from the edit's return value. No step is cancelled here, so
    // `CommitStep` has to recognise refused and ineffective presses by itself.
    const bool changed = ListOf(song, 0) != list_before;
    ASSERT_EQ(CommitStep(history, song), changed ? 1 : 0) << i;
    if (changed) saved.push_back(SavedSong(song));
  }
  ASSERT_EQ(history.steps.size(), std::min(saved.size() - 1, HISTORY_STEP_LIMIT));
  // Runs until the history is empty. That is at `saved[0]`, or at a later point when the oldest
  // steps were dropped, so `k` counts down from the newest point.
  for (size_t k = saved.size() - 1; CanUndo(history); --k) {
    ASSERT_EQ(Undo(history, song), 1);
    ASSERT_EQ(SavedSong(song), saved[k - 1]) << k;
  }
  ExpectSoundSong(song);
}

// Every track full: `variant` makes songs that differ in every event.
void FillFullPools(Song& song, int variant) {
  for (int t = 0; t < TRACK_COUNT; ++t) {
    std::vector<EventSpec> events;
    const int n = song.tracks[t].pool.capacity;
    events.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
      const bool lane = t < MELODY_TRACK_COUNT && i % 4 == 3;
      // In melody tracks every fourth event has no key, which gives lane events among the notes;
      // drum tracks hold notes throughout. Volumes run from 100 to 254 and pans from 0 to 12, so
      // the lists stay valid.
      events.push_back({i * (1 + variant % 2) + variant,
                        lane ? UNSET : uint8_t((i * 7 + t * 5 + variant) % KEY_COUNT),
                        uint8_t(1 + (i + variant) % 4), uint8_t(100 + (i * 13) % 155),
                        uint8_t((i + t) % 13)});
    }
    SetList(song, t, events);
  }
}

TEST_F(HistoryTest, TwoHundredPressesOnFullTracksStayFarUnderTheMemoryBound) {
  Allocate(DEFAULT_NOTE_CAPACITY);
  FillFullPools(song, 0);
  const SavedSong full(song);
  for (int i = 0; i < 200; ++i) {
    const int track = (i / 2) % TRACK_COUNT;
    song.current_track = int8_t(track);
    // Presses come in pairs on one track and step: 0 and 1 use track 0 at step 4000, 2 and 3 track
    // 1 at 4002, up to 4198. Variant 0 puts event i at step i, so the default capacity must be
    // above 4198 for an event to be there.
    const int32_t pos = 2 * (i / 2) + 4000;
    // A right press frees an event of the full track, the next left press fills it again.
    ASSERT_EQ(Step(StepKind::NOTE_EDIT, TrackParts(track),
                   [&](Song& s) { return i % 2 ? s.PlaceNote(pos, 50) : s.RemoveEventAt(pos); }),
              1);
  }
  EXPECT_EQ(history.steps.size(), 200u);
  const size_t bytes = HistoryBytes(history);
  RecordProperty("history_bytes", std::to_string(bytes));
  EXPECT_LT(bytes, HISTORY_BYTE_LIMIT);
  // Allows 1024 bytes a press on average. A step that kept its full track would go over this long
  // before it came near the history's own limit.
  EXPECT_LT(history.step_bytes, 200u * 1024) << "a press keeps a few bytes, not its track";
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(Undo(history, song), 1);
  EXPECT_EQ(SavedSong(song), full);
  ExpectSoundSong(song);
}

TEST_F(HistoryTest, WholeSongStepsAtFullPoolsStayWithinTheMemoryBound) {
  Allocate(DEFAULT_NOTE_CAPACITY);
  std::vector<std::string> files;
  std::vector<SavedSong> songs;
  // After this loop the second song is the one in memory. The opens below start with the first
  // file, so already the first of them changes the song and makes a step.
  for (int v = 0; v < 2; ++v) {
    FillFullPools(song, v + 1);
    song.wait_ms = uint16_t(100 + v);
    song.song_path = (dir / ("full" + std::to_string(v) + ".mrv")).string();
    ASSERT_EQ(song.Save(), 1);
    files.push_back(song.song_path);
    songs.push_back(SavedSong(song));
  }
  // Open the two full songs in turn, each step keeping the other whole.
  const int opens = 200;
  for (int i = 0; i < opens; ++i) {
    const std::string& path = files[size_t(i % 2)];
    ASSERT_EQ(Step(StepKind::OPEN_SONG, WHOLE_SONG_PARTS,
                   [&](Song& s) {
                     s.song_path = path;
                     return s.Load();
                   }),
              1);
    // Checked after each open, since a bound that is exceeded for a while and met again at the end
    // would still use the memory.
    ASSERT_LE(HistoryBytes(history), HISTORY_BYTE_LIMIT);
  }
  const size_t kept = history.steps.size();
  RecordProperty("whole_song_steps_kept", std::to_string(kept));
  RecordProperty("history_bytes", std::to_string(HistoryBytes(history)));
  // Guards the other side of the bound: dropping nearly everything would also keep the bytes low.
  EXPECT_GE(kept, 40u);
  for (size_t k = 0; k < kept; ++k) {
    ASSERT_EQ(Undo(history, song), 1);
    // The last open, number 199, loaded song 1, so the first undo lands on song 198 % 2 = 0. If
    // all 200 steps were kept, k = 199 would give -1, which wraps to an odd unsigned value and
    // picks song 1, the one from before the first open.
    ASSERT_EQ(SavedSong(song), songs[(opens - 1 - k - 1) % 2]) << k;
  }
  ExpectSoundSong(song);
}

// Full songs as people write them: a bar-long pattern per track repeated to the end, with a
// few notes changed here and there. `variant` changes the patterns.
void FillRepeatingFullPools(Song& song, int variant) {
  for (int t = 0; t < TRACK_COUNT; ++t) {
    std::vector<EventSpec> events;
    const int n = song.tracks[t].pool.capacity;
    for (int i = 0; i < n; ++i) {
      const int in_bar = i % 16;
      uint8_t key = uint8_t((t * 5 + variant * 11 + in_bar * 3) % KEY_COUNT);
      // 97 shares no factor with 16, so the changed note moves through the bar: event 97 is second
      // in its bar, event 194 third. The repeats are broken at varying places and not in the same
      // spot of each pattern.
      if (i % 97 == 0) key = uint8_t((key + i) % KEY_COUNT);
      events.push_back({i, key, uint8_t(1 + in_bar % 3), uint8_t(180 + in_bar),
                        uint8_t((in_bar + variant) % 13)});
    }
    SetList(song, t, events);
  }
}

// The counterpart of the test above with songs that repeat: here the byte limit must not cost a
// single step.
TEST_F(HistoryTest, TwoHundredWholeSongStepsOfRepeatingFullSongsAreAllKept) {
  Allocate(DEFAULT_NOTE_CAPACITY);
  std::vector<std::string> files;
  std::vector<SavedSong> songs;
  for (int v = 0; v < 2; ++v) {
    FillRepeatingFullPools(song, v);
    song.song_path = (dir / ("full" + std::to_string(v) + ".mrv")).string();
    ASSERT_EQ(song.Save(), 1);
    files.push_back(song.song_path);
    songs.push_back(SavedSong(song));
  }
  const int opens = 200;
  for (int i = 0; i < opens; ++i) {
    const std::string& path = files[size_t(i % 2)];
    ASSERT_EQ(Step(StepKind::OPEN_SONG, WHOLE_SONG_PARTS,
                   [&](Song& s) {
                     s.song_path = path;
                     return s.Load();
                   }),
              1);
  }
  RecordProperty("history_bytes", std::to_string(HistoryBytes(history)));
  EXPECT_EQ(history.steps.size(), size_t(opens));
  EXPECT_LE(HistoryBytes(history), HISTORY_BYTE_LIMIT);
  // Stops one short and leaves the first open in place, so the index stays at 0 or above: k = 198
  // gives 0.
  for (int k = 0; k < opens - 1; ++k) {
    ASSERT_EQ(Undo(history, song), 1);
    ASSERT_EQ(SavedSong(song), songs[size_t(opens - 2 - k) % 2]) << k;
  }
}

TEST(RepeatPackingTest, BytesSurvivePackingExactly) {
  std::mt19937 random(3);
  std::vector<uint8_t> noise(50000);
  for (uint8_t& b : noise)
    b = uint8_t(random());
  std::vector<uint8_t> pattern;
  // The nine bytes contain a shorter near-repeat, "abc" twice and then "abd", so a match begun at
  // distance 3 breaks off while one at distance 9 goes on. Index 8 is the last letter; the
  // terminating zero is not reached.
  for (int i = 0; i < 40000; ++i)
    pattern.push_back(uint8_t("abcabcabd"[i % 9]));
  // The second stretch of noise repeats bytes from 6000 back, with the pattern in between. Its
  // limit is 1132 bytes, which leaves no room to store those 1000 bytes a second time.
  std::vector<uint8_t> mixed(noise.begin(), noise.begin() + 1000);
  mixed.insert(mixed.end(), pattern.begin(), pattern.begin() + 5000);
  mixed.insert(mixed.end(), noise.begin(), noise.begin() + 1000);  // a repeat from far back
  mixed.insert(mixed.end(), 3, 7);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // An upper bound, so a better packing still passes. For noise it allows 3 extra bytes for each
    // run of up to 16384: 50000 bytes make 3 + 1 runs and 12 bytes on top.
    size_t packed_at_most;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, 0},
      {"shorter than a repeat", {1, 2, 3}, 4},
      {"one byte over and over", std::vector<uint8_t>(10000, 9), 20},
      {"a short pattern", pattern, 100},
      {"noise", noise, noise.size() + 3 * (noise.size() / 16384 + 1)},
      {"noise, a pattern, the noise again", mixed, 1000 + 100 + 3 * 4 + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> packed;
    PackRepeats(c.bytes.data(), c.bytes.size(), packed);
    EXPECT_LE(packed.size(), c.packed_at_most);
    std::vector<uint8_t> back;
    // Starts from an empty vector and is not told the original length; the packed bytes alone must
    // lead back to it.
    UnpackRepeats(packed.data(), packed.size(), back);
    EXPECT_EQ(back, c.bytes);
  }
}

TEST(TrackImageTest, RecordsSurviveTheCompactFormExactly) {
  constexpr int32_t MIN = std::numeric_limits<int32_t>::min();
  constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
  // A record is written position, length, key, volume, pan, unlike `EventSpec`, where the key
  // comes before the length. The third list goes from the lowest to the highest position, so
  // differences between positions must survive the whole range of int32_t.
  const std::vector<std::vector<EventRecord>> lists = {
      {},
      {{0, 1, UNSET, UNSET, UNSET}},
      {{MIN, 255, 95, 0, 12}, {-1, 1, 0, 254, 0}, {0, 2, UNSET, 255, UNSET}, {MAX, 9, 3, 3, 3}},
      {{5, 1, 40, 200, 6}, {6, 1, 41, 200, 6}, {7, 1, 42, 200, 6}, {1 << 20, 1, 42, 200, 6}},
  };
  for (const auto& list : lists) {
    std::vector<uint8_t> bytes;
    EncodeRecords(list.data(), list.size(), bytes);
    std::vector<EventRecord> back;
    // The decoder is told how many records to read and returns how many bytes it used. Equality
    // shows that it stops exactly where the encoder did.
    EXPECT_EQ(DecodeRecords(bytes.data(), list.size(), back), bytes.size());
    EXPECT_EQ(back, list);
  }
}

TEST(TrackImageTest, ARunOfNotesThatDifferOnlyInKeyTakesTwoBytesANote) {
  std::vector<EventRecord> run;
  for (int i = 0; i < 100; ++i)
    run.push_back({i, 1, uint8_t(i % KEY_COUNT), UNSET, UNSET});
  std::vector<uint8_t> bytes;
  EncodeRecords(run.data(), run.size(), bytes);
  // Exactly 200 bytes for 100 notes, the first included although no note precedes it. Key 95 is
  // followed by key 0 at note 96, and that jump may not cost more either.
  EXPECT_EQ(bytes.size(), 2 * run.size());
}

// The same limits as for a loaded file, plus the room in the pool. A full pool is valid: two
// events fit a capacity of 2, with the second one at the highest length, key, volume and pan.
TEST(TrackImageTest, OnlyListsAPoolCanHoldAreValid) {
  struct Case {
    const char* name;
    std::vector<EventRecord> list;
    size_t capacity;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"empty", {}, 0, true},
      {"fits", {{1, 1, 0, 0, 0}, {2, 255, 95, 254, 12}}, 2, true},
      {"more than the pool", {{1, 1, 0, 0, 0}, {2, 1, 0, 0, 0}}, 1, false},
      {"same position twice", {{1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}}, 4, false},
      {"descending", {{2, 1, 0, 0, 0}, {1, 1, 0, 0, 0}}, 4, false},
      {"length 0", {{1, 0, 0, 0, 0}}, 4, false},
      {"key 96", {{1, 1, 96, 0, 0}}, 4, false},
      {"pan 13", {{1, 1, 0, 0, 13}}, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For the empty list `data()` may be null, so with a size of 0 the pointer must not be read.
    EXPECT_EQ(IsValidTrackList(c.list.data(), c.list.size(), c.capacity), c.valid);
  }
}

}  // namespace
