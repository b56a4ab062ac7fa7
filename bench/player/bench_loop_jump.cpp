// The audio callback in which the play jumps back to the loop start, over full pools (16 tracks
// of 10000 events) with the loop at the end of the lists, where finding the loop start's events
// from the heads of the lists would cost most: its worst and median time as a share of the
// buffer it fills, beside the callbacks of the same run that play a step with events but no
// jump. Buffers of 256 frames (5.33 ms at 48 kHz) and 64 frames (1.33 ms). Goal: the worst
// callback with a jump within 2 % of its buffer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/dense_song.h"
#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "player/song_render.h"
#include "song/song.h"
#include "tests/player/dense_song.h"
#include "tests/player/sound_setup.h"

namespace {

// Full pools: an event on every second step up to step 19998. The loop holds the last four
// events of every track, the last one on the step the jump follows, so a callback with a jump
// plays events as the others do, and each jump lands 9996 events down every list.
constexpr int32_t LOOP_START = 19992;
constexpr int32_t LOOP_END = 19999;
constexpr int64_t JUMPS_PER_ITERATION = 100;

Song& FullSongWithLoopAtTheEnd() {
  static std::unique_ptr<Song> song = [] {
    auto s = std::make_unique<Song>();
    PrepareSongVoices(*s);
    FillEveryPool(*s);
    s->loop_start = LOOP_START;
    s->loop_end = LOOP_END;
    return s;
  }();
  LoadEightDrumSamples();
  return *song;
}

double Median(std::vector<double>& v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_LoopJumpCallback(benchmark::State& state) {
  Song& song = FullSongWithLoopAtTheEnd();
  const size_t buffer_frames = size_t(state.range(0));
  std::vector<int16_t> buffer(2 * buffer_frames);
  const double buffer_ms = 1000.0 * double(buffer_frames) / MixRate();
  std::vector<double> jump_ms, step_ms;
  for (auto _ : state) {
    // Played from before the loop, as Play from an earlier measure would.
    StartOfflinePlay(song, LOOP_START - 2);
    int64_t jumps = 0;
    while (jumps < JUMPS_PER_ITERATION) {
      const int32_t step_before = play_state.play_step;
      const uint64_t ticks_before = play_ticks.written.load();
      const auto t0 = std::chrono::steady_clock::now();
      RenderOffline(buffer.data(), buffer_frames);
      const auto t1 = std::chrono::steady_clock::now();
      const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
      DiscardPlayTicks(play_ticks);
      if (play_state.play_step < step_before) {
        jump_ms.push_back(ms);
        ++jumps;
      } else if (play_ticks.written.load() != ticks_before && step_before % 2 == 0) {
        step_ms.push_back(ms);  // a step with events, as the one before each jump
      }
    }
    EndOfflinePlay();
  }
  const double worst_jump = jump_ms.empty() ? 0 : *std::max_element(jump_ms.begin(), jump_ms.end());
  const double worst_step = step_ms.empty() ? 0 : *std::max_element(step_ms.begin(), step_ms.end());
  state.counters["buffer_ms"] = buffer_ms;
  state.counters["jump_worst_ms"] = worst_jump;
  state.counters["jump_worst_pct"] = 100.0 * worst_jump / buffer_ms;
  state.counters["jump_median_pct"] = 100.0 * Median(jump_ms) / buffer_ms;
  state.counters["step_worst_pct"] = 100.0 * worst_step / buffer_ms;
  state.counters["step_median_pct"] = 100.0 * Median(step_ms) / buffer_ms;
  state.counters["jumps"] = double(jump_ms.size());
}
BENCHMARK(BM_LoopJumpCallback)->Arg(256)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
