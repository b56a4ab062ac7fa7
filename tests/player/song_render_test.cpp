// The sequencer on the real engine, checked in the mixed output of an offline render and in
// the state of the voices' buffers: step onsets on exact frames, releases, take-overs, pan
// and volume, the loop, seeking, stopping and the step clock's start.

#include "player/song_render.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "player/play_timer.h"
#include "tests/player/sound_setup.h"
#include "tests/song/song_recorder.h"

namespace {

using Samples = std::vector<int16_t>;

constexpr int64_t STEP_FRAMES = 6144;  // 128 ms at 48 kHz

bool Silent(const Samples& s, int64_t frame) {
  return s[2 * frame] == 0 && s[2 * frame + 1] == 0;
}

// Frames where sound begins after at least `gap` silent frames (or at the very start).
std::vector<int64_t> Onsets(const Samples& s, int64_t gap = 1000) {
  std::vector<int64_t> out;
  // Starting the run at `gap` makes a sound in frame 0 count as an onset.
  int64_t silent_run = gap;
  for (int64_t f = 0; f < int64_t(s.size() / 2); ++f) {
    if (Silent(s, f)) {
      ++silent_run;
      continue;
    }
    // A shorter silence, such as zero samples inside a note, does not split it into two onsets.
    if (silent_run >= gap) out.push_back(f);
    silent_run = 0;
  }
  return out;
}

// Scans back from the end and returns -1 when every frame is silent or there are none, so -1 is
// the tests' check for complete silence.
int64_t LastSound(const Samples& s) {
  for (int64_t f = int64_t(s.size() / 2) - 1; f >= 0; --f)
    if (!Silent(s, f)) return f;
  return -1;
}

// Mean absolute level of one channel (0 left, 1 right) over frames [from, to).
double Level(const Samples& s, int channel, int64_t from, int64_t to) {
  double sum = 0;
  for (int64_t f = from; f < to; ++f)
    sum += std::abs(s[2 * f + channel]);
  // The range must hold at least one frame, or this divides by zero.
  return sum / double(to - from);
}

// Empties the tick ring, so each call returns only the ticks since the previous one. Some tests
// call it just to discard the ticks of a lead-in.
std::vector<PlayTick> Ticks() {
  std::vector<PlayTick> out;
  PlayTick t;
  while (PopPlayTick(play_ticks, &t))
    out.push_back(t);
  return out;
}

// Renders `frames` more frames of an offline play that is already running.
Samples RenderMore(int64_t frames) {
  // Two samples a frame, left then right. Successive calls continue one timeline, so a test can
  // stop between two frames to inspect or change the play.
  Samples s(size_t(2 * frames));
  RenderOffline(s.data(), size_t(frames));
  return s;
}

// Each test gets a new song and freshly prepared voices. TearDown ends the offline play, so tests
// that call StartOfflinePlay need not do it themselves.
struct SongRenderTest : ::testing::Test {
  std::unique_ptr<Song> song = std::make_unique<Song>();
  void SetUp() override { PrepareSongVoices(*song); }
  void TearDown() override { EndOfflinePlay(); }

  Samples Render(int32_t from_step, uint64_t steps) {
    Samples out;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(RenderSong(*song, from_step, FramesForSteps(*song, steps), out), 1);
    return out;
  }
};

TEST_F(SongRenderTest, NoteOnsetsLieExactlyOnTheirStepFrames) {
  // An entry is step, key and length in steps, optionally followed by volume and pan.
  SetList(*song, 0, {{0, 36, 1}, {3, 48, 1}, {8, 40, 2}, {13, 60, 1}});
  const Samples out = Render(0, 16);
  EXPECT_EQ(Onsets(out),
            (std::vector<int64_t>{0, 3 * STEP_FRAMES, 8 * STEP_FRAMES, 13 * STEP_FRAMES}));
  for (int64_t s : {3, 8, 13})
    EXPECT_TRUE(Silent(out, s * STEP_FRAMES - 1)) << "step " << s;
}

TEST_F(SongRenderTest, FractionalStepLengthsDoNotDrift) {
  PrepareSongVoices(*song, 44100);  // 128 ms = 5644.8 frames
  SetList(*song, 0, {{0, 36, 1}, {7, 36, 1}, {50, 36, 1}, {99, 36, 1}});
  // Tick frames are positions on the engine's own frame count, so the count at the start is
  // subtracted before comparing.
  const int64_t start = RenderedFrames();
  const Samples out = Render(0, 100);
  std::vector<int64_t> expected;
  // Each onset is rounded down from the exact product, not summed from rounded steps. Step 99
  // belongs at 558835 (99 * 5644.8 = 558835.2); adding 5644 each time would put it at 558756, 79
  // frames early.
  for (int s : {0, 7, 50, 99})
    expected.push_back(int64_t(std::floor(s * 5644.8)));
  EXPECT_EQ(Onsets(out), expected);
  std::vector<PlayTick> ticks = Ticks();
  ASSERT_EQ(ticks.size(), 100u);
  for (int s = 0; s < 100; ++s)
    ASSERT_EQ(ticks[s].frame - start, int64_t(std::floor(s * 5644.8))) << "step " << s;
}

TEST_F(SongRenderTest, NoteOfLengthFourIsReleasedInStepFourAndItsBufferRunsOut) {
  SetList(*song, 0, {{0, 36, 4}});  // octave 3: 128 samples at 33,408 per second
  const Samples out = Render(0, 8);
  const int64_t release = 4 * STEP_FRAMES;
  // 6144000 / 33408 rounds up to 184 frames. The release ends the looping but lets the current
  // pass finish, so sound may last that much longer.
  const int64_t one_pass = int64_t(std::ceil(128.0 * 48000 / 33408));
  for (int step = 0; step < 4; ++step)
    EXPECT_GT(Level(out, 0, step * STEP_FRAMES, (step + 1) * STEP_FRAMES), 10) << step;
  EXPECT_GE(LastSound(out), release - 1);
  EXPECT_LE(LastSound(out), release + one_pass);
}

TEST_F(SongRenderTest, SameOctaveNoteChangesPitchWithoutNewAttack) {
  SetList(*song, 0, {{0, 40, 4}, {4, 43, 4}});
  ASSERT_EQ(StartOfflinePlay(*song, 0), 1);
  // Stops one frame short of step 4, so that the state read next still belongs to the first note.
  RenderMore(4 * STEP_FRAMES - 1);
  const SoundBufferState before = MelodyBufferState(0, 3, 0);
  ASSERT_TRUE(before.playing && before.looping);
  RenderMore(65);  // step 4 runs, then 64 frames at the new pitch
  const SoundBufferState after = MelodyBufferState(0, 3, 0);
  EXPECT_TRUE(after.playing && after.looping);
  // The buffer rate is its 128 samples times the pitch: 128 * 391 = 50048 samples per second, up
  // from 42112 for key 40.
  EXPECT_EQ(after.frequency, 128 * 391);  // key 43
  EXPECT_FALSE(MelodyBufferState(0, 3, 1).playing);
  EXPECT_EQ(SoundingKey(0), 43);
  EXPECT_EQ(AltIndex(0), 0);
  // The pass went on from where it was: one frame at the old rate, 64 at the new one.
  const double expected = std::fmod(before.position + 42112.0 / 48000 + 64 * 50048.0 / 48000, 128);
  // The pass stands near sample 56 before the change and should reach about 124; a restarted
  // buffer would be near 67 instead.
  EXPECT_NEAR(double(after.position), expected, 2.0);
}

TEST_F(SongRenderTest, SameKeyAgainReattacksOnTheOtherCopy) {
  SetList(*song, 0, {{0, 40, 4}, {4, 40, 4}});
  ASSERT_EQ(StartOfflinePlay(*song, 0), 1);
  // Step 4 runs at frame 4 * STEP_FRAMES, so the new attack has been sounding for exactly 64
  // frames, about 56 samples at key 40's rate.
  RenderMore(4 * STEP_FRAMES + 64);
  const SoundBufferState old_copy = MelodyBufferState(0, 3, 0);
  const SoundBufferState new_copy = MelodyBufferState(0, 3, 1);
  EXPECT_TRUE(new_copy.playing && new_copy.looping);
  EXPECT_NEAR(double(new_copy.position), 64 * 42112.0 / 48000, 2.0);  // started from 0
  // The old copy may still be playing its last pass; it only must not be looping any more.
  EXPECT_FALSE(old_copy.playing && old_copy.looping);                 // its pass runs out
  EXPECT_EQ(AltIndex(0), 1);
}

TEST_F(SongRenderTest, PanAndVolumeActOnTheNoteOfTheSameStep) {
  // Step 0 starts octave 3 hard left and quiet; step 4 starts octave 4 hard right and loud.
  SetList(*song, 0, {{0, 40, 4, 100, 0}, {4, 52, 4, 254, 12}});
  const Samples out = Render(0, 8);
  const double left0 = Level(out, 0, 0, STEP_FRAMES), right0 = Level(out, 1, 0, STEP_FRAMES);
  // Skips 200 frames because the released octave 3 note may sound for up to 146 more (128 * 48000
  // / 42112), which would add to the left channel.
  const double left4 = Level(out, 0, 4 * STEP_FRAMES + 200, 5 * STEP_FRAMES);
  const double right4 = Level(out, 1, 4 * STEP_FRAMES + 200, 5 * STEP_FRAMES);
  EXPECT_GT(left0, 5 * right0);
  EXPECT_GT(right4, 5 * left4);
  EXPECT_GT(right4, 2 * left0);  // volume 254 against 100
  // The onset frame itself already carries the new pan.
  EXPECT_NE(out[0], 0);
  EXPECT_GT(std::abs(out[2 * 4 * STEP_FRAMES + 1]), std::abs(out[2 * 4 * STEP_FRAMES]));
  // The volume byte is scaled by 8 and shifted, so 100 gives -1240 and 255 would give 0.
  EXPECT_EQ(MelodyBufferState(0, 3, 0).volume, 100 * 8 - 2040);
  EXPECT_EQ(MelodyBufferState(0, 4, 0).pan, 2560);
}

TEST_F(SongRenderTest, LoopPlaysSteps0To63ThenStep0Again) {
  song->loop_start = 0;
  song->loop_end = 64;
  SetList(*song, 0, {{0, 36, 1}, {60, 48, 1}});
  // The loop end is exclusive: 66 steps are 0 to 63, then 0 and 1, which puts the second hit of
  // step 0 at 64 * STEP_FRAMES.
  const Samples out = Render(0, 66);
  EXPECT_EQ(Onsets(out), (std::vector<int64_t>{0, 60 * STEP_FRAMES, 64 * STEP_FRAMES}));
  const std::vector<PlayTick> ticks = Ticks();
  ASSERT_EQ(ticks.size(), 66u);
  for (int i = 0; i < 66; ++i) {
    const int step = i % 64;
    EXPECT_EQ(ticks[i].measure * 16 + ticks[i].step, step) << i;
    // The page turns on the first step of each measure, including the jump from step 63 back to 0.
    EXPECT_EQ(ticks[i].turn_page, step % 16 == 0) << i;
  }
}

TEST_F(SongRenderTest, PlayStartedAtOrBeyondTheLoopEndNeverLoops) {
  song->loop_end = 64;
  SetList(*song, 0, {{0, 36, 1}});
  for (int32_t start : {64, 160}) {
    const Samples out = Render(start, 200);
    EXPECT_EQ(LastSound(out), -1) << start;
    const std::vector<PlayTick> ticks = Ticks();
    ASSERT_EQ(ticks.size(), 200u);
    // The position has to run straight on, to 263 from start 64 and to 359 from start 160; a jump
    // back into the loop would give a smaller one.
    EXPECT_EQ(ticks.back().measure * 16 + ticks.back().step, start + 199);
  }
}

TEST_F(SongRenderTest, SeekBetweenStepsTakesEffectAtTheNextStep) {
  SetList(*song, 0, {{0, 36, 8}, {32, 48, 1}});
  // Track 8 is the first drum, after the eight melody tracks. Its hit on step 3 shows whether the
  // seek really replaced that step.
  SetList(*song, 8, {{3, 36, 1}});
  const int64_t start = RenderedFrames();
  ASSERT_EQ(StartOfflinePlay(*song, 0), 1);
  RenderMore(2 * STEP_FRAMES + STEP_FRAMES / 2);
  // Drops the ticks of steps 0, 1 and 2, which ran during the first two and a half steps.
  Ticks();
  SeekPlayPosition(*song, 32);  // as the GUI does on a horizontal scroll
  // Renders up to the last frame before the next step is due. The seek changes which step comes
  // next, not when it comes.
  RenderMore(STEP_FRAMES / 2 - 1);
  EXPECT_TRUE(Ticks().empty());
  EXPECT_TRUE(MelodyBufferState(0, 3, 0).looping);  // the held note is not released
  // Two frames cross the boundary: the last of the old step and the first of the new one, at 3 *
  // STEP_FRAMES.
  RenderMore(2);
  const std::vector<PlayTick> ticks = Ticks();
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0].measure, 2);
  EXPECT_EQ(ticks[0].step, 0);
  EXPECT_EQ(ticks[0].frame - start, 3 * STEP_FRAMES);
  EXPECT_EQ(SoundingKey(0), 48);
  EXPECT_FALSE(DrumBufferState(0).playing);  // step 3's drum hit was skipped
}

TEST_F(SongRenderTest, StopReleasesMelodyVoicesAndNoStepRunsAfterIt) {
  SetList(*song, 0, {{0, 36, 16}, {4, 40, 1}});
  SetList(*song, 1, {{0, 50, 16}});
  ASSERT_EQ(StartOfflinePlay(*song, 0), 1);
  RenderMore(2 * STEP_FRAMES + 100);
  Ticks();
  EXPECT_EQ(StopPlayTimer(), 1);
  // Stopping the clock and releasing the held notes are separate calls, and both are needed for
  // silence.
  ReleaseMelodyVoices();
  EXPECT_EQ(StopPlayTimer(), 0);  // nothing left to stop
  const int32_t step = play_state.play_step;
  // Six steps are long enough to pass step 4, whose note would be heard if the clock still ran.
  const Samples out = RenderMore(6 * STEP_FRAMES);
  EXPECT_TRUE(Ticks().empty());
  EXPECT_EQ(play_state.play_step, step);
  EXPECT_EQ(SoundingKey(0), UNSET);
  EXPECT_EQ(SoundingKey(1), UNSET);
  // Key 36 needs at most 184 frames to finish its pass, hence the limit of 200.
  EXPECT_LT(LastSound(out), 200);  // both passes ran out at once; step 4's note never came
}

TEST_F(SongRenderTest, LivePlayWaitsOnePeriodBeforeItsFirstStep) {
  SetList(*song, 0, {{0, 36, 1}});
  SeekPlayPosition(*song, 0);
  const int64_t start = RenderedFrames();
  ASSERT_EQ(BeginTimerResolution(), 1);
  ASSERT_EQ(StartPlayTimer(*song, 128), 1);
  // The clock advances with rendered frames, not real time, so exactly one period can be rendered.
  // An offline play, by contrast, runs its first step at frame 0.
  const Samples before = RenderMore(STEP_FRAMES);
  EXPECT_TRUE(Ticks().empty());
  EXPECT_EQ(LastSound(before), -1);
  const Samples after = RenderMore(10);
  const std::vector<PlayTick> ticks = Ticks();
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0].frame, start + STEP_FRAMES);
  EXPECT_FALSE(Silent(after, 0));
  EXPECT_EQ(StopPlayTimer(), 1);
}

TEST_F(SongRenderTest, WaitBelowOneMillisecondStartsNoClock) {
  SeekPlayPosition(*song, 0);
  // The start still reports success for a zero wait; only the missing ticks and the 0 from
  // StopPlayTimer show that no clock exists.
  EXPECT_EQ(StartPlayTimer(*song, 0), 1);
  RenderMore(1000);
  EXPECT_TRUE(Ticks().empty());
  EXPECT_EQ(StopPlayTimer(), 0);
}

TEST_F(SongRenderTest, RenderIsRefusedWhileALivePlayRuns) {
  SeekPlayPosition(*song, 0);
  StartPlayTimer(*song, 128);
  Samples out;
  EXPECT_EQ(RenderSong(*song, 0, 100, out), 0);
  // A result of 1 shows that the refused render left the live clock running.
  EXPECT_EQ(StopPlayTimer(), 1);
}

TEST_F(SongRenderTest, RenderIsRefusedWhileAnOutputPullsFromTheMixer) {
  ASSERT_EQ(StartNullOutput(), 1);
  Samples out;
  EXPECT_EQ(RenderSong(*song, 0, 100, out), 0);
  StopNullOutput();
  // The same call succeeds once the output has stopped, so the output alone caused the refusal.
  EXPECT_EQ(RenderSong(*song, 0, 100, out), 1);
}

TEST_F(SongRenderTest, AFrameCountNoBufferCanHoldIsRefused) {
  // 2^63 frames double to 0 samples, 2^62 to more than a vector may hold: neither may render,
  // write past the buffer or throw.
  for (uint64_t frames : {uint64_t(1) << 63, uint64_t(1) << 62}) {
    // Starts with four samples in the buffer, so finding it empty proves that a refusal clears it.
    Samples out(4, 1);
    EXPECT_EQ(RenderSong(*song, 0, frames, out), 0) << frames;
    EXPECT_TRUE(out.empty()) << frames;
  }
  EXPECT_FALSE(StepClockRunning());
}

// The process id in the name keeps test processes running at once off each other's file. The
// override must call the base TearDown itself, and removing a file that was never written is no
// error.
struct SongWavTest : SongRenderTest {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("murvane-render-" + std::to_string(::getpid()) + ".wav");
  void TearDown() override {
    SongRenderTest::TearDown();
    std::filesystem::remove(path);
  }
};

TEST_F(SongWavTest, WavHoldsTheSameFramesAsTheMemoryRender) {
  SetList(*song, 0, {{0, 36, 2, 150, 3}, {5, 47, 3}});
  SetList(*song, 9, {{1, 40, 1}, {6, 60, 1, 254, 12}});
  const uint64_t frames = FramesForSteps(*song, 10);
  Samples memory;
  ASSERT_EQ(RenderSong(*song, 0, frames, memory), 1);
  // The voices are not prepared again in between, so the match also needs the first render to
  // leave nothing behind that alters the second.
  ASSERT_EQ(RenderSongToWav(*song, 0, frames, path.string()), 1);
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  // A 44-byte header, then 4 bytes a frame: two channels of 16 bits.
  ASSERT_EQ(bytes.size(), 44 + 4 * frames);
  Samples from_file(2 * frames);
  std::memcpy(from_file.data(), bytes.data() + 44, 4 * frames);
  EXPECT_EQ(from_file, memory);
  // Rules out a match between two silent renders.
  EXPECT_NE(LastSound(memory), -1);
}

TEST_F(SongWavTest, WavRenderRefusedWhilePlayingLeavesTheTarget) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // render is tried.
  std::ofstream(path) << "old";
  SeekPlayPosition(*song, 0);
  StartPlayTimer(*song, 128);
  EXPECT_EQ(RenderSongToWav(*song, 0, 1000, path.string()), 0);
  StopPlayTimer();
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

}  // namespace
