// The MIDI import: songs exported and imported back (the same notes, lengths, pans, volumes,
// waves where the program table inverts, wait and grid; the same .mrv bytes where every
// choice inverts, and always the same MIDI file when exported again), and files written by an
// independent writer (python3-mido) with what an export never makes, each with its report.

#include "player/midi_import.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/midi_export.h"
#include "song/song.h"
#include "song/song_file_format.h"
#include "tests/player/mido_writer.h"
#include "tests/song/song_recorder.h"
#include "tests/song/track_check.h"

namespace {

namespace fs = std::filesystem;
using mido_test::MidoFile;

constexpr uint8_t NO = UNSET;

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MidiImport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("murvane-midiin-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Imports `path` into `song`, expecting success, and checks every list.
  MidiImportReport Import(const fs::path& path, Song& song) {
    MidiImportReport report;
    MidiReadError error = MidiReadError::NONE;
    EXPECT_EQ(ImportMidiFile(path.string(), song, report, error), MidiImportResult::OK)
        << MidiReadErrorText(error);
    for (int t = 0; t < TRACK_COUNT; ++t)
      EXPECT_EQ(CheckTrack(song, t), "") << t;
    return report;
  }
  MidiImportReport ImportMido(const MidoFile& file, Song& song) {
    const fs::path path = dir / "in.mid";
    EXPECT_TRUE(mido_test::WriteWithMido(file, path.string()));
    return Import(path, song);
  }
  // Exports `song`, imports the file and exports the import again: both files the same (but
  // for the tracks' names, which name the waves, when `same_names` is false).
  MidiImportReport RoundTrip(const Song& song, Song& imported, bool same_names = true) {
    const fs::path first = dir / "first.mid", second = dir / "second.mid";
    EXPECT_EQ(ExportSongToMidi(song, first.string(), {}), MidiExportResult::OK);
    const MidiImportReport report = Import(first, imported);
    EXPECT_EQ(ExportSongToMidi(imported, second.string(), {}), MidiExportResult::OK);
    if (same_names) {
      EXPECT_EQ(FileBytes(first), FileBytes(second)) << "the import exports to another file";
    }
    return report;
  }

  fs::path dir;
};

// A song on the grid `beats` x `steps` with the wait, the loop over `measures` measures.
void MakeSong(Song& song, int beats, int steps, int wait, int measures) {
  song.InitDefaults();
  song.beats_per_bar = uint8_t(beats);
  song.steps_per_beat = uint8_t(steps);
  song.wait_ms = uint16_t(wait);
  song.loop_start = 0;
  song.loop_end = measures * beats * steps;
}

// The volume the import gives velocity v: the export must write v for it again.
uint8_t Vol(int velocity, bool drum = false) {
  return uint8_t(MidiImportVolume(velocity, drum));
}

TEST_F(MidiImport, ExportedSongsComeBackByteForByte) {
  struct Case {
    const char* name;
    int beats, steps, wait;
  };
  const Case cases[] = {
      {"4x4", 4, 4, 125}, {"4x3", 4, 3, 100}, {"4x6", 4, 6, 100}, {"4x2", 4, 2, 100},
      {"3x4", 3, 4, 100}, {"3x3", 3, 3, 100}, {"3x6", 3, 6, 100}, {"slow 4x4", 4, 4, 2000},
  };
  const uint8_t k0 = uint8_t(MidiImportDrumKey(0)), k1 = uint8_t(MidiImportDrumKey(1));
  const uint8_t k6 = uint8_t(MidiImportDrumKey(6));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Song song;
    MakeSong(song, c.beats, c.steps, c.wait, 4);
    // Waves that are the first of their program.
    song.tracks[1].settings.wave_index = uint8_t(MidiImportWave(MidiProgramOfWave(25)));
    song.tracks[4].settings.wave_index = uint8_t(MidiImportWave(MidiProgramOfWave(60)));
    song.tracks[9].settings.wave_index = 1;
    song.tracks[14].settings.wave_index = 6;
    // Odd steps, every pan, a pan event under a sounding note, notes cut by none, a long note.
    SetList(song, 0,
            {{0, 48, 3, Vol(100), 6},
             {3, 50, 2, Vol(127), 0},
             {5, 52, 6, Vol(60), 12},
             {7, NO, 1, NO, 2},
             {11, 95, 1, Vol(1), 9},
             {13, 0, 18, Vol(80), 5}});
    SetList(song, 1, {{1, 36, 7, Vol(90), 3}, {9, 40, 16, Vol(110), 11}});
    SetList(song, 4, {{2, 70, 1, Vol(64), 7}});
    SetList(song, 8, {{0, k0, 1, Vol(127, true), 6}, {7, k0, 1, Vol(100, true), 4}});
    SetList(song, 9, {{3, k1, 1, Vol(70, true), 6}});
    SetList(song, 14, {{5, k6, 1, Vol(120, true), 6}});
    Song imported;
    const MidiImportReport report = RoundTrip(song, imported);
    EXPECT_EQ(EncodeSongFile(imported), EncodeSongFile(song));
    for (int t = 0; t < TRACK_COUNT; ++t) {
      EXPECT_EQ(ListOf(imported, t), ListOf(song, t)) << "track " << t;
      EXPECT_EQ(imported.tracks[t].settings.wave_index, song.tracks[t].settings.wave_index) << t;
    }
    EXPECT_EQ(report.Dropped(), 0);
    EXPECT_EQ(report.notes, 8);
    EXPECT_EQ(report.drum_hits, 4);
    EXPECT_EQ(report.pan_events, 1);
    EXPECT_EQ(report.melody_tracks, 3);
    EXPECT_EQ(report.drum_tracks, 3);
    EXPECT_TRUE(report.tempo_kept);
  }
}

TEST_F(MidiImport, EveryWaveComesBackWhereItsProgramIsItsOwn) {
  for (int w = 0; w <= MELODY_WAVE_MAX; ++w) {
    SCOPED_TRACE(w);
    Song song;
    MakeSong(song, 4, 4, 125, 1);
    song.tracks[2].settings.wave_index = uint8_t(w);
    SetList(song, 2, {{0, 40, 4, Vol(100), 6}});
    Song imported;
    RoundTrip(song, imported, false);
    const int program = MidiProgramOfWave(w);
    int first = 0;
    while (MidiProgramOfWave(first) != program)
      ++first;
    EXPECT_EQ(imported.tracks[2].settings.wave_index, first);
  }
}

TEST_F(MidiImport, TuningsComeBackAsTheirBends) {
  for (int freq : {100, 550, 999, 1001, 1500, 1900}) {
    SCOPED_TRACE(freq);
    Song song;
    MakeSong(song, 4, 4, 125, 1);
    song.tracks[0].settings.freq_adjust = uint16_t(freq);
    song.tracks[3].settings.freq_adjust = uint16_t(freq);
    SetList(song, 0, {{0, 2, 2, Vol(100), 6}, {4, 30, 2, Vol(100), 6}, {8, 70, 2, Vol(100), 6}});
    SetList(song, 3, {{0, 60, 2, Vol(100), 6}, {4, 90, 2, Vol(100), 6}});
    Song imported;
    const MidiImportReport report = RoundTrip(song, imported);
    EXPECT_EQ(report.bends_not_followed, 0);
    // With a note in the lowest octave the bend's steps are finer than the tuning's.
    EXPECT_EQ(imported.tracks[0].settings.freq_adjust, freq);
    EXPECT_NEAR(imported.tracks[3].settings.freq_adjust, freq, 20);
  }
}

TEST_F(MidiImport, MappingsReadTheExportsBackwards) {
  for (int pan = 0; pan <= PAN_MAX; ++pan)
    EXPECT_EQ(MidiImportPan(MidiPanValue(pan)), pan);
  for (int sound = 0; sound < 9; ++sound)
    EXPECT_EQ(MidiDrumSoundOfNote(MidiDrumNoteOfSample(sound)), sound);
  EXPECT_EQ(MidiDrumSoundOfNote(26), -1);
  EXPECT_EQ(MidiDrumSoundOfNote(88), -1);
  EXPECT_EQ(MidiDrumSoundOfNote(35), 0);  // the other bass drum
  EXPECT_EQ(MidiDrumSoundOfNote(51), 6);  // a ride plays as the cymbal
  // A program no wave has: one of its family (the basses: none; then the nearest program).
  const int flute = MidiImportWave(73);
  EXPECT_EQ(MidiProgramOfWave(flute), 73);
  EXPECT_EQ(MidiProgramOfWave(MidiImportWave(77)) / 8, 72 / 8);  // a shakuhachi: a pipe
  // The default note's volume comes back from its velocity.
  Song song;
  MakeSong(song, 4, 4, 125, 1);
  SetList(song, 0, {{0, 40, 1, 200, 6}});
  SetList(song, 8, {{0, uint8_t(MidiImportDrumKey(0)), 1, 200, 6}});
  Song imported;
  RoundTrip(song, imported);
  EXPECT_EQ(ListOf(imported, 0)[0].volume, 200);
  EXPECT_EQ(ListOf(imported, 8)[0].volume, 200);
}

TEST_F(MidiImport, ChordsSplitIntoLinesHighestFirst) {
  MidoFile f;
  f.Tempo(0, 0, 500000);
  for (int note : {60, 64, 67})
    f.Note(1, 0, 480, 0, note, 100);  // a chord of a quarter
  f.Note(1, 480, 240, 0, 62, 100);    // then one note
  f.Note(1, 480, 240, 1, 50, 90);     // and a second channel
  Song song;
  const MidiImportReport report = ImportMido(f, song);
  EXPECT_EQ(report.wait_ms, 125);
  EXPECT_EQ(report.beats_per_bar, 4);
  EXPECT_EQ(report.steps_per_beat, 4);
  EXPECT_EQ(report.melody_tracks, 4);
  EXPECT_EQ(ListOf(song, 0),
            (std::vector<EventSpec>{{0, 43, 4, Vol(100), 6}, {4, 38, 2, Vol(100), 6}}));
  EXPECT_EQ(ListOf(song, 1), (std::vector<EventSpec>{{0, 40, 4, Vol(100), 6}}));
  EXPECT_EQ(ListOf(song, 2), (std::vector<EventSpec>{{0, 36, 4, Vol(100), 6}}));
  EXPECT_EQ(ListOf(song, 3), (std::vector<EventSpec>{{4, 26, 2, Vol(90), 6}}));
  EXPECT_EQ(report.Dropped(), 0);
}

TEST_F(MidiImport, OverlapsTakeAFreeTrackOrCutTheEarlierNote) {
  // Two overlapping notes on channel 0: a second line while a track is free.
  MidoFile f;
  f.Note(0, 0, 600, 0, 69, 100);
  f.Note(0, 480, 480, 0, 71, 100);
  Song song;
  MidiImportReport report = ImportMido(f, song);
  EXPECT_EQ(ListOf(song, 0), (std::vector<EventSpec>{{0, 45, 5, Vol(100), 6}}));  // note 69
  EXPECT_EQ(ListOf(song, 1), (std::vector<EventSpec>{{4, 47, 4, Vol(100), 6}}));
  EXPECT_EQ(report.notes_cut, 0);
  // With the other seven tracks taken by seven channels the second note cuts the first.
  for (int ch = 1; ch <= 7; ++ch)
    f.Note(0, 0, 120, ch, 60, 100);
  Song full;
  report = ImportMido(f, full);
  EXPECT_EQ(ListOf(full, 0),
            (std::vector<EventSpec>{{0, 45, 4, Vol(100), 6}, {4, 47, 4, Vol(100), 6}}));
  EXPECT_EQ(report.notes_cut, 1);
  EXPECT_EQ(report.melody_tracks, 8);
  EXPECT_EQ(report.Dropped(), 0);
  // A chord wider than its lines: the lowest notes go, counted.
  MidoFile chord;
  for (int ch = 0; ch < 8; ++ch)
    chord.Note(0, 0, 120, ch, 60 + ch, 100);
  chord.Note(0, 0, 120, 0, 40, 100);
  Song wide;
  report = ImportMido(chord, wide);
  EXPECT_EQ(report.no_track_free, 1);
  EXPECT_EQ(ListOf(wide, 0).size(), 1u);
  EXPECT_EQ(ListOf(wide, 0)[0].key, 36);
}

TEST_F(MidiImport, TheFirstTempoAndSignatureChooseTheGridLaterOnesAreCounted) {
  struct Case {
    const char* name;
    int tempo, numerator, denominator, step_ticks;  // notes every step_ticks (of 480 a quarter)
    int wait, beats, steps;
  };
  const Case cases[] = {
      {"sixteenths", 500000, 4, 4, 120, 125, 4, 4},
      {"triplets", 600000, 4, 4, 160, 200, 4, 3},
      {"sextuplets", 600000, 4, 4, 80, 100, 4, 6},
      {"waltz", 500000, 3, 4, 120, 125, 3, 4},
      {"six-eight", 900000, 6, 8, 240, 225, 3, 4},
      {"too fast for sixteenths", 200000, 4, 4, 120, 67, 4, 3},
      {"eighths at a fast tempo", 200000, 4, 4, 240, 100, 4, 2},
      {"two-two", 1000000, 2, 2, 120, 250, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidoFile f;
    f.Tempo(0, 0, c.tempo);
    f.Add(0, 0, "time_signature",
          "\"numerator\": " + std::to_string(c.numerator) +
              ", \"denominator\": " + std::to_string(c.denominator));
    // Onsets five steps apart, so that no coarser grid holds them.
    for (int i = 0; i < 24; ++i)
      f.Note(1, int64_t(i) * 5 * c.step_ticks, c.step_ticks, 0, 60, 100);
    f.Tempo(0, 4800, c.tempo * 2);
    f.Tempo(0, 9600, c.tempo);
    f.Add(0, 4800, "time_signature", "\"numerator\": 5, \"denominator\": 4");
    Song song;
    const MidiImportReport report = ImportMido(f, song);
    EXPECT_EQ(report.wait_ms, c.wait);
    EXPECT_EQ(report.beats_per_bar, c.beats);
    EXPECT_EQ(report.steps_per_beat, c.steps);
    EXPECT_EQ(song.wait_ms, c.wait);
    EXPECT_EQ(song.beats_per_bar, c.beats);
    EXPECT_EQ(song.steps_per_beat, c.steps);
    EXPECT_EQ(report.tempo_changes, 2);
    EXPECT_EQ(report.time_signature_changes, 1);
  }
}

TEST_F(MidiImport, DivisionsAndTypeZeroGiveTheSameSong) {
  std::vector<uint8_t> first;
  for (int type : {0, 1}) {
    for (int division : {96, 480, 960, 120}) {
      SCOPED_TRACE(std::to_string(type) + " " + std::to_string(division));
      MidoFile f;
      f.type = type;
      f.ticks_per_beat = division;
      const size_t t = type == 0 ? 0 : 1;
      f.Tempo(0, 0, 400000);
      const int64_t sixteenth = division / 4;
      f.Note(t, 0, sixteenth * 3, 0, 60, 100);
      f.Note(t, sixteenth * 5, sixteenth, 0, 62, 50);
      f.Add(t, 0, "program_change", "\"channel\": 2, \"program\": 73");
      f.Note(t, sixteenth, sixteenth * 2, 2, 72, 100);
      f.Note(t, sixteenth * 2, sixteenth / 2, 9, 38, 100);
      f.Note(t, sixteenth * 7, sixteenth / 2, 9, 36, 100);
      Song song;
      const MidiImportReport report = ImportMido(f, song);
      EXPECT_EQ(report.notes, 3);
      EXPECT_EQ(report.drum_hits, 2);
      EXPECT_EQ(song.wait_ms, 100);
      const std::vector<uint8_t> bytes = EncodeSongFile(song);
      if (first.empty()) first = bytes;
      EXPECT_EQ(bytes, first);
    }
  }
  EXPECT_FALSE(first.empty());
}

TEST_F(MidiImport, CountsWhatItLeavesOut) {
  MidoFile f;
  f.Tempo(0, 0, 500000);
  const int64_t measure = 4 * 480;
  f.Note(1, 0, 480, 0, 60, 100);
  f.Note(1, measure * 256 + 480, 480, 0, 62, 100);  // in measure 256: the last one kept
  f.Note(1, measure * 300, 480, 0, 64, 100);        // past the last measure
  f.Note(1, measure * 400, 480, 9, 36, 100);        // a drum past it too
  f.Note(1, 0, 120, 9, 20, 100);                    // no drum sound
  f.Note(1, 480, 120, 9, 36, 100);
  f.Note(1, 480, 120, 9, 35, 90);  // the same sound on the same step
  f.Add(2, 0, "sysex", "\"data\": [1, 2, 3]");
  Song song;
  const MidiImportReport report = ImportMido(f, song);
  EXPECT_EQ(report.past_last_measure, 2);
  EXPECT_EQ(report.outside_keys, 1);
  EXPECT_EQ(report.notes_merged, 1);
  EXPECT_EQ(report.notes, 2);
  EXPECT_EQ(report.drum_hits, 1);
  EXPECT_EQ(report.passed_over, 1u);
  EXPECT_EQ(ListOf(song, 0).back().pos, 256 * 16 + 4);
  EXPECT_EQ(song.loop_end, 257 * 16);
}
}  // namespace

namespace {

TEST_F(MidiImport, EmptyTracksSmpteAndDrumsOnAnotherChannel) {
  // Only empty tracks: a song with nothing in it.
  MidoFile empty;
  empty.Tempo(0, 0, 500000);
  empty.Grow(3);
  Song song;
  MidiImportReport report = ImportMido(empty, song);
  EXPECT_EQ(report.notes + report.drum_hits, 0);
  for (int t = 0; t < TRACK_COUNT; ++t)
    EXPECT_EQ(song.tracks[t].head, nullptr);
  EXPECT_EQ(song.loop_end, 255 * 16);  // as a new song's

  // A kit on channel 11 is not channel 10: its notes are melody, key = note - 24.
  MidoFile kit;
  kit.Note(0, 0, 60, 10, 36, 100);
  kit.Note(0, 120, 60, 10, 38, 100);
  Song melody;
  report = ImportMido(kit, melody);
  EXPECT_EQ(report.drum_tracks, 0);
  EXPECT_EQ(ListOf(melody, 0),
            (std::vector<EventSpec>{{0, 12, 1, Vol(100), 6}, {1, 14, 1, Vol(100), 6}}));

  // SMPTE time: refused, one error.
  const fs::path path = dir / "smpte.mid";
  ASSERT_TRUE(mido_test::WriteWithMido(kit, path.string()));
  std::vector<uint8_t> bytes = FileBytes(path);
  bytes[12] = 0xE7;  // -25 frames a second
  bytes[13] = 40;
  MidiImportReport smpte_report;
  MidiReadError error = MidiReadError::NONE;
  Song smpte;
  EXPECT_EQ(ImportMidiBytes(bytes, smpte, smpte_report, error), MidiImportResult::UNREADABLE);
  EXPECT_EQ(error, MidiReadError::SMPTE_TIME);
}

TEST_F(MidiImport, MoreThanTheSongHoldsIsMergedMovedOrCounted) {
  MidoFile f;
  // Ten melody channels, channel c with c + 1 notes, each channel on steps of its own: the
  // two smallest share a track, twice, and nothing is lost.
  int notes = 0;
  for (int ch = 0; ch < 11; ++ch) {
    if (ch == 9) continue;
    for (int i = 0; i <= ch; ++i, ++notes)
      f.Note(1, i * 1920 + ch * 120, 120, ch, 60 + ch, 100);
  }
  // All nine drum sounds: the least used (the wood block, once) plays as the clap.
  const int drum_notes[] = {36, 38, 40, 45, 42, 46, 49, 39};
  for (int i = 0; i < 8; ++i)
    for (int n = 0; n < 2; ++n)
      f.Note(2, n * 1920 + i * 120, 60, 9, drum_notes[i], 100);
  f.Note(2, 1800, 60, 9, 76, 100);
  Song song;
  const MidiImportReport report = ImportMido(f, song);
  EXPECT_EQ(report.channels_merged, 2);
  EXPECT_EQ(report.melody_tracks, 8);
  EXPECT_EQ(report.notes, notes);
  EXPECT_EQ(report.drum_sounds_merged, 1);
  EXPECT_EQ(report.drum_tracks, 8);
  EXPECT_EQ(report.drum_hits, 17);
  EXPECT_EQ(report.Dropped(), 0);
  int clap_hits = 0;
  for (int t = 8; t < 16; ++t)
    if (song.tracks[t].settings.wave_index == 7) clap_hits = int(ListOf(song, t).size());
  EXPECT_EQ(clap_hits, 3);
}

TEST_F(MidiImport, ProgramPanAndBendOfANotesOwnTickHoldLaterOnesAreCountedOrFollowed) {
  MidoFile f;
  f.Note(1, 0, 480, 0, 60, 100);
  f.Note(1, 480, 480, 0, 62, 100);
  // In a later track at the first note's tick: still that note's.
  f.Add(2, 0, "program_change", "\"channel\": 0, \"program\": 73");
  f.Add(2, 0, "control_change", "\"channel\": 0, \"control\": 10, \"value\": 127");
  f.Add(2, 0, "pitchwheel", "\"channel\": 0, \"pitch\": 0");
  // Under the first note: a pan event; a bend that moves, counted; then a program not followed.
  f.Add(2, 240, "control_change", "\"channel\": 0, \"control\": 10, \"value\": 0");
  f.Add(2, 300, "pitchwheel", "\"channel\": 0, \"pitch\": 100");
  f.Add(2, 360, "pitchwheel", "\"channel\": 0, \"pitch\": 0");
  f.Add(2, 480, "program_change", "\"channel\": 0, \"program\": 0");
  Song song;
  const MidiImportReport report = ImportMido(f, song);
  EXPECT_EQ(song.tracks[0].settings.wave_index, MidiImportWave(73));
  EXPECT_EQ(report.program_changes, 1);
  EXPECT_EQ(report.bends_not_followed, 1);
  EXPECT_EQ(report.pan_events, 1);
  EXPECT_EQ(song.tracks[0].settings.freq_adjust, 1000);
  EXPECT_EQ(ListOf(song, 0),
            (std::vector<EventSpec>{
                {0, 36, 4, Vol(100), 12}, {2, NO, 1, NO, 0}, {4, 38, 4, Vol(100), 0}}));
}

TEST_F(MidiImport, LinesOutsideTheKeysMoveByOctaves) {
  MidoFile high;
  high.Note(0, 0, 120, 0, 127, 100);
  high.Note(0, 120, 120, 0, 120, 100);
  Song moved;
  MidiImportReport report = ImportMido(high, moved);
  EXPECT_EQ(report.lines_moved, 1);
  EXPECT_EQ(ListOf(moved, 0)[0].key, 127 - 24 - 12);
  EXPECT_EQ(report.outside_keys, 0);
}

}  // namespace

namespace {

TEST_F(MidiImport, EventsPastAPoolAreCounted) {
  MidoFile f;
  for (int i = 0; i < 6; ++i)
    f.Note(0, i * 240, 240, 0, 60, 100);  // two steps each
  // A pan change under the third note: the fourth event of the track, the last in a pool of
  // four; the three notes after it do not fit.
  f.Add(0, 2 * 240 + 60, "control_change", "\"channel\": 0, \"control\": 10, \"value\": 0");
  for (int i = 0; i < 5; ++i)
    f.Note(0, i * 240, 60, 9, 36, 100);
  const fs::path path = dir / "in.mid";
  ASSERT_TRUE(mido_test::WriteWithMido(f, path.string()));
  const std::vector<uint8_t> bytes = FileBytes(path);
  Song song;
  MidiImportReport report;
  MidiReadError error;
  ASSERT_EQ(ImportMidiBytes(bytes, song, report, error, 4), MidiImportResult::OK);
  EXPECT_EQ(song.note_capacity, 4);
  EXPECT_EQ(report.notes, 3);
  EXPECT_EQ(report.pan_events, 1);
  EXPECT_EQ(report.past_capacity, 3 + 1);
  EXPECT_EQ(report.pans_past_capacity, 0);
  EXPECT_EQ(report.drum_hits, 4);
  EXPECT_EQ(ListOf(song, 0).back().pos, 5);  // the pan change, the last event kept
  for (int t = 0; t < TRACK_COUNT; ++t)
    EXPECT_EQ(CheckTrack(song, t), "") << t;
}

}  // namespace
