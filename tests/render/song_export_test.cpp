// The export shared by murvane-render and the menu command: how many steps it plays, how the
// last sounds ring out, that earlier sound state cannot leak into the file, and that a failed
// export leaves the folder exactly as it was.

#include "player/song_export.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "player/audio_format.h"
#include "player/play_state.h"
#include "player/play_timer.h"
#include "player/song_render.h"
#include "song/song.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"
#include "sound/note_preview.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"
#include "tests/render/export_fixture.h"

namespace {

using namespace export_test;

constexpr uint64_t STEP_FRAMES = 6144;  // the default 128 ms at 48 kHz
constexpr uint64_t RING_OUT_MAX = 2 * 48000;
constexpr uint8_t CRASH = 6;  // the drum sample index of the cymbal, the longest one

struct SongExport : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(LoadWaveTableFrom(MURVANE_WAVE_FILE), 1);
    song.InitDefaults();
  }
  void TearDown() override { SoundShutdown(); }

  void SetLoop(int32_t start, int32_t end) {
    song.loop_start = start;
    song.loop_end = end;
  }

  // Exports into `name` in the scratch folder and reads it back.
  Wav Export(const char* name, int passes = 1) {
    ExportOptions options;
    options.passes = passes;
    EXPECT_EQ(ExportSongToFile(song, (scratch / name).string(), options), ExportResult::OK);
    Wav wav;
    EXPECT_TRUE(ReadWav(scratch / name, wav));
    return wav;
  }

  Song song;
  ScratchFolder scratch;
};

bool SilentFrom(const Wav& w, uint64_t frame) {
  for (size_t i = size_t(2 * frame); i < w.samples.size(); ++i)
    if (w.samples[i] != 0) return false;
  return true;
}

TEST_F(SongExport, StepsFollowTheLoopOrTheLastEvent) {
  struct Case {
    const char* what;
    int32_t loop_start, loop_end;
    int passes;
    uint64_t steps;
  };
  // Events: a melody note at 10 held 6 steps (to 16), a drum hit at 14, a key-less pan change
  // at 12, and an event before step 0 that a play from step 0 never reaches.
  SetList(song, 0, {{-4, 40, 200}, {10, 40, 6}, {12, UNSET, 1, UNSET, 3}});
  SetList(song, 8, {{14, 36, 1}});
  const Case cases[] = {
      {"one pass to the loop end", 16, 48, 1, 48},
      {"three passes", 16, 48, 3, 48 + 2 * 32},
      {"a loop from before step 0", -16, 16, 2, 16 + 32},
      {"a loop of one step", 47, 48, 4, 48 + 3},
      {"no loop: start at its end", 48, 48, 5, 16},
      {"no loop: start after its end", 60, 48, 1, 16},
      {"no loop: the end at step 0", -8, 0, 2, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLoop(c.loop_start, c.loop_end);
    EXPECT_EQ(ExportSteps(song, c.passes), c.steps);
  }
  // A drum hit or a key-less change ends with its step; the longest reach wins.
  SetLoop(0, 0);
  SetList(song, 9, {{30, 36, 1}});
  EXPECT_EQ(ExportSteps(song, 1), 31u);
  SetList(song, 1, {{25, UNSET, 1, 100, UNSET}, {28, 50, 10}});
  EXPECT_EQ(ExportSteps(song, 1), 38u);
  // Tracks that do not sound do not lengthen the play.
  EXPECT_EQ(ExportSteps(song, 1, TrackMask(ALL_TRACKS & ~TrackBit(1))), 31u);
  EXPECT_EQ(ExportSteps(song, 1, TrackBit(1)), 38u);
  EXPECT_EQ(ExportSteps(song, 1, 0), 0u);
  Song empty;
  empty.InitDefaults();
  empty.loop_end = 0;
  EXPECT_EQ(ExportSteps(empty, 1), 0u);
}

TEST_F(SongExport, TheLastSoundsRingOutForAtMostTwoSeconds) {
  SetLoop(0, 0);
  // Nothing sounds at the end: the file ends with the last step.
  SetList(song, 8, {{0, 36, 1}});
  SetList(song, 9, {{2, UNSET, 1, UNSET, 3}});
  Wav w = Export("quiet_end.wav");
  EXPECT_EQ(w.Frames(), 3 * STEP_FRAMES);

  // A melody note held to the end is released as on stop: its pass runs out at once.
  SetList(song, 8, {});
  SetList(song, 9, {});
  SetList(song, 0, {{0, 48, 4}});
  w = Export("held_note.wav");
  ASSERT_GT(w.Frames(), 4 * STEP_FRAMES);
  EXPECT_LE(w.Frames(), 4 * STEP_FRAMES + 512);
  EXPECT_FALSE(SilentFrom(w, 4 * STEP_FRAMES - 16));

  // A cymbal hit plays to its end: 31512 samples at 28900 Hz (key 36).
  SetList(song, 0, {});
  song.tracks[8].settings.wave_index = CRASH;
  SetList(song, 8, {{0, 36, 1}});
  const uint64_t cymbal_frames = 31512ull * 48000 / 28900;
  w = Export("cymbal.wav");
  EXPECT_GE(w.Frames(), cymbal_frames);
  EXPECT_LT(w.Frames(), cymbal_frames + 256);
  EXPECT_FALSE(SilentFrom(w, cymbal_frames - 2000));

  // The same cymbal at the lowest key (100 samples a second) would ring for minutes.
  SetList(song, 8, {{0, 0, 1}});
  w = Export("endless.wav");
  EXPECT_EQ(w.Frames(), STEP_FRAMES + RING_OUT_MAX);
}

// Whatever the engine did before (previews, pan and volume left on the voices, a play stopped
// half-way, another rate), the file is the same as from a fresh engine.
TEST_F(SongExport, EarlierSoundStateDoesNotReachTheFile) {
  MakeDemoSong(song);
  const std::vector<uint8_t> fresh_bytes = (Export("fresh.wav", 2), ReadAll(scratch / "fresh.wav"));

  SoundShutdown();
  ASSERT_EQ(SoundInit(SoundOutput::OFFLINE, 22050), 1);
  BuildSongVoices(song);
  StartOfflinePlay(song, 20);
  int16_t piece[2 * 1000];
  RenderOffline(piece, 1000);
  StopPlayTimer();  // a play stopped half-way, its notes still sounding
  PreviewNote(50, 9, 1000);
  PreviewNote(40, 0, 1000);
  MelodyControl(60, MELODY_NOTE_ON, 1, 1000);
  MelodySetPan(0, 1);
  DrumSetPan(12, 0);
  DrumSetVolume(0, 1);
  play_state.hold_count[0] = 7;
  play_state.play_step = 33;

  Export("again.wav", 2);
  EXPECT_TRUE(ReadAll(scratch / "again.wav") == fresh_bytes);
}

TEST_F(SongExport, AFailedExportLeavesTheFolderAsItWas) {
  struct Case {
    const char* what;
    std::function<void(Song&, ExportOptions&)> prepare;
    const char* target;
    ExportResult result;
    std::function<void()> undo;
  };
  const auto nothing = [] {};
  const Case cases[] = {
      {"no passes", [](Song&, ExportOptions& o) { o.passes = 0; }, "old.wav",
       ExportResult::BAD_REQUEST, nothing},
      {"a hundred passes", [](Song&, ExportOptions& o) { o.passes = 100; }, "old.wav",
       ExportResult::BAD_REQUEST, nothing},
      {"a rate the mixer refuses", [](Song&, ExportOptions& o) { o.rate = 7999; }, "old.wav",
       ExportResult::BAD_REQUEST, nothing},
      {"longer than a WAV file holds",
       [](Song& s, ExportOptions&) {
         s.wait_ms = 65535;
         s.loop_start = 0;
         s.loop_end = 4080;
       },
       "old.wav", ExportResult::TOO_LONG, nothing},
      {"cancelled at once",
       [](Song&, ExportOptions& o) { o.progress = [](uint64_t, uint64_t) { return false; }; },
       "old.wav", ExportResult::CANCELLED, nothing},
      {"cancelled half-way",
       [](Song&, ExportOptions& o) {
         o.progress = [](uint64_t done, uint64_t total) { return done < total / 2; };
       },
       "old.wav", ExportResult::CANCELLED, nothing},
      {"a cancel requested before", [](Song&, ExportOptions&) { RequestExportCancel(); }, "old.wav",
       ExportResult::CANCELLED, ClearExportCancel},
      {"a cancel requested half-way",
       [](Song&, ExportOptions& o) {
         o.progress = [](uint64_t done, uint64_t total) {
           if (done >= total / 2) RequestExportCancel();
           return true;
         };
       },
       "old.wav", ExportResult::CANCELLED, ClearExportCancel},
      {"an output running", [](Song&, ExportOptions&) { ASSERT_EQ(StartNullOutput(), 1); },
       "old.wav", ExportResult::SOUND_BUSY, [] { StopNullOutput(); }},
      {"a folder that does not exist", [](Song&, ExportOptions&) {}, "nosuch/out.wav",
       ExportResult::CANNOT_CREATE, nothing},
      {"a folder as the target", [](Song&, ExportOptions&) {}, "sub.wav",
       ExportResult::CANNOT_CREATE, nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeDemoSong(song);
    std::ofstream(scratch / "old.wav") << "older contents";
    fs::create_directories(scratch / "sub.wav");
    const std::vector<std::string> names = FolderNames(scratch.path());
    ExportOptions options;
    c.prepare(song, options);
    EXPECT_EQ(ExportSongToFile(song, (scratch.path() / c.target).string(), options), c.result);
    c.undo();
    EXPECT_EQ(FolderNames(scratch.path()), names);
    const std::vector<uint8_t> old = ReadAll(scratch / "old.wav");
    EXPECT_EQ(std::string(old.begin(), old.end()), "older contents");
  }
}

std::atomic<int> cancel_signals_handled{0};

void CancelOnSignal(int) {
  RequestExportCancel();
  ++cancel_signals_handled;
}

// The program's signal handler asks the export to stop through RequestExportCancel. The
// signal lands on any of the process's threads (here one of its own, as the file is written
// on the export's thread) and the export ends at its next piece, leaving the folder as it was;
// once the request is taken back an export runs again.
TEST_F(SongExport, ASignalHandlerOnAnyThreadCancelsTheExportMidWrite) {
  MakeDemoSong(song);
  song.wait_ms = 1000;  // 53 minutes at 99 passes: far from done when the signal comes
  const fs::path out = scratch / "out";
  fs::create_directory(out);
  std::ofstream(out / "old.wav") << "older contents";
  struct sigaction action = {}, old_action;
  action.sa_handler = CancelOnSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGHUP, &action, &old_action), 0);
  cancel_signals_handled = 0;

  std::atomic<bool> sent{false};
  std::thread sender([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (OpenFileSizeIn(::getpid(), out) < (1 << 20) &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    sent = ::kill(::getpid(), SIGHUP) == 0;
  });
  ExportOptions options;
  options.passes = 99;
  const ExportResult result = ExportSongToFile(song, (out / "old.wav").string(), options);
  sender.join();
  sigaction(SIGHUP, &old_action, nullptr);

  EXPECT_TRUE(sent);
  EXPECT_EQ(cancel_signals_handled, 1);
  EXPECT_EQ(result, ExportResult::CANCELLED);
  EXPECT_EQ(FolderNames(out), std::vector<std::string>{"old.wav"});
  const std::vector<uint8_t> old = ReadAll(out / "old.wav");
  EXPECT_EQ(std::string(old.begin(), old.end()), "older contents");

  ClearExportCancel();
  song.wait_ms = DEMO_WAIT_MS;
  options.passes = 1;
  EXPECT_EQ(ExportSongToFile(song, (out / "old.wav").string(), options), ExportResult::OK);
}

// The steps may fit a WAVE file while the ring-out after them would not: such an export is
// refused at once, before a file is started, instead of rendering for hours and failing on
// the disk. At 9000 Hz and 1 ms a step, a step is exactly 9 frames, so the steps can end
// exactly where the largest file less the longest ring-out ends, or one step later.
TEST_F(SongExport, TooLongOnlyWithTheRingOutIsRefusedAtOnceAndExactlyAtTheLimitIsNot) {
  constexpr int RATE = 9000;
  constexpr uint64_t RING_OUT_FRAMES = EXPORT_RING_OUT_SECONDS * RATE;
  constexpr uint64_t LIMIT = WAV_MAX_FRAMES - RING_OUT_FRAMES;
  static_assert(LIMIT % 9 == 0);
  const struct {
    int32_t steps;
    uint64_t stepped_frames;
    ExportResult result;
  } cases[] = {
      {int32_t(LIMIT / 9), LIMIT, ExportResult::CANCELLED},  // accepted: cancelled at once
      {int32_t(LIMIT / 9 + 1), LIMIT + 9, ExportResult::TOO_LONG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    song.wait_ms = 1;
    SetLoop(0, c.steps);  // an empty song that plays to its loop end
    std::ofstream(scratch / "old.wav") << "older contents";
    const std::vector<std::string> names = FolderNames(scratch.path());
    std::vector<uint64_t> totals;
    ExportOptions options;
    options.rate = RATE;
    options.progress = [&totals](uint64_t, uint64_t total) {
      totals.push_back(total);
      return false;  // a started render stops at its first report
    };
    EXPECT_EQ(ExportSongToFile(song, (scratch / "old.wav").string(), options), c.result);
    ASSERT_EQ(MixRate(), RATE);
    EXPECT_EQ(FramesForSteps(song, ExportSteps(song, 1)), c.stepped_frames);
    EXPECT_LT(c.stepped_frames, WAV_MAX_FRAMES) << "the steps alone fit";
    // Refused: never started. Accepted: started, and reported the whole length first.
    EXPECT_EQ(totals, c.result == ExportResult::TOO_LONG ? std::vector<uint64_t>{}
                                                         : std::vector<uint64_t>{LIMIT});
    EXPECT_EQ(FolderNames(scratch.path()), names);
    const std::vector<uint8_t> old = ReadAll(scratch / "old.wav");
    EXPECT_EQ(std::string(old.begin(), old.end()), "older contents");
  }
}

TEST_F(SongExport, ProgressCountsTheSteppedFramesUpToTheEnd) {
  MakeDemoSong(song);
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  ExportOptions options;
  options.passes = 3;
  options.progress = [&calls](uint64_t done, uint64_t total) {
    calls.push_back({done, total});
    return true;
  };
  uint64_t frames = 0;
  ASSERT_EQ(ExportSongToFile(song, (scratch / "p.wav").string(), options, &frames),
            ExportResult::OK);
  const uint64_t total = DemoSteps(3) * 2928;
  EXPECT_EQ(frames, total);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), std::make_pair(uint64_t(0), total));
  EXPECT_EQ(calls.back(), std::make_pair(total, total));
  for (size_t i = 1; i < calls.size(); ++i)
    EXPECT_LE(calls[i - 1].first, calls[i].first);
}

}  // namespace
