// Mute and solo in the sequencer on the real engine: which tracks sound for a choice of mutes
// and solos, a muted track's render equal to the same song with that track emptied, and a
// mute during a held note ending it as its release would, without a click.

#include "player/track_mute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/audio/engine.h"
#include "player/play_state.h"
#include "player/song_render.h"
#include "tests/player/sound_setup.h"
#include "tests/song/song_recorder.h"

namespace {

using Samples = std::vector<int16_t>;

constexpr int64_t STEP_FRAMES = 6144;  // 128 ms at 48 kHz

struct MaskCase {
  TrackMuteState state;
  TrackMask sounding;
};

TEST(TrackMute, SoundingTracksForMutesAndSolos) {
  const MaskCase cases[] = {
      {{0, 0}, ALL_TRACKS},
      {{TrackBit(3), 0}, TrackMask(ALL_TRACKS & ~TrackBit(3))},
      {{TrackBit(0) | TrackBit(15), 0}, TrackMask(ALL_TRACKS & ~(TrackBit(0) | TrackBit(15)))},
      {{0, TrackBit(9)}, TrackBit(9)},
      {{0, TrackBit(1) | TrackBit(12)}, TrackMask(TrackBit(1) | TrackBit(12))},
      // A solo outweighs a mute of the same track and of every other.
      {{TrackBit(9), TrackBit(9)}, TrackBit(9)},
      {{TrackBit(2), TrackBit(9)}, TrackBit(9)},
      {{ALL_TRACKS, 0}, 0},
  };
  for (const MaskCase& c : cases)
    EXPECT_EQ(SoundingTracks(c.state), c.sounding) << c.state.muted << " " << c.state.soloed;
}

TEST(TrackMute, TogglesPublishTheMaskAndClearRestoresAll) {
  ClearTrackMutes();
  ToggleTrackMute(4);
  EXPECT_EQ(SoundingTrackMask(), TrackMask(ALL_TRACKS & ~TrackBit(4)));
  ToggleTrackSolo(10);
  EXPECT_EQ(SoundingTrackMask(), TrackBit(10));
  ToggleTrackSolo(10);
  EXPECT_EQ(SoundingTrackMask(), TrackMask(ALL_TRACKS & ~TrackBit(4)));
  ToggleTrackMute(4);
  EXPECT_EQ(SoundingTrackMask(), ALL_TRACKS);
  ToggleTrackMute(16);  // no such track
  ToggleTrackMute(-1);
  EXPECT_EQ(SoundingTrackMask(), ALL_TRACKS);
  ToggleTrackMute(7);
  ToggleTrackSolo(8);
  ClearTrackMutes();
  EXPECT_EQ(TrackMutes().muted, 0);
  EXPECT_EQ(TrackMutes().soloed, 0);
  EXPECT_EQ(SoundingTrackMask(), ALL_TRACKS);
}

struct TrackMuteRenderTest : ::testing::Test {
  std::unique_ptr<Song> song = std::make_unique<Song>();
  void SetUp() override {
    ClearTrackMutes();
    PrepareSongVoices(*song);
    Fill(*song);
  }
  void TearDown() override {
    EndOfflinePlay();
    ClearTrackMutes();
  }

  // Two melody tracks with notes, pan and volume, and two drums.
  static void Fill(Song& s) {
    SetList(s, 0, {{0, 36, 3, 90, 2}, {4, 48, 2}, {9, 40, 5, 60, 6}});
    SetList(s, 1, {{1, 43, 6, 100, 5}, {8, 55, 1}, {12, 50, 3}});
    SetList(s, 8, {{0, 0, 1}, {6, 2, 1, 70, 1}});
    SetList(s, 9, {{2, 1, 1}, {10, 3, 1}});
  }

  Samples Render(Song& s, uint64_t steps) {
    Samples out;
    EXPECT_EQ(RenderSong(s, 0, FramesForSteps(s, steps), out), 1);
    return out;
  }

  // The same song with only `kept` tracks' lists left, rendered with every track sounding.
  Samples RenderKeeping(TrackMask kept, uint64_t steps) {
    auto other = std::make_unique<Song>();
    PrepareSongVoices(*other);
    Fill(*other);
    for (int t = 0; t < TRACK_COUNT; ++t)
      if (!(kept & TrackBit(t))) SetList(*other, t, {});
    const TrackMask session = SoundingTrackMask();
    SetSoundingTrackMask(ALL_TRACKS);
    Samples out = Render(*other, steps);
    SetSoundingTrackMask(session);
    return out;
  }
};

TEST_F(TrackMuteRenderTest, RenderWithMutesOrSolosEqualsTheSongWithTheSilentTracksEmptied) {
  struct Presses {
    std::vector<int> mutes, solos;
  };
  const Presses cases[] = {
      {{0}, {}}, {{9}, {}}, {{1, 8}, {}}, {{}, {1}}, {{}, {0, 9}}, {{0}, {0}},
  };
  for (const Presses& c : cases) {
    ClearTrackMutes();
    for (int t : c.mutes)
      ToggleTrackMute(t);
    for (int t : c.solos)
      ToggleTrackSolo(t);
    const TrackMask sounding = SoundingTrackMask();
    PrepareSongVoices(*song);
    Fill(*song);
    const Samples muted = Render(*song, 20);
    const Samples emptied = RenderKeeping(sounding, 20);
    ASSERT_EQ(muted.size(), emptied.size());
    EXPECT_TRUE(muted == emptied) << "mask " << sounding;
    // Not trivially equal: something still sounds and the full song differs.
    EXPECT_NE(muted, Samples(muted.size(), 0)) << "mask " << sounding;
    EXPECT_NE(muted, RenderKeeping(ALL_TRACKS, 20)) << "mask " << sounding;
  }
}

int MaxStep(const Samples& s, int64_t from, int64_t to) {
  int most = 0;
  for (int64_t f = std::max<int64_t>(from, 1); f < to; ++f)
    for (int ch = 0; ch < 2; ++ch)
      most = std::max(most, std::abs(int(s[2 * f + ch]) - int(s[2 * (f - 1) + ch])));
  return most;
}

int64_t LastSound(const Samples& s) {
  for (int64_t f = int64_t(s.size() / 2) - 1; f >= 0; --f)
    if (s[2 * f] != 0 || s[2 * f + 1] != 0) return f;
  return -1;
}

TEST_F(TrackMuteRenderTest, MuteDuringAHeldNoteEndsItAsItsReleaseWithoutAClick) {
  auto alone = std::make_unique<Song>();
  PrepareSongVoices(*alone);
  SetList(*alone, 0, {{0, 36, 12}});  // octave 3: 128 samples at 33,408 per second
  ASSERT_EQ(StartOfflinePlay(*alone, 0), 1);
  Samples out(size_t(2 * 8 * STEP_FRAMES));
  // Three steps held, then muted just before the fourth step plays.
  RenderOffline(out.data(), size_t(3 * STEP_FRAMES));
  const int wave_step = MaxStep(out, 0, 3 * STEP_FRAMES);
  ASSERT_GT(wave_step, 0);
  ToggleTrackMute(0);
  RenderOffline(out.data() + 2 * 3 * STEP_FRAMES, size_t(5 * STEP_FRAMES));
  EndOfflinePlay();
  EXPECT_LE(MaxStep(out, 3 * STEP_FRAMES - 1, 8 * STEP_FRAMES), wave_step);
  const int64_t one_pass = int64_t(std::ceil(128.0 * 48000 / 33408));
  EXPECT_GE(LastSound(out), 3 * STEP_FRAMES - 1);
  EXPECT_LE(LastSound(out), 3 * STEP_FRAMES + one_pass);
}

TEST_F(TrackMuteRenderTest, UnmutingLetsTheTracksNextNoteStart) {
  auto alone = std::make_unique<Song>();
  PrepareSongVoices(*alone);
  SetList(*alone, 0, {{0, 36, 1}, {4, 36, 1}});
  ToggleTrackMute(0);
  ASSERT_EQ(StartOfflinePlay(*alone, 0), 1);
  Samples out(size_t(2 * 6 * STEP_FRAMES));
  RenderOffline(out.data(), size_t(2 * STEP_FRAMES));
  EXPECT_EQ(LastSound(out), -1);  // the note of step 0 never started
  ToggleTrackMute(0);
  RenderOffline(out.data() + 2 * 2 * STEP_FRAMES, size_t(4 * STEP_FRAMES));
  EndOfflinePlay();
  EXPECT_EQ(out[2 * 4 * STEP_FRAMES] != 0 || out[2 * 4 * STEP_FRAMES + 1] != 0, true);
  for (int64_t f = 0; f < 4 * STEP_FRAMES; ++f)
    ASSERT_TRUE(out[2 * f] == 0 && out[2 * f + 1] == 0) << f;
}

}  // namespace
