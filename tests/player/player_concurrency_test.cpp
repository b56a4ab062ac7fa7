// The render loop on one thread, the GUI's work on another: seeks, previews, draining the
// read-out, mutes and solos, stops and restarts. Checks that steps keep their invariants, that
// after a stop no step runs, and (built with MURVANE_TSAN) that ThreadSanitizer finds no race.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/engine.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "player/play_timer.h"
#include "player/track_mute.h"
#include "sound/note_preview.h"
#include "tests/player/sound_setup.h"
#include "tests/song/song_recorder.h"

namespace {

int32_t LockedPlayStep() {
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  return play_state.play_step;
}

TEST(PlayerConcurrency, GuiSeeksPreviewsAndStopsWhileTheRenderLoopRuns) {
  auto song = std::make_unique<Song>();
  PrepareSongVoices(*song);
  song->loop_end = 256;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    SetList(*song, t, {{0, 36, 2}, {5, 40, 1}, {17, 52, 3}, {64, 60, 1}, {200, 70, 4}});
  }

  std::atomic<bool> done{false};
  std::atomic<int64_t> renders{0};
  std::thread audio([&] {
    int16_t buffer[2 * 256];
    while (!done.load()) {
      RenderOffline(buffer, 256);  // the device callback's work
      renders.fetch_add(1);
      // A device calls back between pauses; without one the mutex would hardly ever be
      // free for the GUI thread (its hand-over is not fair).
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });

  // A short wait so that many steps run: 1 ms is 48 frames.
  SeekPlayPosition(*song, 0);
  ASSERT_EQ(StartPlayTimer(*song, 1), 1);
  PlayerHooks hooks;
  int last_measure = -1;
  bool read_out_in_range = true;
  hooks.show_play_position = [&](int measure, int step) {
    read_out_in_range = read_out_in_range && measure >= 0 && measure < 16 && step >= 0 && step < 16;
    last_measure = measure;
  };
  for (int round = 0; round < 20; ++round) {
    // The GUI's work goes on until the render loop has run whole render calls on the running
    // clock. Fifty calls alone can take less time than the render thread's pause, and that
    // pause begins just as the wait at the end of each round ends, so without this condition
    // most rounds, and now and then all of them, would see no step at all.
    const int64_t renders_at_start = renders.load();
    const uint64_t ticks_at_start = play_ticks.written.load();
    for (int i = 0; i < 50 || renders.load() < renders_at_start + 2; ++i) {
      SeekPlayPosition(*song, 16 * ((round + i) % 16));
      PreviewNote(36 + i % 24, i % TRACK_COUNT, 1000);
      // Mute and solo change what the steps sound, without the engine mutex.
      if (i % 3 == 0) ToggleTrackMute((round + i) % TRACK_COUNT);
      if (i % 7 == 0) ToggleTrackSolo(i % TRACK_COUNT);
      DrainPlayTicks(play_ticks, hooks);
      std::this_thread::yield();
    }
    EXPECT_EQ(StopPlayTimer(), 1);
    EXPECT_GT(play_ticks.written.load(), ticks_at_start) << "round " << round;
    ReleaseMelodyVoices();
    const int32_t stopped_at = LockedPlayStep();
    const uint64_t written = play_ticks.written.load();
    // Let the render loop run on for a while: no step may come.
    const int64_t target = renders.load() + 20;
    while (renders.load() < target)
      std::this_thread::yield();
    EXPECT_EQ(LockedPlayStep(), stopped_at);
    EXPECT_EQ(play_ticks.written.load(), written);
    DrainPlayTicks(play_ticks, hooks);
    ASSERT_EQ(StartPlayTimer(*song, 1), 1);
  }
  // The seeks above make the records of the steps before them stale; steps played after the
  // last seek reach the read-out.
  const int64_t target = renders.load() + 20;
  while (renders.load() < target)
    std::this_thread::yield();
  StopPlayTimer();
  DrainPlayTicks(play_ticks, hooks);
  done.store(true);
  audio.join();
  ReleaseMelodyVoices();
  ClearTrackMutes();
  EXPECT_TRUE(read_out_in_range);
  EXPECT_GE(last_measure, 0);
}

}  // namespace
