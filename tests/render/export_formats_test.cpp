// The export in every format its extension names: each file opens with libsndfile at the rate
// and length of the WAV export and in stereo; FLAC decodes to exactly the WAV's samples and
// the lossy formats to a signal close to it; the quality setting reaches the lossy encoders;
// and every failure (an extension of no format, a rate the format cannot hold, a full disk, a
// folder that may not be written, a cancel) leaves the folder as it was.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "bench/dense_song.h"
#include "player/song_export.h"
#include "song/safe_file.h"
#include "song/song.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"
#include "tests/render/export_fixture.h"
#include "tests/render/sound_file_reader.h"

namespace {

using namespace export_test;

struct ExportFormats : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(LoadWaveTableFrom(MURVANE_WAVE_FILE), 1);
    MakeDemoSong(song);
  }
  void TearDown() override {
    safe_file_calls = SystemSafeFileCalls();
    SoundShutdown();
  }

  ExportResult Export(const std::string& name, int rate, int quality = DEFAULT_AUDIO_QUALITY) {
    ExportOptions options;
    options.passes = 2;
    options.rate = rate;
    options.quality = quality;
    return ExportSongToFile(song, (scratch / name.c_str()).string(), options);
  }

  // The WAV export at `rate`, the reference every other format is held to.
  Wav Reference(int rate) {
    const std::string name = "reference-" + std::to_string(rate) + ".wav";
    EXPECT_EQ(Export(name, rate), ExportResult::OK);
    Wav wav;
    EXPECT_TRUE(ReadWav(scratch / name.c_str(), wav));
    fs::remove(scratch / name.c_str());
    return wav;
  }

  Song song;
  ScratchFolder scratch;
};

double Rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s)
    sum += double(v) * v;
  return std::sqrt(sum / double(std::max<size_t>(s.size(), 1)));
}

// The RMS of the difference between `decoded` and `reference` (interleaved stereo of the same
// length), with `decoded` shifted by the lag in -MAX_LAG..MAX_LAG frames that fits best (a
// codec may delay or pad its output), over the frames both cover.
double AlignedErrorRms(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded,
                       int* best_lag = nullptr) {
  constexpr int MAX_LAG = 2048;
  const int64_t frames = int64_t(std::min(reference.size(), decoded.size()) / 2);
  double best = 1e300;
  for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag) {
    double sum = 0;
    int64_t n = 0;
    for (int64_t f = MAX_LAG; f + MAX_LAG < frames; f += 16) {  // a sixteenth of them is plenty
      for (int c = 0; c < 2; ++c) {
        const double d = double(decoded[size_t(2 * (f + lag) + c)]) - reference[size_t(2 * f + c)];
        sum += d * d;
      }
      n += 2;
    }
    const double rms = std::sqrt(sum / double(std::max<int64_t>(n, 1)));
    if (rms < best) {
      best = rms;
      if (best_lag) *best_lag = lag;
    }
  }
  return best;
}

TEST_F(ExportFormats, EachFormatHoldsTheRateTheChannelsTheLengthAndTheSoundOfTheWav) {
  struct Case {
    const char* name;
    int rate;
    int quality;
    int container;     // the library's major format of the file read back
    double max_error;  // RMS of the difference, as a share of the WAV's RMS; 0: exact
  };
  const Case cases[] = {
      {"out.flac", 48000, DEFAULT_AUDIO_QUALITY, SF_FORMAT_FLAC, 0},
      {"out.FLAC", 44100, DEFAULT_AUDIO_QUALITY, SF_FORMAT_FLAC, 0},
      {"out.wav", 22050, DEFAULT_AUDIO_QUALITY, SF_FORMAT_WAV, 0},
      {"out.ogg", 48000, DEFAULT_AUDIO_QUALITY, SF_FORMAT_OGG, 0.1},
      {"out.Ogg", 44100, 3, SF_FORMAT_OGG, 0.2},
      {"out.opus", 48000, DEFAULT_AUDIO_QUALITY, SF_FORMAT_OGG, 0.1},
      {"out.opus", 48000, 2, SF_FORMAT_OGG, 0.3},
      {"out.mp3", 48000, DEFAULT_AUDIO_QUALITY, SF_FORMAT_MPEG, 0.1},
      {"out.mp3", 22050, 2, SF_FORMAT_MPEG, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rate) + ", quality " +
                 std::to_string(c.quality));
    const Wav reference = Reference(c.rate);
    ASSERT_GT(Rms(reference.samples), 500.0) << "the song sounds";
    ASSERT_EQ(Export(c.name, c.rate, c.quality), ExportResult::OK);
    EXPECT_EQ(FolderNames(scratch.path()), std::vector<std::string>{c.name});
    const SoundFile file = ReadSoundFile(scratch / c.name);
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.format & SF_FORMAT_TYPEMASK, c.container);
    EXPECT_EQ(file.rate, c.rate);
    EXPECT_EQ(file.channels, 2);
    ASSERT_EQ(file.Frames(), reference.Frames());
    if (c.max_error == 0) {
      EXPECT_TRUE(file.samples == reference.samples);
    } else {
      int lag = 0;
      const double error = AlignedErrorRms(reference.samples, file.samples, &lag);
      EXPECT_LT(error, c.max_error * Rms(reference.samples)) << "best at a lag of " << lag;
      // Not a comparison that anything passes: silence is far off.
      EXPECT_GT(AlignedErrorRms(reference.samples, std::vector<int16_t>(file.samples.size())),
                0.9 * Rms(reference.samples));
    }
    fs::remove(scratch / c.name);
  }
}

// A better quality makes a larger file in every lossy format; the lossless ones ignore it.
TEST_F(ExportFormats, TheQualityReachesTheLossyEncodersAndNotTheLosslessOnes) {
  for (const char* extension : {".ogg", ".opus", ".mp3", ".wav", ".flac"}) {
    SCOPED_TRACE(extension);
    std::vector<uintmax_t> sizes;
    std::vector<std::vector<uint8_t>> bytes;
    for (int quality : {0, 5, 10}) {
      const std::string name =
          std::string(1, 'q').append(std::to_string(quality)).append(extension);
      ASSERT_EQ(Export(name, 48000, quality), ExportResult::OK);
      sizes.push_back(fs::file_size(scratch / name.c_str()));
      bytes.push_back(ReadAll(scratch / name.c_str()));
    }
    const bool lossy = std::string(extension) != ".wav" && std::string(extension) != ".flac";
    if (lossy) {
      EXPECT_LT(sizes[0], sizes[1]);
      EXPECT_LT(sizes[1], sizes[2]);
    } else {
      EXPECT_TRUE(bytes[0] == bytes[1] && bytes[1] == bytes[2]);
    }
  }
}

// Opus's quality steps keep to the bit rates of Vorbis and MP3 at the same step: on a dense
// song (every track busy on every step, as the benchmark's) each step's file lies within 12%
// of the documented rate (player/audio_file_writer.cpp, docs/export.md) and inside the span of
// the other two lossy formats' rates, widened by a quarter.
TEST_F(ExportFormats, OpusQualityStepsKeepToTheBitRatesOfVorbisAndMp3) {
  constexpr int STEPS = 160, WAIT_MS = 125;  // 20 s
  constexpr double SECONDS = STEPS * WAIT_MS / 1000.0;
  constexpr double OPUS_KBITS[] = {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 448};
  Song dense;
  dense.InitDefaults();
  dense.wait_ms = WAIT_MS;
  dense.loop_start = 0;
  dense.loop_end = STEPS;
  for (int t = 0; t < TRACK_COUNT; ++t)
    dense.tracks[t].settings.wave_index =
        uint8_t(t < MELODY_TRACK_COUNT ? t * 11 : t - MELODY_TRACK_COUNT);
  FillDenseSong(dense, STEPS);
  const auto kbits = [&](const char* extension, int quality) {
    const std::string name = "rate" + std::to_string(quality) + extension;
    ExportOptions options;
    options.quality = quality;
    uint64_t frames = 0;
    EXPECT_EQ(ExportSongToFile(dense, (scratch / name.c_str()).string(), options, &frames),
              ExportResult::OK);
    EXPECT_NEAR(double(frames) / DEFAULT_MIX_RATE, SECONDS, 2.1);  // with the ring-out
    return double(fs::file_size(scratch / name.c_str())) * 8 * DEFAULT_MIX_RATE / double(frames) /
           1000;
  };
  for (int q = MIN_AUDIO_QUALITY; q <= MAX_AUDIO_QUALITY; ++q) {
    const double opus = kbits(".opus", q), vorbis = kbits(".ogg", q), mp3 = kbits(".mp3", q);
    SCOPED_TRACE(testing::Message() << "quality " << q << ": Opus " << opus << ", Vorbis " << vorbis
                                    << ", MP3 " << mp3 << " kbit/s");
    EXPECT_NEAR(opus, OPUS_KBITS[q], 0.12 * OPUS_KBITS[q]);
    EXPECT_GT(opus, 0.75 * std::min(vorbis, mp3));
    EXPECT_LT(opus, 1.25 * std::max(vorbis, mp3));
  }
}

// Runs `body` in a child process as an unprivileged user (uid and gid 65534 when the tests run
// as root, where no folder refuses a write); its exit code.
int ExitCodeAsUser(const std::function<int()>& body) {
  constexpr uid_t NOBODY = 65534;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0))
      std::_Exit(100);
    std::_Exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(ExportFormats, AFailureInAnyFormatLeavesTheFolderAsItWas) {
  struct Failure {
    const char* what;
    std::function<ExportResult(ExportFormats&, const std::string& name)> run;
    ExportResult result;
  };
  const Failure failures[] = {
      {"the disk fills up half-way",
       [](ExportFormats& t, const std::string& name) {
         rlimit old_limit;
         getrlimit(RLIMIT_FSIZE, &old_limit);
         const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
         const rlimit small{16384, old_limit.rlim_max};
         setrlimit(RLIMIT_FSIZE, &small);
         const ExportResult r = t.Export(name, 48000);
         setrlimit(RLIMIT_FSIZE, &old_limit);
         std::signal(SIGXFSZ, old_handler);
         return r;
       },
       ExportResult::WRITE_FAILED},
      {"the final sync fails as on a full disk",
       [](ExportFormats& t, const std::string& name) {
         safe_file_calls.sync = [](int) {
           errno = ENOSPC;
           return -1;
         };
         const ExportResult r = t.Export(name, 48000);
         safe_file_calls = SystemSafeFileCalls();
         return r;
       },
       ExportResult::WRITE_FAILED},
      {"cancelled half-way",
       [](ExportFormats& t, const std::string& name) {
         ExportOptions options;
         options.passes = 2;
         options.progress = [](uint64_t done, uint64_t total) { return done < total / 2; };
         return ExportSongToFile(t.song, (t.scratch / name.c_str()).string(), options);
       },
       ExportResult::CANCELLED},
      {"a folder that may not be written",
       [](ExportFormats& t, const std::string& name) {
         const fs::path locked = t.scratch / "locked";
         fs::create_directory(locked);
         fs::permissions(locked, fs::perms(0555));
         const int code =
             ExitCodeAsUser([&] { return int(t.Export(("locked/" + name).c_str(), 48000)); });
         fs::remove(locked);
         return ExportResult(code);
       },
       ExportResult::CANNOT_CREATE},
  };
  for (const char* name : {"old.wav", "old.flac", "old.ogg", "old.opus", "old.mp3"}) {
    for (const Failure& f : failures) {
      SCOPED_TRACE(std::string(name) + ": " + f.what);
      std::ofstream(scratch / name) << "older contents";
      const std::vector<std::string> names = FolderNames(scratch.path());
      EXPECT_EQ(f.run(*this, name), f.result);
      EXPECT_EQ(FolderNames(scratch.path()), names);
      const std::vector<uint8_t> old = ReadAll(scratch / name);
      EXPECT_EQ(std::string(old.begin(), old.end()), "older contents");
      fs::remove(scratch / name);
    }
  }
}

TEST_F(ExportFormats, AnExtensionOfNoFormatOrARateTheFormatCannotHoldIsRefusedBeforeAFile) {
  const struct {
    const char* name;
    int rate;
    ExportResult result;
  } cases[] = {
      {"out.aiff", 48000, ExportResult::UNKNOWN_FORMAT},
      {"out", 48000, ExportResult::UNKNOWN_FORMAT},
      {"out.wav.txt", 48000, ExportResult::UNKNOWN_FORMAT},
      {"out.opus", 44100, ExportResult::RATE_NOT_HELD},
      {"out.opus", 24000, ExportResult::RATE_NOT_HELD},
      {"out.mp3", 96000, ExportResult::RATE_NOT_HELD},
      {"out.mp3", 9000, ExportResult::RATE_NOT_HELD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rate));
    std::vector<uint64_t> reports;
    ExportOptions options;
    options.rate = c.rate;
    options.progress = [&reports](uint64_t done, uint64_t) {
      reports.push_back(done);
      return true;
    };
    EXPECT_EQ(ExportSongToFile(song, (scratch / c.name).string(), options), c.result);
    EXPECT_TRUE(reports.empty()) << "nothing was rendered";
    EXPECT_TRUE(FolderNames(scratch.path()).empty());
  }
  // Every rate the mixer makes is one WAV, FLAC and Ogg Vorbis hold; MP3 its nine.
  int held = 0;
  for (int rate = MIN_MIX_RATE; rate <= MAX_MIX_RATE; ++rate) {
    EXPECT_TRUE(FormatHoldsRate(AudioFormat::WAV, rate) &&
                FormatHoldsRate(AudioFormat::FLAC, rate) &&
                FormatHoldsRate(AudioFormat::OGG_VORBIS, rate));
    held += FormatHoldsRate(AudioFormat::MP3, rate);
  }
  EXPECT_EQ(held, 9);
}

}  // namespace
