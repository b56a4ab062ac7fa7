// The export and the offline render through the limiter: a quiet song is the same file with
// the limiter on and off, loud songs stay under the ceiling where they clipped, the notes
// start on the same frames and the files are as long, and murvane-render's --no-limit.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/dense_song.h"
#include "platform/audio/engine.h"
#include "platform/audio/limiter.h"
#include "player/play_state.h"
#include "player/play_timer.h"
#include "player/song_export.h"
#include "player/song_render.h"
#include "song/song.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"
#include "tests/render/export_fixture.h"
#include "tests/render/file_loudness.h"

namespace {

using namespace export_test;

struct LimiterExport : ::testing::Test {
  void SetUp() override { ASSERT_EQ(LoadWaveTableFrom(MURVANE_WAVE_FILE), 1); }
  void TearDown() override {
    SetMixLimiter(false);
    SoundShutdown();
  }

  // `title` is the tag murvane-render gives a song file of that name.
  Wav Export(const Song& song, bool limit, int rate = DEFAULT_MIX_RATE, int passes = 1,
             const std::string& title = "") {
    const fs::path path =
        scratch.path() / (std::to_string(files++) + (limit ? "-limited" : "-clipped") + ".wav");
    ExportOptions options;
    options.limit = limit;
    options.rate = rate;
    options.passes = passes;
    options.title = title;
    EXPECT_EQ(ExportSongToFile(song, path.string(), options), ExportResult::OK);
    Wav wav;
    EXPECT_TRUE(ReadWav(path, wav));
    return wav;
  }

  ScratchFolder scratch;
  int files = 0;
};

int Peak(const Wav& w) {
  int peak = 0;
  for (int16_t s : w.samples)
    peak = std::max(peak, std::abs(int(s)));
  return peak;
}

double ClippedShare(const Wav& w) {
  size_t clipped = 0;
  for (int16_t s : w.samples)
    clipped += s == 32767 || s == -32768;
  return double(clipped) / double(w.samples.size());
}

// The first sounding frame after each stretch of at least `gap` silent frames.
std::vector<uint64_t> Onsets(const Wav& w, uint64_t gap = 64) {
  std::vector<uint64_t> onsets;
  uint64_t silent = gap;
  for (uint64_t f = 0; f < w.Frames(); ++f) {
    if (w.samples[2 * f] == 0 && w.samples[2 * f + 1] == 0) {
      ++silent;
      continue;
    }
    if (silent >= gap) onsets.push_back(f);
    silent = 0;
  }
  return onsets;
}

// Every track busy on every step, every event at volume 200.
void MakeDenseLoudSong(Song& song) {
  song.InitDefaults();
  song.loop_start = 0;
  song.loop_end = 64;
  FillDenseSong(song, 64);
  for (Track& t : song.tracks) {
    for (NoteEvent* e = t.head; e; e = e->next)
      e->volume = 200;
  }
}

// Three melody tracks playing the same note on the same wave at full volume, in phase, every
// 16 steps, with silence between the notes; a bass drum hit beside every other one.
void MakeThreeInPhaseSong(Song& song) {
  song.InitDefaults();
  song.loop_start = 0;
  song.loop_end = 0;
  const std::vector<EventSpec> notes = {
      {0, 40, 3, 255, 6}, {16, 45, 3, 255, 6}, {32, 40, 3, 255, 6}, {48, 52, 3, 255, 6}};
  for (int t = 0; t < 3; ++t)
    SetList(song, t, notes);
  SetList(song, 8, {{16, 36, 1, 255, 6}, {48, 36, 1, 255, 6}});
}

TEST_F(LimiterExport, AQuietSongIsTheSameFileWithTheLimiterOnAndOff) {
  Song song;
  MakeDemoSong(song);
  for (int rate : {48000, 44100}) {
    SCOPED_TRACE(rate);
    const Wav clipped = Export(song, false, rate, 2);
    ASSERT_LT(Peak(clipped), LimiterCeilingSample());  // nothing to limit
    EXPECT_GT(Peak(clipped), 2000);
    const Wav limited = Export(song, true, rate, 2);
    EXPECT_EQ(limited.samples, clipped.samples);
  }
}

TEST_F(LimiterExport, TheOfflineRenderStartsOnTheMixsFirstFrameWithTheLimiterOn) {
  Song song;
  MakeDemoSong(song);
  const uint64_t frames = 40000;
  const auto render = [&](bool limit) {
    SoundShutdown();
    EXPECT_EQ(SoundInit(SoundOutput::OFFLINE), 1);
    BuildSongVoices(song);
    SetMixLimiter(limit);
    std::vector<int16_t> out;
    EXPECT_EQ(RenderSong(song, 16, frames, out), 1);
    return out;
  };
  const std::vector<int16_t> clipped = render(false);
  const std::vector<int16_t> limited = render(true);
  ASSERT_EQ(limited.size(), 2 * frames);
  EXPECT_NE(std::count(clipped.begin(), clipped.begin() + 200, 0), 200);  // sound at once
  EXPECT_EQ(limited, clipped);
}

TEST_F(LimiterExport, LoudSongsStayUnderTheCeilingWhereTheyClippedAndKeepTheirLength) {
  struct Case {
    const char* what;
    void (*make)(Song&);
    double clipped_at_least;  // the share of samples the mixer alone clips
  };
  const Case cases[] = {
      {"sixteen dense tracks at volume 200", MakeDenseLoudSong, 0.001},
      {"three voices in phase", MakeThreeInPhaseSong, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Song song;
    c.make(song);
    const Wav clipped = Export(song, false);
    EXPECT_GT(ClippedShare(clipped), c.clipped_at_least);
    const Wav limited = Export(song, true);
    EXPECT_EQ(limited.Frames(), clipped.Frames());
    EXPECT_LE(Peak(limited), LimiterCeilingSample());
    EXPECT_GT(Peak(limited), LimiterCeilingSample() - 1000);
    // The waveform between the samples too (libebur128's 4x oversampled meter).
    const Loudness measured = LoudnessOfSamples(limited.samples, 48000);
    EXPECT_LE(measured.true_peak_dbtp, LIMITER_DEFAULT_CEILING_DB);
  }
}

// The largest |sample| of a file as its format's own decoder (through libsndfile) gives it,
// in floats, so that nothing over full scale is clipped on the way: 1 is full scale.
double DecodedPeak(const fs::path& path) {
  SF_INFO info = {};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << path;
  if (!f) return 2;
  std::vector<float> piece(8192 * size_t(info.channels));
  double peak = 0;
  for (sf_count_t got; (got = sf_readf_float(f, piece.data(), 8192)) > 0;)
    for (sf_count_t i = 0; i < got * info.channels; i++)
      peak = std::max(peak, double(std::fabs(piece[size_t(i)])));
  sf_close(f);
  return peak;
}

// Loud songs held at the true-peak ceiling decode from the lossy formats with no sample over
// full scale (they clipped by the thousand when only the samples were held).
TEST_F(LimiterExport, LossyExportsOfLoudSongsDecodeWithNoSampleOverFullScale) {
  for (void (*make)(Song&) : {MakeDenseLoudSong, MakeThreeInPhaseSong}) {
    Song song;
    make(song);
    for (const char* extension : {".ogg", ".opus", ".mp3"}) {
      SCOPED_TRACE(extension);
      const fs::path path = scratch.path() / (std::to_string(files++) + extension);
      ExportOptions options;
      ASSERT_EQ(ExportSongToFile(song, path.string(), options), ExportResult::OK);
      const double peak = DecodedPeak(path);
      std::printf("%s: decoded peak %.2f dBFS\n", extension, 20 * std::log10(peak));
      EXPECT_LT(peak, 32767.0 / 32768.0);
    }
  }
}

// --ceiling's value reaches the export: the file's true peak (libebur128's meter) at the
// ceiling asked for, not over it.
TEST_F(LimiterExport, TheCeilingAskedForIsTheFilesTruePeak) {
  Song song;
  MakeDenseLoudSong(song);
  for (double ceiling : {-6.0, -3.0, -0.5, 0.0}) {
    SCOPED_TRACE(ceiling);
    const fs::path path = scratch.path() / (std::to_string(files++) + ".wav");
    ExportOptions options;
    options.ceiling_db = ceiling;
    ASSERT_EQ(ExportSongToFile(song, path.string(), options), ExportResult::OK);
    Wav wav;
    ASSERT_TRUE(ReadWav(path, wav));
    const double peak = LoudnessOfSamples(wav.samples, DEFAULT_MIX_RATE).true_peak_dbtp;
    EXPECT_LE(peak, ceiling);
    EXPECT_GE(peak, ceiling - 0.5);
  }
  EXPECT_EQ(MixLimiterCeiling(), LIMITER_DEFAULT_CEILING_DB);  // the session's is put back
}

// Quiet notes in measures 0 to 2, nothing in measure 3, then six voices in phase at full
// volume (limited) from measure 4 on.
void MakeQuietThenLoudSong(Song& song) {
  song.InitDefaults();
  song.loop_start = 0;
  song.loop_end = 0;
  SetList(song, 0,
          {{0, 40, 2, 60, 6},
           {16, 43, 2, 60, 6},
           {32, 45, 2, 60, 6},
           {64, 40, 3, 255, 6},
           {80, 45, 3, 255, 6},
           {96, 40, 3, 255, 6}});
  for (int t = 1; t < 6; ++t)
    SetList(song, t, {{64, 40, 3, 255, 6}, {80, 45, 3, 255, 6}, {96, 40, 3, 255, 6}});
}

// Live play as the player panel starts it (a seek to the measure, then the step clock), after
// the session's limiter has run for a while, in the buffers a device asks for: from the first
// limited passage on it is the export, within 1 LSB, whatever the measure Play lands on, the
// frames rendered before and the buffer size.
TEST_F(LimiterExport, LivePlayFromAnyMeasureEqualsTheExportWhereTheLimiterActs) {
  Song song;
  MakeQuietThenLoudSong(song);
  const double frames_per_step = FramesPerStep(song.wait_ms);
  const uint64_t loud_from = uint64_t(std::floor(64 * frames_per_step));
  const uint64_t frames = loud_from + 3 * 16 * uint64_t(frames_per_step);
  SoundShutdown();
  ASSERT_EQ(SoundInit(SoundOutput::OFFLINE), 1);
  BuildSongVoices(song);
  std::vector<int16_t> exported;
  ASSERT_EQ(RenderSong(song, 0, frames, exported), 1);
  ASSERT_GT(Peak(Wav{DEFAULT_MIX_RATE, exported}), 32000);  // loud enough to be limited
  SetMixLimiter(true);
  ASSERT_EQ(RenderSong(song, 0, frames, exported), 1);
  const int64_t delay = MixLimiterDelayFrames();
  for (int measure : {1, 2, 3}) {
    for (size_t before : {size_t(1000), size_t(12345)}) {
      for (size_t buffer : {size_t(64), size_t(441), size_t(480), size_t(1024), size_t(2048)}) {
        SCOPED_TRACE("measure " + std::to_string(measure) + ", " + std::to_string(before) +
                     " frames before, buffers of " + std::to_string(buffer));
        std::vector<int16_t> silence(2 * before);
        RenderOffline(silence.data(), before);
        const int32_t step = measure * song.StepsPerMeasure();
        SeekPlayPosition(song, step);
        StartPlayTimer(song, song.wait_ms);
        // Live frame j is the export's frame start + j - delay.
        const int64_t start = int64_t(std::floor((step - 1) * frames_per_step));
        const size_t live_frames = size_t(int64_t(frames) - start + delay);
        std::vector<int16_t> live(2 * (live_frames + buffer));
        for (size_t done = 0; done < live_frames; done += buffer)
          RenderOffline(live.data() + 2 * done, buffer);
        StopPlayTimer();
        ReleaseMelodyVoices();
        int worst = 0;
        size_t differing = 0;
        for (uint64_t k = loud_from; k < frames; k++)
          for (int c = 0; c < 2; c++) {
            const int d = std::abs(live[2 * size_t(int64_t(k) - start + delay) + size_t(c)] -
                                   exported[2 * k + size_t(c)]);
            worst = std::max(worst, d);
            differing += d > 1;
          }
        EXPECT_LE(worst, 1) << differing << " samples differ by more";
        // Let the voices and the limiter fall quiet before the next play.
        std::vector<int16_t> rest(2 * DEFAULT_MIX_RATE);
        RenderOffline(rest.data(), DEFAULT_MIX_RATE);
      }
    }
  }
}

TEST_F(LimiterExport, EveryNoteStartsOnTheSameFrameWithTheLimiterOnAndOff) {
  Song song;
  MakeThreeInPhaseSong(song);
  for (int rate : {48000, 44100}) {
    SCOPED_TRACE(rate);
    const Wav clipped = Export(song, false, rate);
    const Wav limited = Export(song, true, rate);
    ASSERT_GT(ClippedShare(clipped), 0.0);  // the limiter had work to do
    const std::vector<uint64_t> onsets = Onsets(clipped);
    ASSERT_EQ(onsets.size(), 4u);
    EXPECT_LE(onsets[0], 1u);  // a sine's first sample is 0
    EXPECT_EQ(Onsets(limited), onsets);
  }
}

TEST_F(LimiterExport, MurvaneRenderLimitsUnlessToldNoLimit) {
  Song song;
  MakeThreeInPhaseSong(song);
  WriteSongFile(song, scratch.path() / "loud.mrv");
  const std::vector<uint8_t> clipped = [&] {
    Export(song, false, DEFAULT_MIX_RATE, 1, "loud");
    return ReadAll(scratch.path() / "0-clipped.wav");
  }();
  const std::vector<uint8_t> limited = [&] {
    Export(song, true, DEFAULT_MIX_RATE, 1, "loud");
    return ReadAll(scratch.path() / "1-limited.wav");
  }();
  ASSERT_NE(clipped, limited);
  EXPECT_EQ(RunRenderProgram({"loud.mrv", "default.wav", "--quiet"}, scratch.path()).code, 0);
  EXPECT_EQ(RunRenderProgram({"--no-limit", "loud.mrv", "unlimited.wav"}, scratch.path()).code, 0);
  EXPECT_EQ(ReadAll(scratch.path() / "default.wav"), limited);
  EXPECT_EQ(ReadAll(scratch.path() / "unlimited.wav"), clipped);
}

TEST_F(LimiterExport, TheExportPutsTheMixersOwnSettingBack) {
  Song song;
  MakeDemoSong(song);
  for (bool session : {false, true}) {
    SetMixLimiter(session);
    Export(song, !session);
    EXPECT_EQ(MixLimiterOn(), session);
  }
}

}  // namespace
