// The MIDI export read back by an independent reader (python3-mido): the notes at their ticks
// with their lengths, channels and velocities, the loop passes unrolled, notes cut by the next
// one and held across the loop's jump, drums on channel 10, programs, pans, pitch-bends, the
// tempo, the tracks left out; the same song played by the real sequencer and voices; and the
// refusals and failures that leave no file.

#include "player/midi_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/audio/engine.h"
#include "player/play_state.h"
#include "player/song_export.h"
#include "song/safe_file.h"
#include "song/song.h"
#include "sound/sound_tables.h"
#include "sound/wave_names.h"
#include "tests/player/mido_reader.h"
#include "tests/player/sound_setup.h"
#include "tests/song/song_recorder.h"

namespace {

namespace fs = std::filesystem;
using mido_test::MidiRead;
using mido_test::Note;
using mido_test::NotesOf;
using mido_test::PansOf;
using mido_test::TicksOf;
using mido_test::TrackNamed;
using mido_test::ValuesOf;
using Values = std::vector<std::pair<int64_t, int>>;

constexpr uint8_t NO = UNSET;
constexpr int64_t STEP = MIDI_TICKS_PER_STEP;

class MidiExport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("murvane-midi-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    song.InitDefaults();
    song.wait_ms = 100;
    song.loop_start = 0;
    song.loop_end = 0;  // no loop unless a case sets one
  }
  void TearDown() override {
    safe_file_calls = SystemSafeFileCalls();
    ClearExportCancel();
    fs::remove_all(dir);
  }

  // Exports the song and reads the file back with mido.
  MidiRead ExportAndRead(const MidiExportOptions& options = {}) {
    const std::string path = (dir / "song.mid").string();
    EXPECT_EQ(ExportSongToMidi(song, path, options), MidiExportResult::OK);
    MidiRead read = mido_test::ReadWithMido(path);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.type, 1);
    return read;
  }

  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
  Song song;
};

int WaveNamed(const char* name) {
  for (int i = 0; i <= MELODY_WAVE_MAX; ++i)
    if (std::string(wave_names[i]) == name) return i;
  ADD_FAILURE() << "no wave named " << name;
  return 0;
}

// Velocities of the levels used below: 127 x 10^(level / 4000), level in hundredths of a dB.
constexpr int VEL_MELODY_200 = 99;  // 200 x 8 - 2040 = -440
constexpr int VEL_MELODY_100 = 62;  // -1240
constexpr int VEL_DRUM_200 = 103;   // 200 x 8 - 1960 = -360
constexpr int VEL_DRUM_0 = 41;      // -1960

struct NotesCase {
  const char* what;
  std::function<void(Song&)> make;
  int passes;
  std::map<std::string, std::vector<Note>> expected;  // by track name
};

TEST_F(MidiExport, NotesSoundAsThePlayerPlaysThem) {
  const NotesCase cases[] = {
      {"a note from its step for its length, its velocity from the volume at its step",
       [](Song& s) {
         SetList(s, 0, {{2, 36, 3, 200, NO}});
       },
       1,
       {{"Track 0: Sine", {{2 * STEP, 3 * STEP, 0, 60, VEL_MELODY_200}}}}},
      {"a new note ends the one sounding",
       [](Song& s) {
         SetList(s, 0, {{0, 36, 8, NO, NO}, {4, 40, 2, NO, NO}});
       },
       1,
       {{"Track 0: Sine", {{0, 4 * STEP, 0, 60, 127}, {4 * STEP, 2 * STEP, 0, 64, 127}}}}},
      {"the loop passes unrolled",
       [](Song& s) {
         s.loop_end = 4;
         SetList(s, 1, {{0, 48, 1, NO, NO}, {2, 50, 1, NO, NO}});
       },
       3,
       {{"Track 1: Sine",
         {{0, STEP, 1, 72, 127},
          {2 * STEP, STEP, 1, 74, 127},
          {4 * STEP, STEP, 1, 72, 127},
          {6 * STEP, STEP, 1, 74, 127},
          {8 * STEP, STEP, 1, 72, 127},
          {10 * STEP, STEP, 1, 74, 127}}}}},
      {"a note held across the loop's jump runs its length",
       [](Song& s) {
         s.loop_start = 4;
         s.loop_end = 8;
         SetList(s, 0, {{7, 36, 3, NO, NO}});
       },
       2,
       // Step 7, then the jump to 4: it ends at the third step after, the loop's step 6. The
       // second pass's note is cut by the end of the export.
       {{"Track 0: Sine", {{7 * STEP, 3 * STEP, 0, 60, 127}, {11 * STEP, STEP, 0, 60, 127}}}}},
      {"a note held across the loop's jump is cut by the next note",
       [](Song& s) {
         s.loop_start = 4;
         s.loop_end = 8;
         SetList(s, 0, {{6, 36, 5, NO, NO}});
       },
       2,
       {{"Track 0: Sine", {{6 * STEP, 4 * STEP, 0, 60, 127}, {10 * STEP, 2 * STEP, 0, 60, 127}}}}},
      {"drums on channel 10, half a step, with their samples' notes and their volumes",
       [](Song& s) {
         s.tracks[9].settings.wave_index = 4;   // HiHatClose
         s.tracks[10].settings.wave_index = 8;  // Par2
         SetList(s, 8, {{0, 36, 1, NO, NO}, {2, 36, 1, 200, NO}, {4, 20, 1, NO, NO}});
         SetList(s, 9, {{1, 40, 1, 0, NO}});
         SetList(s, 10, {{3, 10, 1, NO, NO}});
       },
       1,
       {{"Track 8: BassDram",
         {{0, STEP / 2, 9, 36, 127},
          {2 * STEP, STEP / 2, 9, 36, VEL_DRUM_200},
          {4 * STEP, STEP / 2, 9, 36, VEL_DRUM_200}}},
        {"Track 9: HiHatClose", {{STEP, STEP / 2, 9, 42, VEL_DRUM_0}}},
        {"Track 10: Par2", {{3 * STEP, STEP / 2, 9, 76, 127}}}}},
      {"the velocity is the level of the buffer the note plays",
       [](Song& s) {
         SetList(s, 0,
                 {
                     {0, 36, 2, 100, NO},  // octave 3, copy 0 at volume 100
                     {2, 38, 2, NO, NO},   // same octave: the same buffer glides
                     {4, 38, 2, NO, NO},   // the same key again: copy 1, full level
                     {6, 50, 2, NO, NO},   // octave 4: its own buffer, full level
                     {8, 36, 2, NO, NO},   // octave 3, copy 1
                     {10, 36, 2, NO, NO},  // the same key: copy 0, still at volume 100
                     {13, NO, 1, 0, NO},   // the voice is silent: the volume is lost
                     {14, 36, 1, NO, NO},  // copy 0 as it was
                 });
       },
       1,
       {{"Track 0: Sine",
         {{0, 2 * STEP, 0, 60, VEL_MELODY_100},
          {2 * STEP, 2 * STEP, 0, 62, VEL_MELODY_100},
          {4 * STEP, 2 * STEP, 0, 62, 127},
          {6 * STEP, 2 * STEP, 0, 74, 127},
          {8 * STEP, 2 * STEP, 0, 60, 127},
          {10 * STEP, 2 * STEP, 0, 60, VEL_MELODY_100},
          {14 * STEP, STEP, 0, 60, VEL_MELODY_100}}}}},
  };
  for (const NotesCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.make(song);
    MidiExportOptions options;
    options.passes = c.passes;
    const MidiRead read = ExportAndRead(options);
    ASSERT_EQ(read.tracks.size(), c.expected.size() + 1);
    for (const auto& [name, notes] : c.expected) {
      const mido_test::Track* track = TrackNamed(read, name);
      ASSERT_NE(track, nullptr) << name;
      EXPECT_EQ(track->name, name);
      EXPECT_EQ(NotesOf(*track), notes) << name;
    }
    TearDown();
  }
}

TEST_F(MidiExport, PanIsController10WhereThePanATrackSoundsWithChanges) {
  SetList(song, 0,
          {
              {0, 36, 4, NO, 0},   // left
              {2, NO, 1, NO, 12},  // under the sounding note: right
              {5, NO, 1, NO, 3},   // on a silent voice: nothing
              {6, 36, 1, NO, NO},  // the same buffer, still right: nothing to send
              {7, 50, 1, NO, NO},  // another octave's buffer, at the centre
          });
  SetList(song, 8, {{0, 36, 1, NO, 9}, {1, NO, 1, NO, 9}, {2, NO, 1, NO, 6}, {3, 36, 1, NO, NO}});
  const MidiRead read = ExportAndRead();
  ASSERT_NE(TrackNamed(read, "Track 0"), nullptr);
  ASSERT_NE(TrackNamed(read, "Track 8"), nullptr);
  EXPECT_EQ(PansOf(*TrackNamed(read, "Track 0")),
            (Values{{0, 0}, {2 * STEP, 127}, {7 * STEP, 64}}));
  // A drum's pan is set whether or not it is hit.
  EXPECT_EQ(PansOf(*TrackNamed(read, "Track 8")), (Values{{0, 96}, {2 * STEP, 64}}));
  for (const mido_test::Message& m : TrackNamed(read, "Track 8")->messages)
    if (m.type == "control_change") {
      EXPECT_EQ(m.Get("channel"), 9);
    }
}

TEST_F(MidiExport, MelodyTracksHaveTheirChannelsAndAProgramFromTheirWave) {
  struct Case {
    int track;
    const char* wave;
    int program;
  };
  const Case cases[] = {
      {0, "Piano (1/8)", 0}, {1, "Electric piano", 4}, {2, "Harpsichord (1/10)", 6},
      {3, "Violin", 40},     {4, "Organ 8800000", 16}, {5, "Flute", 73},
      {6, "Trumpet", 56},    {7, "Square", 80},
  };
  for (const Case& c : cases) {
    song.tracks[c.track].settings.wave_index = uint8_t(WaveNamed(c.wave));
    SetList(song, c.track, {{c.track, 48, 1, NO, NO}});
  }
  const MidiRead read = ExportAndRead();
  ASSERT_EQ(read.tracks.size(), 9u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wave);
    const mido_test::Track& track = read.tracks[size_t(c.track) + 1];
    EXPECT_EQ(track.name, "Track " + std::to_string(c.track) + ": " + c.wave);
    EXPECT_EQ(ValuesOf(track, "program_change", "program"), (Values{{0, c.program}}));
    EXPECT_EQ(ValuesOf(track, "program_change", "channel"), (Values{{0, c.track}}));
    EXPECT_EQ(NotesOf(track), (std::vector<Note>{{c.track * STEP, STEP, c.track, 72, 127}}));
  }
  // Every wave of the table gets a program.
  for (int w = 0; w <= MELODY_WAVE_MAX; ++w) {
    EXPECT_GE(MidiProgramOfWave(w), 0) << wave_names[w];
    EXPECT_LE(MidiProgramOfWave(w), 127) << wave_names[w];
  }
}

TEST_F(MidiExport, TuningIsAPitchBendBeforeEachNoteThatNeedsAnother) {
  song.tracks[0].settings.freq_adjust = 1900;
  song.tracks[1].settings.freq_adjust = 100;
  song.tracks[2].settings.freq_adjust = 1000;
  // 1900 adds 900 samples a second: at the lowest C (8352) +1.77 semitones, at the C of the
  // fourth octave (33408) +0.46; 100 at the lowest C -1.97.
  SetList(song, 0, {{0, 0, 1, NO, NO}, {1, 48, 1, NO, NO}, {2, 48, 1, NO, NO}, {3, 0, 1, NO, NO}});
  SetList(song, 1, {{0, 0, 1, NO, NO}});
  SetList(song, 2, {{0, 0, 1, NO, NO}, {1, 48, 1, NO, NO}});
  const MidiRead read = ExportAndRead();
  ASSERT_EQ(read.tracks.size(), 4u);
  EXPECT_EQ(ValuesOf(read.tracks[1], "pitchwheel", "pitch"),
            (Values{{0, 7257}, {STEP, 1885}, {3 * STEP, 7257}}));
  EXPECT_EQ(ValuesOf(read.tracks[2], "pitchwheel", "pitch"), (Values{{0, -8085}}));
  EXPECT_TRUE(ValuesOf(read.tracks[3], "pitchwheel", "pitch").empty());
  // The notes keep their numbers; each bend comes before its note-on.
  EXPECT_EQ(NotesOf(read.tracks[1])[1], (Note{STEP, STEP, 0, 72, 127}));
  for (const mido_test::Track* track : {&read.tracks[1], &read.tracks[2]}) {
    for (size_t i = 0; i < track->messages.size(); ++i) {
      if (track->messages[i].type != "pitchwheel") continue;
      ASSERT_LT(i + 1, track->messages.size());
      EXPECT_EQ(track->messages[i + 1].type, "note_on");
      EXPECT_EQ(track->messages[i + 1].tick, track->messages[i].tick);
    }
  }
}

TEST_F(MidiExport, TheTempoGivesEveryStepTheWaitsLength) {
  struct Case {
    int wait_ms, beats_per_bar, steps_per_beat;
    int tempo, ticks_per_beat;
  };
  const Case cases[] = {
      {125, 4, 4, 500000, 480},
      {61, 3, 3, 183000, 360},
      {2000, 4, 6, 12000000, 720},
      {60, 4, 2, 120000, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait_ms);
    SetUp();
    song.wait_ms = uint16_t(c.wait_ms);
    song.beats_per_bar = uint8_t(c.beats_per_bar);
    song.steps_per_beat = uint8_t(c.steps_per_beat);
    song.loop_end = 20;
    SetList(song, 0, {{3, 40, 2, NO, NO}});
    MidiExportOptions options;
    options.passes = 2;
    const MidiRead read = ExportAndRead(options);
    ASSERT_GE(read.tracks.size(), 1u);
    EXPECT_EQ(read.ticks_per_beat, c.ticks_per_beat);
    EXPECT_EQ(ValuesOf(read.tracks[0], "set_tempo", "tempo"), (Values{{0, c.tempo}}));
    EXPECT_EQ(ValuesOf(read.tracks[0], "time_signature", "numerator"),
              (Values{{0, c.beats_per_bar}}));
    EXPECT_EQ(ValuesOf(read.tracks[0], "time_signature", "denominator"), (Values{{0, 4}}));
    // A step's ticks last exactly the wait: tempo / ticks_per_beat microseconds a tick.
    EXPECT_EQ(int64_t(c.tempo) * STEP, int64_t(c.wait_ms) * 1000 * read.ticks_per_beat);
    // Every track ends with the export's 40 steps, and mido's length is theirs.
    for (const mido_test::Track& t : read.tracks)
      EXPECT_EQ(TicksOf(t, "end_of_track"), std::vector<int64_t>{40 * STEP});
    EXPECT_NEAR(read.length, 40 * c.wait_ms / 1000.0, 1e-6);
    TearDown();
  }
}

TEST_F(MidiExport, TracksWithoutNotesAreLeftOut) {
  song.loop_end = 4;
  SetList(song, 0, {{0, 36, 1, NO, NO}});
  SetList(song, 2, {{0, NO, 1, 100, 3}, {1, NO, 1, 200, NO}});  // pan and volume only
  SetList(song, 3, {{1, 36, 1, NO, NO}});                       // muted below
  SetList(song, 4, {{6, 36, 1, NO, NO}});                       // past the loop end
  SetList(song, 5, {{-2, 36, 1, NO, NO}});                      // before step 0
  SetList(song, 6, {{1, 36, 1, NO, NO}});
  song.tracks[6].settings.wave_index = 200;  // no such wave: silent
  SetList(song, 11, {{2, NO, 1, NO, 0}});    // a drum's pan only
  SetList(song, 12, {{2, 36, 1, NO, NO}});   // muted below
  MidiExportOptions options;
  options.sounding_tracks = ALL_TRACKS & ~TrackBit(3) & ~TrackBit(12);
  const MidiRead read = ExportAndRead(options);
  std::vector<std::string> names;
  for (const mido_test::Track& t : read.tracks)
    names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"", "Track 0: Sine"}));

  // An empty song: the conductor alone, zero steps long.
  SetUp();
  const MidiRead empty = ExportAndRead();
  ASSERT_EQ(empty.tracks.size(), 1u);
  EXPECT_EQ(empty.length, 0);
}

// The same random song through the real sequencer and voices: at every step the notes the
// MIDI file has sounding are the voices' sounding keys, and each note-on has the velocity of
// the level and the pan the voice's buffer then has.
TEST_F(MidiExport, FollowsTheRealSequencerAndVoicesStepByStep) {
  PrepareSongVoices(song);
  song.wait_ms = 100;
  song.loop_start = 16;
  song.loop_end = 48;
  std::mt19937 random(21);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  for (int track = 0; track < 10; ++track) {  // melody 0..7, drums 8 and 9
    std::vector<EventSpec> events;
    for (int pos = 0; pos < 60; ++pos) {
      if (pick(3) != 0) continue;
      EventSpec e{pos, NO, 1, NO, NO};
      if (pick(4) != 0) e.key = uint8_t(24 + pick(4) * 12 + pick(3));  // few keys, repeats
      e.length = uint8_t(1 + pick(12));
      if (pick(2)) e.volume = uint8_t(pick(255));
      if (pick(3) == 0) e.pan = uint8_t(pick(13));
      events.push_back(e);
    }
    SetList(song, track, events);
  }
  MidiExportOptions options;
  options.passes = 3;
  const MidiRead read = ExportAndRead(options);
  const uint64_t steps = ExportSteps(song, options.passes);
  ASSERT_EQ(steps, 48u + 2 * 32);

  std::map<int, const mido_test::Track*> by_track;
  for (const mido_test::Track& t : read.tracks)
    if (t.name.rfind("Track ", 0) == 0) by_track[std::stoi(t.name.substr(6))] = &t;
  ASSERT_EQ(by_track.size(), 10u);

  // The MIDI state of a track at a tick, after every message at or before it.
  struct Heard {
    std::vector<int> notes;
    int pan = 64;
    int velocity_on_here = -1;  // a note-on at exactly this tick
  };
  auto heard_at = [](const mido_test::Track& t, int64_t tick) {
    Heard h;
    for (const mido_test::Message& m : t.messages) {
      if (m.tick > tick) break;
      if (m.type == "note_on") {
        h.notes.push_back(m.Get("note"));
        if (m.tick == tick) h.velocity_on_here = m.Get("velocity");
      } else if (m.type == "note_off") {
        auto at = std::find(h.notes.begin(), h.notes.end(), m.Get("note"));
        if (at != h.notes.end()) h.notes.erase(at);
      } else if (m.type == "control_change" && m.Get("control") == 10) {
        h.pan = m.Get("value");
      }
    }
    return h;
  };
  auto pan_value = [](int32_t hundredths) {
    for (int p = 0; p <= PAN_MAX; ++p)
      if (PanHundredths(p) == hundredths) return MidiPanValue(p);
    return -1;
  };

  SeekPlayPosition(song, 0);
  for (uint64_t step = 0; step < steps; ++step) {
    const int32_t pos = play_state.play_step;
    bool hit[TRACK_COUNT] = {};
    for (int t = 0; t < TRACK_COUNT; ++t) {
      const NoteEvent* e = play_state.next_event[t];
      hit[t] = e && e->pos == pos && e->key != UNSET;
    }
    {
      std::lock_guard<std::recursive_mutex> lock(EngineMutex());
      PlayStep(song);
    }
    const int64_t tick = int64_t(step) * STEP;
    for (const auto& [t, track] : by_track) {
      SCOPED_TRACE("step " + std::to_string(step) + " track " + std::to_string(t));
      const Heard h = heard_at(*track, tick);
      if (t < MELODY_TRACK_COUNT) {
        const int key = SoundingKey(t);
        if (key == SILENT_KEY) {
          EXPECT_TRUE(h.notes.empty());
          continue;
        }
        EXPECT_EQ(h.notes, std::vector<int>{MIDI_NOTE_OF_KEY_0 + key});
        const SoundBufferState b = MelodyBufferState(t, key / 12, AltIndex(t));
        EXPECT_EQ(h.pan, pan_value(b.pan));
        if (hit[t]) {
          EXPECT_EQ(h.velocity_on_here, MidiVelocityOfLevel(b.volume));
        }
      } else if (hit[t]) {
        const SoundBufferState b = DrumBufferState(t - MELODY_TRACK_COUNT);
        EXPECT_EQ(h.velocity_on_here, MidiVelocityOfLevel(b.volume));
        EXPECT_EQ(h.pan, pan_value(b.pan));
      }
    }
  }
  // Nothing sounds once the export has ended.
  for (const auto& [t, track] : by_track)
    EXPECT_TRUE(heard_at(*track, int64_t(steps) * STEP).notes.empty()) << t;
}

TEST_F(MidiExport, TheVelocityCurveIsTheSquareRootOfTheMixersAmplitude) {
  EXPECT_EQ(MidiVelocityOfLevel(0), 127);
  EXPECT_EQ(MidiVelocityOfLevel(-8), 126);    // melody volume 254
  EXPECT_EQ(MidiVelocityOfLevel(-2040), 39);  // melody volume 0
  EXPECT_EQ(MidiVelocityOfLevel(-1960), 41);  // drum volume 0
  EXPECT_EQ(MidiVelocityOfLevel(-10000), 1);  // never 0, which would be a note-off
  for (int32_t level = -10000; level < 0; level += 10)
    EXPECT_LE(MidiVelocityOfLevel(level), MidiVelocityOfLevel(level + 10));
}

// A game's loop: the intro and one pass, controller 111 and the loopStart marker at the loop
// start, loopEnd and the end at the loop end, the notes those of one pass with the notes
// sounding at the loop end ended there.
TEST_F(MidiExport, AGamesLoopIsMarkedWithController111AndMarkers) {
  const struct {
    const char* what;
    int32_t loop_start, loop_end;
  } cases[] = {
      {"the loop at 0, no intro", 0, 16},
      {"a long intro", 48, 64},
      {"a loop of one measure", 16, 32},
      {"the loop beyond the last note", 40, 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    song.loop_start = c.loop_start;
    song.loop_end = c.loop_end;
    // A note held across the loop end, a drum on it, a note in the intro (where there is one).
    SetList(song, 0, {{2, 36, 4, NO, NO}, {c.loop_end - 2, 40, 8, NO, NO}});
    SetList(song, 8, {{0, 0, 1, NO, NO}, {c.loop_end - 1, 0, 1, NO, NO}});
    MidiExportOptions plain;
    const MidiRead one_pass = ExportAndRead(plain);
    MidiExportOptions loop;
    loop.game_loop = true;
    const MidiRead read = ExportAndRead(loop);
    ASSERT_FALSE(read.tracks.empty());
    const mido_test::Track& conductor = read.tracks[0];
    const int64_t start = c.loop_start * STEP, end = c.loop_end * STEP;
    std::vector<std::pair<int64_t, int>> loop_controls;
    for (const mido_test::Message& m : conductor.messages)
      if (m.type == "control_change" && m.Get("control") == MIDI_LOOP_START_CONTROLLER)
        loop_controls.push_back({m.tick, m.Get("channel")});
    EXPECT_EQ(loop_controls, (std::vector<std::pair<int64_t, int>>{{start, 0}}));
    std::vector<std::pair<int64_t, std::string>> markers;
    for (const mido_test::Message& m : conductor.messages)
      if (m.type == "marker")
        markers.push_back({m.tick, m.fields.value("text").toString().toStdString()});
    EXPECT_EQ(markers, (std::vector<std::pair<int64_t, std::string>>{{start, "loopStart"},
                                                                     {end, "loopEnd"}}));
    // The file ends at the loop end, every note off by then, and holds the notes of one pass.
    ASSERT_EQ(read.tracks.size(), one_pass.tracks.size());
    for (size_t t = 0; t < read.tracks.size(); ++t) {
      EXPECT_EQ(TicksOf(read.tracks[t], "end_of_track"), std::vector<int64_t>{end});
      if (t > 0) {
        EXPECT_EQ(NotesOf(read.tracks[t]), NotesOf(one_pass.tracks[t]));
      }
      for (const Note& n : NotesOf(read.tracks[t]))
        EXPECT_LE(n.tick + n.length, end);
    }
  }
}

TEST_F(MidiExport, RefusalsWriteNothing) {
  std::ofstream(dir / "song.mid") << "older contents";
  struct Case {
    const char* what;
    std::function<void(Song&, MidiExportOptions&)> make;
    MidiExportResult result;
  };
  const Case cases[] = {
      {"no passes", [](Song&, MidiExportOptions& o) { o.passes = 0; },
       MidiExportResult::BAD_REQUEST},
      {"100 passes", [](Song&, MidiExportOptions& o) { o.passes = 100; },
       MidiExportResult::BAD_REQUEST},
      {"a wait of 0", [](Song& s, MidiExportOptions&) { s.wait_ms = 0; },
       MidiExportResult::BAD_TEMPO},
      {"a beat longer than a tempo can say",
       [](Song& s, MidiExportOptions&) {
         s.wait_ms = 65535;
         s.steps_per_beat = 255;
       },
       MidiExportResult::BAD_TEMPO},
      {"more steps than ticks can count",
       [](Song& s, MidiExportOptions&) { s.loop_end = int32_t(MIDI_MAX_TICK / STEP) + 1; },
       MidiExportResult::TOO_LONG},
      {"a cancel asked for", [](Song&, MidiExportOptions&) { RequestExportCancel(); },
       MidiExportResult::CANCELLED},
      {"a game's loop of a song without a loop range",
       [](Song&, MidiExportOptions& o) { o.game_loop = true; }, MidiExportResult::NO_LOOP},
      {"a game's loop of a song whose loop starts at its end",
       [](Song& s, MidiExportOptions& o) {
         s.loop_start = s.loop_end = 16;
         o.game_loop = true;
       },
       MidiExportResult::NO_LOOP},
      {"a game's loop with two passes",
       [](Song& s, MidiExportOptions& o) {
         s.loop_end = 16;
         o.game_loop = true;
         o.passes = 2;
       },
       MidiExportResult::BAD_REQUEST},
  };
  const std::vector<std::string> names = FolderNames();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    song.InitDefaults();
    song.loop_end = 0;
    SetList(song, 0, {{0, 36, 1, NO, NO}});
    MidiExportOptions options;
    c.make(song, options);
    EXPECT_EQ(ExportSongToMidi(song, (dir / "song.mid").string(), options), c.result);
    ClearExportCancel();
    EXPECT_EQ(FolderNames(), names);
    std::ifstream in(dir / "song.mid");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "older contents");
  }
  // The largest export that fits is written.
  song.InitDefaults();
  song.loop_end = int32_t(MIDI_MAX_TICK / STEP);
  SetList(song, 0, {{0, 36, 1, NO, NO}});
  EXPECT_EQ(ExportSongToMidi(song, (dir / "long.mid").string(), {}), MidiExportResult::OK);
}

TEST_F(MidiExport, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  SetList(song, 0, {{0, 36, 1, NO, NO}});
  std::ofstream(dir / "song.mid") << "older contents";
  const std::vector<std::string> names = FolderNames();
  safe_file_calls.sync = [](int) { return errno = ENOSPC, -1; };
  EXPECT_EQ(ExportSongToMidi(song, (dir / "song.mid").string(), {}),
            MidiExportResult::WRITE_FAILED);
  EXPECT_EQ(FolderNames(), names);
  std::ifstream in(dir / "song.mid");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "older contents");
  safe_file_calls = SystemSafeFileCalls();
  EXPECT_EQ(ExportSongToMidi(song, (dir / "nosuch" / "song.mid").string(), {}),
            MidiExportResult::CANNOT_CREATE);
  EXPECT_FALSE(fs::exists(dir / "nosuch"));
}

TEST(MidiFileName, MidAndMidiInAnyCase) {
  for (const char* yes : {"a.mid", "a.MID", "b/c.Midi", "x.tar.midi", ".mid"})
    EXPECT_TRUE(IsMidiFileName(yes)) << yes;
  for (const char* no : {"a.wav", "a.mid.wav", "mid", "a.midx", "a.mi", "x.mid/song", "amid"})
    EXPECT_FALSE(IsMidiFileName(no)) << no;
}

}  // namespace
