// Offline render speed of a dense song (16 tracks, an event on every step of every track) as
// x real time, beside the render of an empty song of the same length in the same run; and the
// worst time of one 256-frame render call that contains a step, against the 5.3 ms such a
// buffer lasts at 48 kHz (also with a loop jump that walks full lists).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "bench/dense_song.h"
#include "platform/audio/engine.h"
#include "platform/audio/limiter.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "player/play_timer.h"
#include "player/song_render.h"
#include "song/song.h"
#include "sound/drum_voice.h"
#include "tests/player/dense_song.h"
#include "tests/player/sound_setup.h"

namespace {

constexpr uint64_t RENDER_STEPS = 512;  // 65.5 s of music at the default wait of 128 ms

Song& DenseSong() {
  static std::unique_ptr<Song> song = FilledSong(4080);
  LoadEightDrumSamples();
  return *song;
}

// Full pools (10000 events a track) and a short loop at their end: every eighth step the loop
// jump walks 9000 events of each list from its head.
Song& FullSongWithLateLoop() {
  static std::unique_ptr<Song> song = [] {
    std::unique_ptr<Song> s = FilledSong(DEFAULT_NOTE_CAPACITY);
    s->loop_start = 9000;
    s->loop_end = 9008;
    return s;
  }();
  LoadEightDrumSamples();
  return *song;
}

Song& EmptySong() {
  static std::unique_ptr<Song> song = [] {
    auto s = std::make_unique<Song>();
    PrepareSongVoices(*s);
    return s;
  }();
  return *song;
}

void RenderSongBench(benchmark::State& state, Song& song) {
  const uint64_t frames = FramesForSteps(song, RENDER_STEPS);
  std::vector<int16_t> out;
  for (auto _ : state) {
    RenderSong(song, 0, frames, out);
    benchmark::DoNotOptimize(out.data());
  }
  // Seconds of music per second of rendering.
  state.counters["x_real_time"] =
      benchmark::Counter(double(frames) / MixRate(), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RenderEmptySong(benchmark::State& state) {
  RenderSongBench(state, EmptySong());
}
BENCHMARK(BM_RenderEmptySong)->Unit(benchmark::kMillisecond);

void BM_RenderDenseSong(benchmark::State& state) {
  RenderSongBench(state, DenseSong());
}
BENCHMARK(BM_RenderDenseSong)->Unit(benchmark::kMillisecond);

// The same with the limiter on, as the export renders: its cost on a real song's mix.
void BM_RenderDenseSongLimited(benchmark::State& state) {
  SetMixLimiter(true);
  RenderSongBench(state, DenseSong());
  SetMixLimiter(false);
}
BENCHMARK(BM_RenderDenseSongLimited)->Unit(benchmark::kMillisecond);

// Renders 256-frame buffers as a device callback would, from `from_step`, and keeps the worst
// time of the calls in which a step ran.
void WorstRenderCallWithStep(benchmark::State& state, Song& song, int32_t from_step) {
  constexpr size_t BUFFER_FRAMES = 256;
  int16_t buffer[BUFFER_FRAMES * 2];
  double worst_ms = 0;
  double total_ms = 0;
  int64_t calls_with_step = 0;
  for (auto _ : state) {
    StartOfflinePlay(song, from_step);
    const uint64_t frames = FramesForSteps(song, RENDER_STEPS);
    int64_t steps_before = play_ticks.written.load();
    for (uint64_t done = 0; done < frames; done += BUFFER_FRAMES) {
      const auto t0 = std::chrono::steady_clock::now();
      RenderOffline(buffer, BUFFER_FRAMES);
      const auto t1 = std::chrono::steady_clock::now();
      DiscardPlayTicks(play_ticks);
      const int64_t steps_now = play_ticks.written.load();
      if (steps_now != steps_before) {
        const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        worst_ms = std::max(worst_ms, ms);
        total_ms += ms;
        ++calls_with_step;
      }
      steps_before = steps_now;
    }
    EndOfflinePlay();
  }
  state.counters["worst_step_call_ms"] = worst_ms;
  state.counters["mean_step_call_ms"] = calls_with_step ? total_ms / double(calls_with_step) : 0;
  state.counters["buffer_ms"] = 1000.0 * BUFFER_FRAMES / MixRate();
}

void BM_WorstRenderCallWithStep(benchmark::State& state) {
  WorstRenderCallWithStep(state, DenseSong(), 0);
}
BENCHMARK(BM_WorstRenderCallWithStep)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WorstRenderCallWithLateLoopJump(benchmark::State& state) {
  WorstRenderCallWithStep(state, FullSongWithLateLoop(), 9000);
}
BENCHMARK(BM_WorstRenderCallWithLateLoopJump)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
