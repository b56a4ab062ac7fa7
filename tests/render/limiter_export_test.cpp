// The export and the offline render through the limiter: a quiet song is the same file with
// the limiter on and off, loud songs stay under the ceiling where they clipped, the notes
// start on the same frames and the files are as long, and murvane-render's --no-limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/dense_song.h"
#include "platform/audio/limiter.h"
#include "player/song_export.h"
#include "player/song_render.h"
#include "song/song.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"
#include "tests/render/export_fixture.h"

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
    ASSERT_LT(Peak(clipped), LIMITER_CEILING_SAMPLE);  // nothing to limit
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
    EXPECT_LE(Peak(limited), LIMITER_CEILING_SAMPLE);
    EXPECT_GT(Peak(limited), LIMITER_CEILING_SAMPLE - 1000);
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
