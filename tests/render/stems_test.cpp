// The stems: one file per track that holds a note, named after the mix with the track's
// number, each exactly that track's part of the mix: as long as the mix, and added up within
// the rounding of each file to 16 bits of the mix itself. Mute and solo leave out the tracks
// that do not sound; a failure or a cancel leaves every file as it was.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/dense_song.h"
#include "player/song_export.h"
#include "player/song_render.h"
#include "song/safe_file.h"
#include "song/song.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"
#include "tests/render/export_fixture.h"
#include "tests/render/file_loudness.h"
#include "tests/render/sound_file_reader.h"

namespace {

using namespace export_test;

constexpr uint8_t CRASH = 6;  // the drum sample index of the cymbal, the longest one

struct Stems : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(LoadWaveTableFrom(MURVANE_WAVE_FILE), 1);
    MakeDemoSong(song);
    // A track with only a pan change holds no note, so it gets no stem.
    SetList(song, 2, {{4, UNSET, 1, 100, UNSET}});
  }
  void TearDown() override {
    safe_file_calls = SystemSafeFileCalls();
    SoundShutdown();
  }

  ExportOptions Options(TrackMask sounding = ALL_TRACKS) const {
    ExportOptions options;
    options.passes = 2;
    options.sounding_tracks = sounding;
    return options;
  }
  std::string At(const std::string& name) const { return (scratch.path() / name).string(); }

  Song song;
  ScratchFolder scratch;
};

std::vector<std::string> StemNames(const std::string& mix, TrackMask tracks) {
  std::vector<std::string> names;
  for (int t = 0; t < TRACK_COUNT; ++t)
    if (tracks & TrackBit(t)) names.push_back(StemPath(mix, t));
  return names;
}

// The largest difference between the mix and its stems added up.
int LargestSumError(const std::vector<int16_t>& mix,
                    const std::vector<std::vector<int16_t>>& stems) {
  int largest = 0;
  for (size_t i = 0; i < mix.size(); ++i) {
    int sum = 0;
    for (const std::vector<int16_t>& s : stems)
      sum += s[i];
    largest = std::max(largest, std::abs(sum - mix[i]));
  }
  return largest;
}

int Peak(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (int16_t s : samples)
    peak = std::max(peak, std::abs(int(s)));
  return peak;
}

TEST(StemNames, TheTrackNumberGoesBeforeTheExtension) {
  EXPECT_EQ(StemPath("out.wav", 3), "out-03.wav");
  EXPECT_EQ(StemPath("a/b.c/Song.FLAC", 15), "a/b.c/Song-15.FLAC");
  EXPECT_EQ(StemPath("/x/my song.mp3", 0), "/x/my song-00.mp3");
  EXPECT_EQ(StemPath("two.dots.ogg", 10), "two.dots-10.ogg");
}

// Songs where the stems could go wrong: the demo song (a loop, passes), one without a loop
// whose last event is on another track than the longest sound, and a cymbal whose ring-out
// alone makes the mix longer than every other track's part.
TEST_F(Stems, EachTrackWithANoteGetsAFileAsLongAsTheMixAndTheyAddUpToTheMix) {
  struct Case {
    const char* what;
    std::function<void(Song&)> prepare;
    TrackMask sounding;
    TrackMask stems;
    const char* mix;
  };
  const Case cases[] = {
      {"the demo song", [](Song&) {}, ALL_TRACKS,
       TrackMask(TrackBit(0) | TrackBit(1) | TrackBit(8) | TrackBit(9)), "mix.wav"},
      {"the demo song in FLAC", [](Song&) {}, ALL_TRACKS,
       TrackMask(TrackBit(0) | TrackBit(1) | TrackBit(8) | TrackBit(9)), "mix.flac"},
      {"track 1 muted", [](Song&) {}, TrackMask(ALL_TRACKS & ~TrackBit(1)),
       TrackMask(TrackBit(0) | TrackBit(8) | TrackBit(9)), "mix.wav"},
      {"tracks 0 and 9 soloed", [](Song&) {}, TrackMask(TrackBit(0) | TrackBit(9)),
       TrackMask(TrackBit(0) | TrackBit(9)), "mix.wav"},
      {"no loop, the last event on the snare",
       [](Song& s) {
         s.loop_start = s.loop_end = 0;
         SetList(s, 9, {{40, 50, 1, 240, 9}});
       },
       ALL_TRACKS, TrackMask(TrackBit(0) | TrackBit(1) | TrackBit(8) | TrackBit(9)), "mix.wav"},
      {"a cymbal rings out longest",
       [](Song& s) {
         s.loop_start = s.loop_end = 0;
         s.tracks[8].settings.wave_index = CRASH;
         SetList(s, 8, {{30, 36, 1, 200, 6}});
         SetList(s, 1, {});
       },
       ALL_TRACKS, TrackMask(TrackBit(0) | TrackBit(8) | TrackBit(9)), "mix.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeDemoSong(song);
    SetList(song, 2, {{4, UNSET, 1, 100, UNSET}});
    c.prepare(song);
    ASSERT_EQ(StemTracks(song, c.sounding), c.stems);
    // The stems are the parts of the mix before its limiter.
    ExportOptions unlimited = Options(c.sounding);
    unlimited.limit = false;
    uint64_t mix_frames = 0;
    ASSERT_EQ(ExportSongToFile(song, At(c.mix), unlimited, &mix_frames), ExportResult::OK);
    const SoundFile mix = ReadSoundFile(At(c.mix));
    ASSERT_GT(Peak(mix.samples), 3000) << "the mix sounds";
    ASSERT_LT(Peak(mix.samples), 32000) << "and is not clipped, so the stems can add up to it";
    fs::remove(At(c.mix));

    TrackMask written = 0;
    uint64_t stem_frames = 0;
    ASSERT_EQ(ExportSongStems(song, At(c.mix), Options(c.sounding), &written, &stem_frames),
              ExportResult::OK);
    EXPECT_EQ(written, c.stems);
    EXPECT_EQ(stem_frames, mix_frames);
    std::vector<std::string> names;
    for (const std::string& n : StemNames(c.mix, c.stems))
      names.push_back(n);
    EXPECT_EQ(FolderNames(scratch.path()), names);
    std::vector<std::vector<int16_t>> stems;
    for (const std::string& n : names) {
      SCOPED_TRACE(n);
      const SoundFile stem = ReadSoundFile(At(n));
      EXPECT_EQ(stem.rate, mix.rate);
      EXPECT_EQ(stem.channels, 2);
      ASSERT_EQ(stem.Frames(), mix.Frames());
      EXPECT_GT(Peak(stem.samples), 200) << "each stem holds its track's sound";
      stems.push_back(stem.samples);
      fs::remove(At(n));
    }
    // Each stem is its track's part rounded to 16 bits, as the mix is: half a step each.
    EXPECT_LE(LargestSumError(mix.samples, stems), int(stems.size()) / 2 + 1);
    // A stem is no copy of the mix.
    EXPECT_GT(LargestSumError(mix.samples, {stems[0]}), 1000);
  }
}

// The ring-out of the longest sound sets the length of every stem: a track that ended long
// before is padded with silence.
TEST_F(Stems, AShortTrackIsPaddedWithSilenceToTheMixsRingOut) {
  song.loop_start = song.loop_end = 0;
  song.tracks[8].settings.wave_index = CRASH;
  SetList(song, 1, {});
  SetList(song, 9, {});
  SetList(song, 8, {{30, 36, 1, 200, 6}});
  ASSERT_EQ(ExportSongStems(song, At("mix.wav"), Options()), ExportResult::OK);
  Wav melody, cymbal;
  ASSERT_TRUE(ReadWav(At("mix-00.wav"), melody));
  ASSERT_TRUE(ReadWav(At("mix-08.wav"), cymbal));
  // The melody's last note ends at step 32 and is released there as on stop; its pass runs
  // out within a few hundred frames.
  const uint64_t melody_end = 32 * 2928 + 1024;
  ASSERT_EQ(ExportSteps(song, 2), 32u);
  ASSERT_EQ(melody.Frames(), cymbal.Frames());
  ASSERT_GT(cymbal.Frames(), melody_end + 24000) << "the cymbal rings on long after";
  for (uint64_t f = melody_end; f < melody.Frames(); ++f)
    ASSERT_EQ(melody.samples[2 * f] | melody.samples[2 * f + 1], 0) << f;
  EXPECT_GT(Peak({cymbal.samples.end() - 2 * 4800, cymbal.samples.end()}), 0);
}

TEST_F(Stems, ProgressCoversEveryTracksRenderInTurn) {
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  ExportOptions options = Options();
  options.progress = [&calls](uint64_t done, uint64_t total) {
    calls.push_back({done, total});
    return true;
  };
  ASSERT_EQ(ExportSongStems(song, At("mix.wav"), options), ExportResult::OK);
  const uint64_t total = 4 * DemoSteps(2) * 2928;
  ASSERT_GE(calls.size(), 8u);
  EXPECT_EQ(calls.front(), std::make_pair(uint64_t(0), total));
  EXPECT_EQ(calls.back(), std::make_pair(total, total));
  for (size_t i = 1; i < calls.size(); ++i) {
    EXPECT_LE(calls[i - 1].first, calls[i].first);
    EXPECT_EQ(calls[i].second, total);
  }
}

// All or nothing: whatever fails, every stem that existed keeps its contents and no new or
// temporary file is left, also when the renames fail after some stems were put in place.
TEST_F(Stems, AFailureOrACancelLeavesEveryFileAsItWas) {
  static int renames_left;
  struct Case {
    const char* what;
    std::function<void(Song&, ExportOptions&)> prepare;
    ExportResult result;
  };
  const Case cases[] = {
      {"cancelled in the third track",
       [](Song&, ExportOptions& o) {
         o.progress = [](uint64_t done, uint64_t total) { return done < total * 5 / 8; };
       },
       ExportResult::CANCELLED},
      {"a cancel requested in the last track",
       [](Song&, ExportOptions& o) {
         o.progress = [](uint64_t done, uint64_t total) {
           if (done > total * 7 / 8) RequestExportCancel();
           return true;
         };
       },
       ExportResult::CANCELLED},
      {"the disk fails at the sync of a stem",
       [](Song&, ExportOptions&) {
         safe_file_calls.sync = [](int) {
           errno = ENOSPC;
           return -1;
         };
       },
       ExportResult::WRITE_FAILED},
      {"the third rename fails, after two stems replaced their files",
       [](Song&, ExportOptions&) {
         renames_left = 2;
         safe_file_calls.rename = [](int from_folder, const char* from, int to_folder,
                                     const char* to) {
           if (renames_left-- <= 0) return errno = EIO, -1;
           return SystemSafeFileCalls().rename(from_folder, from, to_folder, to);
         };
       },
       ExportResult::WRITE_FAILED},
      {"a stem's name is a folder", [](Song&, ExportOptions&) {}, ExportResult::CANNOT_CREATE},
      {"no track that sounds holds a note",
       [](Song&, ExportOptions& o) { o.sounding_tracks = TrackBit(2); }, ExportResult::NO_STEMS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Old files where the first and the last stem go, a folder where the third would in the
    // folder case, and an unrelated file.
    std::ofstream(At("mix-00.wav")) << "older 0";
    std::ofstream(At("mix-09.wav")) << "older 9";
    std::ofstream(At("mix.wav")) << "the mix";
    const bool folder_case = c.result == ExportResult::CANNOT_CREATE;
    if (folder_case) fs::create_directory(At("mix-08.wav"));
    const std::vector<std::string> names = FolderNames(scratch.path());
    ExportOptions options = Options();
    c.prepare(song, options);
    EXPECT_EQ(ExportSongStems(song, At("mix.wav"), options), c.result);
    safe_file_calls = SystemSafeFileCalls();
    ClearExportCancel();
    EXPECT_EQ(FolderNames(scratch.path()), names);
    for (const char* name : {"mix-00.wav", "mix-09.wav"}) {
      const std::vector<uint8_t> old = ReadAll(At(name));
      EXPECT_EQ(std::string(old.begin(), old.end()), std::string("older ") + name[5]) << name;
    }
    if (folder_case) fs::remove(At("mix-08.wav"));
  }
  // And once nothing fails, the same call replaces them.
  ASSERT_EQ(ExportSongStems(song, At("mix.wav"), Options()), ExportResult::OK);
  Wav first;
  EXPECT_TRUE(ReadWav(At("mix-00.wav"), first));
}

// A track whose notes all lie beyond the steps the export plays (after the loop end, which the
// play never reaches) would be silence: it gets no file, and the report names it; when no
// track is left, nothing is written at all.
TEST_F(Stems, ATrackSilentWithinTheStepsPlayedGetsNoFileAndTheReportNamesIt) {
  SetList(song, 3, {{60, 50, 4, 200, 6}});  // after the loop end (48)
  SetList(song, 12, {{DEMO_LOOP_END + 2, 40, 1, 200, 6}});
  TrackMask written = 0;
  StemsReport report;
  ASSERT_EQ(ExportSongStems(song, At("mix.wav"), Options(), &written, nullptr, &report),
            ExportResult::OK);
  EXPECT_EQ(written, TrackMask(TrackBit(0) | TrackBit(1) | TrackBit(8) | TrackBit(9)));
  EXPECT_EQ(report.left_out, TrackMask(TrackBit(3) | TrackBit(12)));
  EXPECT_EQ(FolderNames(scratch.path()), StemNames("mix.wav", written));

  // Only the silent ones sound: nothing is written, and the report still names them.
  std::ofstream(At("mix-03.wav")) << "older 3";
  const std::vector<std::string> names = FolderNames(scratch.path());
  ASSERT_EQ(ExportSongStems(song, At("mix.wav"), Options(TrackMask(TrackBit(3) | TrackBit(12))),
                            &written, nullptr, &report),
            ExportResult::NO_STEMS);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(report.left_out, TrackMask(TrackBit(3) | TrackBit(12)));
  EXPECT_EQ(FolderNames(scratch.path()), names);
  const std::vector<uint8_t> old = ReadAll(At("mix-03.wav"));
  EXPECT_EQ(std::string(old.begin(), old.end()), "older 3");
}

// The encoders run on several threads, each file on one, so the files are the same bytes as
// when they are encoded one at a time: the demo song in each format (Ogg streams carry a
// random serial number, so there the decoded samples), and sixteen busy tracks on fewer
// threads than files. Each stem's reported loudness is the one libebur128 measures in its
// file read back.
TEST_F(Stems, StemsEncodedAtOnceAreTheSameAsOneAtATime) {
  Song dense;
  dense.InitDefaults();
  dense.wait_ms = 50;
  dense.loop_start = 0;
  dense.loop_end = 60;
  FillDenseSong(dense, 60);
  struct Case {
    const Song* song;
    const char* mix;
    bool same_bytes;
  };
  const Case cases[] = {
      {&song, "mix.wav", true},  {&song, "mix.flac", true},  {&song, "mix.mp3", true},
      {&song, "mix.ogg", false}, {&song, "mix.opus", false}, {&dense, "dense.wav", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mix);
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<SoundFile> decoded;
    TrackMask first = 0;
    StemsReport first_report;
    for (int threads : {1, 3, 0}) {
      SCOPED_TRACE(threads);
      ExportOptions options = Options();
      options.stem_threads = threads;
      TrackMask written = 0;
      StemsReport report;
      ASSERT_EQ(ExportSongStems(*c.song, At(c.mix), options, &written, nullptr, &report),
                ExportResult::OK);
      if (threads == 1) {
        first = written;
        first_report = report;
      }
      EXPECT_EQ(written, first);
      EXPECT_EQ(report.left_out, 0);
      size_t n = 0;
      for (int t = 0; t < TRACK_COUNT; ++t) {
        if (!(written & TrackBit(t))) continue;
        const std::string name = StemPath(c.mix, t);
        SCOPED_TRACE(name);
        const SoundFile file = ReadSoundFile(At(name));
        const Loudness measured = LoudnessOfSamples(file.samples, file.rate);
        ASSERT_TRUE(report.loudness[t].measured);
        const double tolerance =
            c.same_bytes && std::string(c.mix).find(".mp3") == std::string::npos ? 1e-9 : 0.5;
        EXPECT_NEAR(report.loudness[t].integrated_lufs, measured.integrated_lufs, tolerance);
        EXPECT_NEAR(report.loudness[t].true_peak_dbtp, measured.true_peak_dbtp, tolerance);
        EXPECT_EQ(report.loudness[t].integrated_lufs, first_report.loudness[t].integrated_lufs);
        EXPECT_EQ(report.loudness[t].true_peak_dbtp, first_report.loudness[t].true_peak_dbtp);
        if (threads == 1) {
          bytes.push_back(ReadAll(At(name)));
          decoded.push_back(file);
        } else {
          ASSERT_LT(n, bytes.size());
          if (c.same_bytes) {
            EXPECT_TRUE(ReadAll(At(name)) == bytes[n]);
          }
          EXPECT_TRUE(file.samples == decoded[n].samples);
        }
        ++n;
      }
    }
    for (const std::string& n : FolderNames(scratch.path()))
      fs::remove(At(n));
  }
}

}  // namespace
