// Offline render speed of a dense song (16 tracks, an event on every step of every track) as
// x real time, beside the render of an empty song of the same length in the same run; and the
// worst time of one 256-frame render call that contains a step, against the 5.3 ms such a
// buffer lasts at 48 kHz.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/engine.h"
#include "player/play_state.h"
#include "player/play_timer.h"
#include "player/song_render.h"
#include "song/song.h"
#include "tests/player/sound_setup.h"

namespace {

constexpr uint64_t RENDER_STEPS = 512;  // 65.5 s of music at the default wait of 128 ms

// Every step of every track holds an event: melody notes of lengths 1 to 4 over all eight
// octaves with pan and volume, every fourth one only a pan/volume change; a drum hit with pan
// and volume on every step.
Song& DenseSong() {
  static std::unique_ptr<Song> song = [] {
    auto s = std::make_unique<Song>();
    PrepareSongVoices(*s);
    for (int t = 0; t < TRACK_COUNT; ++t) {
      Track& track = s->tracks[t];
      NoteEvent* prev = nullptr;
      for (int i = 0; i < 4080; ++i) {
        NoteEvent& e = track.pool.entries[i];
        const bool melody = t < MELODY_TRACK_COUNT;
        const bool key_less = melody && i % 4 == 3;
        e = NoteEvent{prev,
                      nullptr,
                      i,
                      uint8_t(melody ? 1 + i % 4 : 1),
                      key_less ? UNSET : uint8_t((i * 7 + t * 5) % KEY_COUNT),
                      uint8_t(100 + (i * 13) % 155),
                      uint8_t((i + t) % 13)};
        if (prev)
          prev->next = &e;
        else
          track.head = &e;
        prev = &e;
      }
    }
    return s;
  }();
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

// Renders 256-frame buffers as a device callback would and keeps the worst time of the calls
// in which a step ran.
void BM_WorstRenderCallWithStep(benchmark::State& state) {
  Song& song = DenseSong();
  constexpr size_t BUFFER_FRAMES = 256;
  int16_t buffer[BUFFER_FRAMES * 2];
  double worst_ms = 0;
  double total_ms = 0;
  int64_t calls_with_step = 0;
  for (auto _ : state) {
    SeekPlayPosition(song, 0);
    StartPlayTimer(song, song.wait_ms);
    const uint64_t frames = FramesForSteps(song, RENDER_STEPS);
    for (uint64_t done = 0; done < frames; done += BUFFER_FRAMES) {
      const int32_t before = play_state.play_step;
      const auto t0 = std::chrono::steady_clock::now();
      RenderOffline(buffer, BUFFER_FRAMES);
      const auto t1 = std::chrono::steady_clock::now();
      if (play_state.play_step != before) {
        const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        worst_ms = std::max(worst_ms, ms);
        total_ms += ms;
        ++calls_with_step;
      }
    }
    StopPlayTimer();
    ReleaseMelodyVoices();
  }
  state.counters["worst_step_call_ms"] = worst_ms;
  state.counters["mean_step_call_ms"] = calls_with_step ? total_ms / double(calls_with_step) : 0;
  state.counters["buffer_ms"] = 1000.0 * BUFFER_FRAMES / MixRate();
}
BENCHMARK(BM_WorstRenderCallWithStep)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
