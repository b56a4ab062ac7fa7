// The loudness and true peak an export reports: the meter against signals whose figures are
// known (EBU Tech 3341's stereo sine at -23 dBFS reads -23.0 LUFS; a sine sampled between its
// crests has a true peak over its samples), the same figures on threads as on the caller's,
// and the export's report against libebur128 measuring the decoded file in the test.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/dense_song.h"
#include "platform/audio/peak_limiter.h"
#include "player/loudness_meter.h"
#include "player/song_export.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"
#include "tests/render/export_fixture.h"
#include "tests/render/file_loudness.h"
#include "tests/render/sound_file_reader.h"

namespace {

using namespace export_test;

// A stereo sine of `hz` at `dbfs` (its crest), `seconds` long, starting at `phase`.
std::vector<int16_t> Sine(int rate, double hz, double dbfs, double seconds, double phase = 0) {
  const double amplitude = 32768.0 * std::pow(10.0, dbfs / 20.0);
  std::vector<int16_t> s(2 * size_t(seconds * rate));
  for (size_t i = 0; i < s.size() / 2; ++i) {
    const double v = amplitude * std::sin(2 * M_PI * hz * double(i) / rate + phase);
    s[2 * i] = s[2 * i + 1] = int16_t(std::lround(std::clamp(v, -32768.0, 32767.0)));
  }
  return s;
}

Loudness Measure(const std::vector<int16_t>& samples, int rate, LoudnessMeter::Threads threads,
                 size_t piece_frames = 256) {
  LoudnessMeter meter(rate, threads);
  for (size_t done = 0; done < samples.size() / 2; done += piece_frames)
    meter.Add(samples.data() + 2 * done, std::min(piece_frames, samples.size() / 2 - done));
  Loudness out;
  EXPECT_TRUE(meter.Finish(out));
  return out;
}

TEST(LoudnessMeter, KnownSignalsReadTheirFiguresOnThreadsAsOnTheCallers) {
  struct Case {
    const char* what;
    std::vector<int16_t> samples;
    int rate;
    double lufs, dbtp;  // NAN: not checked against a known figure
    double tolerance = 0.1;
  };
  std::vector<int16_t> quiet_then_loud = Sine(48000, 1000, -60, 5);
  const std::vector<int16_t> loud = Sine(48000, 1000, -20, 5);
  quiet_then_loud.insert(quiet_then_loud.end(), loud.begin(), loud.end());
  std::vector<int16_t> right_only = Sine(44100, 1000, -2, 10, 0.3);
  for (size_t i = 0; i < right_only.size(); i += 2)
    right_only[i] = int16_t(right_only[i] / 8);
  const Case cases[] = {
      // EBU Tech 3341, cases 1 and 2.
      {"1 kHz at -23 dBFS", Sine(48000, 1000, -23, 20), 48000, -23.0, -23.0},
      {"1 kHz at -33 dBFS", Sine(48000, 1000, -33, 20), 48000, -33.0, -33.0},
      {"1 kHz at -23 dBFS, 44.1 kHz", Sine(44100, 1000, -23, 20), 44100, -23.0, -23.0},
      // Sampled 22.5 degrees either side of its crests: the samples reach -3.7 dBFS, the wave
      // -3.0.
      {"6 kHz between its samples", Sine(48000, 6000, -3, 10, M_PI / 8), 48000, NAN, -3.0},
      // The relative gate leaves the quiet half out (it would read -23 in the average), all but
      // the blocks across the change.
      {"-60 then -20 dBFS", quiet_then_loud, 48000, -20.0, -20.0, 0.2},
      // BS.1770 sums the channels' energies: 1/64 of the right's on the left adds 0.07 LU.
      {"loud on the right only", right_only, 44100, -5.01 + 0.07, -2.0},
      {"digital silence", std::vector<int16_t>(2 * 48000 * 3, 0), 48000, -HUGE_VAL, -HUGE_VAL},
      {"longer than a block and odd pieces", Sine(8000, 440, -12, 30), 8000, NAN, NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loudness alone = Measure(c.samples, c.rate, LoudnessMeter::Threads::NONE);
    const Loudness threaded = Measure(c.samples, c.rate, LoudnessMeter::Threads::OWN, 1000);
    const Loudness one_state = LoudnessOfSamples(c.samples, c.rate);
    ASSERT_TRUE(alone.measured && threaded.measured);
    // Exactly the figures of one state measuring everything.
    EXPECT_EQ(alone.integrated_lufs, one_state.integrated_lufs);
    EXPECT_EQ(alone.true_peak_dbtp, one_state.true_peak_dbtp);
    EXPECT_EQ(threaded.integrated_lufs, alone.integrated_lufs);
    EXPECT_EQ(threaded.true_peak_dbtp, alone.true_peak_dbtp);
    if (std::isinf(c.lufs)) {
      EXPECT_EQ(alone.integrated_lufs, c.lufs);
    } else if (std::isfinite(c.lufs)) {
      EXPECT_NEAR(alone.integrated_lufs, c.lufs, c.tolerance);
    }
    if (std::isinf(c.dbtp)) {
      EXPECT_EQ(alone.true_peak_dbtp, c.dbtp);
    } else if (std::isfinite(c.dbtp)) {
      EXPECT_NEAR(alone.true_peak_dbtp, c.dbtp, c.tolerance);
    }
  }
}

TEST(LoudnessMeter, FiguresHaveOneDecimalAndSilenceIsMinusInfinity) {
  const struct {
    double figure;
    const char* text;
  } cases[] = {{-14.26, "-14.3"}, {-14.24, "-14.2"},   {-0.04, "0.0"},
               {0.96, "1.0"},     {-HUGE_VAL, "-inf"}, {-70.05, "-70.1"}};
  for (const auto& c : cases) {
    char text[32];
    FormatLoudnessFigure(c.figure, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.figure;
  }
}

struct ExportLoudness : ::testing::Test {
  void SetUp() override { ASSERT_EQ(LoadWaveTableFrom(MURVANE_WAVE_FILE), 1); }
  void TearDown() override { SoundShutdown(); }
  std::string At(const std::string& name) const { return (scratch.path() / name).string(); }
  ScratchFolder scratch;
};

// What the export reports is the file's own figures: exactly in the lossless formats, near
// them in the lossy ones (what their decoders give back differs a little from the samples
// they were given); with the limiter on and off, at two rates.
TEST_F(ExportLoudness, TheReportIsTheWrittenFilesLoudnessAndTruePeak) {
  struct Case {
    const char* name;
    int rate;
    bool limit;
    double tolerance;  // 0: the same figures
  };
  const Case cases[] = {
      {"mix.wav", 48000, true, 0},   {"mix.flac", 44100, true, 0},   {"clip.wav", 48000, false, 0},
      {"mix.ogg", 48000, true, 0.3}, {"mix.opus", 48000, true, 0.3}, {"mix.mp3", 44100, true, 0.3},
  };
  Song song;
  MakeDemoSong(song);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportOptions options;
    options.passes = 2;
    options.rate = c.rate;
    options.limit = c.limit;
    Loudness reported;
    ASSERT_EQ(ExportSongToFile(song, At(c.name), options, nullptr, &reported), ExportResult::OK);
    ASSERT_TRUE(reported.measured);
    const SoundFile file = ReadSoundFile(At(c.name));
    const Loudness measured = LoudnessOfSamples(file.samples, file.rate);
    EXPECT_GT(reported.integrated_lufs, -40) << "the demo song sounds";
    EXPECT_NEAR(reported.integrated_lufs, measured.integrated_lufs, c.tolerance);
    EXPECT_NEAR(reported.true_peak_dbtp, measured.true_peak_dbtp, c.tolerance);
  }
}

}  // namespace

namespace {

// A dense song of `steps` steps: every track busy on every step, loud enough that the limiter
// acts at -14 LUFS and above.
void MakeDenseSong(Song& song, int steps) {
  song.InitDefaults();
  song.wait_ms = 125;
  song.loop_start = 0;
  song.loop_end = steps;
  for (int t = 0; t < TRACK_COUNT; ++t)
    song.tracks[t].settings.wave_index =
        uint8_t(t < MELODY_TRACK_COUNT ? t * 11 : t - MELODY_TRACK_COUNT);
  FillDenseSong(song, steps);
}

int PeakOf(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (int16_t s : samples)
    peak = std::max(peak, std::abs(int(s)));
  return peak;
}

// --loudness: the file read back measures the target within a tenth of a LU, quiet and loud,
// with the limiter acting (the dense song at -14 and -10, its true peak under the limiter's
// ceiling) and not, in a lossless and a lossy format and at 44.1 kHz; and the report
// gives the file's figure.
TEST_F(ExportLoudness, ALoudnessTargetBringsTheFileToItWithinATenth) {
  Song demo, dense;
  MakeDemoSong(demo);
  MakeDenseSong(dense, 160);
  struct Case {
    const Song* song;
    const char* name;
    double target;
    int rate;
  };
  const Case cases[] = {
      {&demo, "demo-30.wav", -30, 48000},      {&demo, "demo-23.wav", -23, 48000},
      {&demo, "demo-9.flac", -9, 44100},       {&demo, "demo-16.ogg", -16, 48000},
      {&dense, "dense-14.wav", -14, 48000},    {&dense, "dense-10.flac", -10, 48000},
      {&dense, "dense-23.opus", -23.5, 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportOptions options;
    options.passes = 2;
    options.rate = c.rate;
    options.loudness_target = c.target;
    Loudness reported;
    ASSERT_EQ(ExportSongToFile(*c.song, At(c.name), options, nullptr, &reported), ExportResult::OK);
    const SoundFile file = ReadSoundFile(At(c.name));
    const Loudness measured = LoudnessOfSamples(file.samples, file.rate);
    EXPECT_NEAR(measured.integrated_lufs, c.target, 0.1);
    EXPECT_NEAR(reported.integrated_lufs, c.target, 0.1);
    if (c.song == &dense && std::string(c.name).ends_with(".wav")) {
      // The gain comes before the limiter: its ceiling holds (as its own tests measure it).
      EXPECT_LE(measured.true_peak_dbtp, LIMITER_DEFAULT_CEILING_DB + 0.06);
    }
  }
}

// A target out of range is refused before anything is written; a silent song stays silent.
TEST_F(ExportLoudness, ATargetOutOfRangeIsRefusedAndSilenceStaysSilent) {
  Song song;
  MakeDemoSong(song);
  for (double target : {-30.5, -4.9, 0.0, double(NAN)}) {
    ExportOptions options;
    options.loudness_target = target;
    EXPECT_EQ(ExportSongToFile(song, At("refused.wav"), options), ExportResult::BAD_REQUEST)
        << target;
    EXPECT_FALSE(fs::exists(At("refused.wav")));
  }
  Song silent;
  MakeDemoSong(silent);
  for (int t = 0; t < TRACK_COUNT; ++t)
    SetList(silent, t, {});
  SetList(silent, 0, {{4, UNSET, 1, 100, UNSET}});  // a pan change: steps, but no sound
  ExportOptions options;
  options.loudness_target = -14;
  ASSERT_EQ(ExportSongToFile(silent, At("silent.wav"), options), ExportResult::OK);
  const SoundFile file = ReadSoundFile(At("silent.wav"));
  EXPECT_GT(file.Frames(), 0u);
  EXPECT_EQ(PeakOf(file.samples), 0);
}

// The stems of a song brought to a target get the mix's gain: added up they are the mix at
// that target without its limiter.
TEST_F(ExportLoudness, StemsGetTheGainTheMixGets) {
  Song song;
  MakeDemoSong(song);
  ExportOptions options;
  options.passes = 2;
  options.limit = false;
  options.loudness_target = -22;
  ASSERT_EQ(ExportSongToFile(song, At("mix.wav"), options), ExportResult::OK);
  const SoundFile mix = ReadSoundFile(At("mix.wav"));
  TrackMask written = 0;
  ASSERT_EQ(ExportSongStems(song, At("mix.wav"), options, &written), ExportResult::OK);
  std::vector<int> sum(mix.samples.size(), 0);
  int stems = 0;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if (!(written & TrackBit(t))) continue;
    const SoundFile stem = ReadSoundFile(At(StemPath("mix.wav", t)));
    ASSERT_EQ(stem.samples.size(), mix.samples.size());
    for (size_t i = 0; i < sum.size(); ++i)
      sum[i] += stem.samples[i];
    ++stems;
  }
  int largest = 0;
  for (size_t i = 0; i < sum.size(); ++i)
    largest = std::max(largest, std::abs(sum[i] - mix.samples[i]));
  EXPECT_LE(largest, stems / 2 + 1);
  EXPECT_NEAR(LoudnessOfSamples(mix.samples, mix.rate).integrated_lufs, -22, 0.1);
}

}  // namespace
