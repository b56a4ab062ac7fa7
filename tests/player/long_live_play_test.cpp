// The dense song played for 20 s of wall time on the null output (the render loop on its own
// thread at real-time pace) while the GUI thread scrolls (seeks), previews notes, switches the
// edited track and drains the read-out every 10 ms, as the program's timer does: no step is
// dropped or played off its frame, the steps match the frames rendered, and each jump in the
// sequence is one of the seeks.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "player/play_timer.h"
#include "sound/note_preview.h"
#include "tests/player/dense_song.h"

namespace {

struct Seek {
  int32_t target;
  uint64_t ticks_before;  // ticks written before the seek began: none of them can show it
};

TEST(LongLivePlay, TwentySecondsWhileTheGuiSeeksPreviewsAndSwitchesTracks) {
  std::unique_ptr<Song> song = FilledSong(4080);
  LoadEightDrumSamples();
  constexpr uint32_t WAIT_MS = 20;  // 960 frames a step: a thousand steps in 20 s
  const int64_t frames_per_step = int64_t(FramesPerStep(WAIT_MS));
  ASSERT_EQ(double(frames_per_step), FramesPerStep(WAIT_MS));
  const int steps_per_measure = song->StepsPerMeasure();

  ASSERT_EQ(StartNullOutput(), 1);
  SeekPlayPosition(*song, 0);
  const uint64_t dropped_before = play_ticks.dropped.load();
  const uint64_t written_before = play_ticks.written.load();
  int64_t start_frame;
  {
    std::lock_guard<std::recursive_mutex> lock(EngineMutex());
    start_frame = RenderedFrames();
    ASSERT_EQ(StartPlayTimer(*song, WAIT_MS), 1);
  }
  const auto wall_start = std::chrono::steady_clock::now();

  std::vector<PlayTick> ticks;
  std::vector<Seek> seeks;
  PlayTick t;
  for (int round = 0; std::chrono::steady_clock::now() - wall_start < std::chrono::seconds(20);
       ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (PopPlayTick(play_ticks, &t))
      ticks.push_back(t);
    const int track = round % TRACK_COUNT;
    song->current_track = int8_t(track);
    PreviewNote((round * 5) % KEY_COUNT, track, song->tracks[track].settings.freq_adjust);
    if (round % 7 == 0) {
      const int32_t target = steps_per_measure * ((round * 37) % 255);
      seeks.push_back({target, play_ticks.written.load() - written_before});
      SeekPlayPosition(*song, target);
    }
  }
  int64_t stop_frame;
  {
    std::lock_guard<std::recursive_mutex> lock(EngineMutex());
    stop_frame = RenderedFrames();
    EXPECT_EQ(StopPlayTimer(), 1);
  }
  const double wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  ReleaseMelodyVoices();
  while (PopPlayTick(play_ticks, &t))
    ticks.push_back(t);
  StopNullOutput();

  EXPECT_EQ(play_ticks.dropped.load(), dropped_before);
  EXPECT_EQ(play_ticks.written.load() - written_before, ticks.size());
  // Even a very busy machine plays a second's worth of steps in 20 s.
  ASSERT_GE(ticks.size(), 50u);

  // No drift: the first step one period after the start, then one every period exactly, and as
  // many steps as boundaries lie before the frame the render had reached at the stop.
  for (size_t i = 0; i < ticks.size(); ++i) {
    ASSERT_EQ(ticks[i].frame, start_frame + int64_t(i + 1) * frames_per_step) << "step " << i;
  }
  const int64_t played_frames = stop_frame - (start_frame + frames_per_step);
  EXPECT_EQ(int64_t(ticks.size()), (played_frames + frames_per_step - 1) / frames_per_step);
  // The null output keeps real-time pace: never ahead of the wall clock by more than a second.
  EXPECT_LE(double(stop_frame - start_frame), (wall_seconds + 1.0) * MixRate());

  // No step skipped or repeated: each step follows the one before, or is where a seek made
  // while it had not yet been played sent it.
  size_t next_seek = 0;
  for (size_t i = 1; i < ticks.size(); ++i) {
    const int32_t before = ticks[i - 1].measure * steps_per_measure + ticks[i - 1].step;
    const int32_t now = ticks[i].measure * steps_per_measure + ticks[i].step;
    const int32_t following = before + 1 == song->loop_end ? song->loop_start : before + 1;
    if (now == following) continue;
    while (next_seek < seeks.size() &&
           !(seeks[next_seek].target == now && seeks[next_seek].ticks_before <= i))
      ++next_seek;
    ASSERT_LT(next_seek, seeks.size())
        << "step " << i << " jumped from " << before << " to " << now << " with no seek there";
    ++next_seek;
  }
}

}  // namespace
