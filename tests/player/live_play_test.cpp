// Live play without a sound device: the null output drives the same render loop at real-time
// pace on its own thread, the steps arrive through the read-out ring, and stop ends them.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio/audio_output.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "player/play_timer.h"
#include "tests/player/sound_setup.h"
#include "tests/song/song_recorder.h"

namespace {

TEST(LivePlay, NullOutputPlaysStepsOnExactFramesUntilStop) {
  auto song = std::make_unique<Song>();
  PrepareSongVoices(*song);
  SetList(*song, 0, {{0, 36, 2}, {3, 40, 1}});
  ASSERT_EQ(StartNullOutput(), 1);
  SeekPlayPosition(*song, 0);
  ASSERT_EQ(StartPlayTimer(*song, 5), 1);  // 240 frames per step

  std::vector<PlayTick> ticks;
  PlayTick t;
  // Generous: a loaded machine may be slow, but 20 steps take 0.1 s of output.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ticks.size() < 20 && std::chrono::steady_clock::now() < give_up) {
    while (PopPlayTick(play_ticks, &t))
      ticks.push_back(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(StopPlayTimer(), 1);
  ReleaseMelodyVoices();
  while (PopPlayTick(play_ticks, &t))
    ticks.push_back(t);
  ASSERT_GE(ticks.size(), 20u);
  for (size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i].measure * 16 + ticks[i].step, int(i));
    if (i > 0) {
      EXPECT_EQ(ticks[i].frame - ticks[i - 1].frame, 240) << i;
    }
  }

  const uint64_t written = play_ticks.written.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(play_ticks.written.load(), written);
  StopNullOutput();
}

}  // namespace
