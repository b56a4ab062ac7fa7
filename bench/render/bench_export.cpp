// The WAV export of a dense three-minute song (all sixteen tracks with an event on every step,
// 1440 steps of 125 ms), as the time it takes against the song's length; beside it, in the same
// run, a plain safe write of a file of the same size, the part of the export no render can save.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/dense_song.h"
#include "player/song_export.h"
#include "player/wav_file.h"
#include "song/safe_file.h"
#include "song/song.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"

namespace {

constexpr int STEPS = 1440;
constexpr int WAIT_MS = 125;
constexpr double SONG_SECONDS = STEPS * WAIT_MS / 1000.0;  // 180 s

// The dense song (bench/dense_song.h) with eight waves and the eight first drum samples.
std::unique_ptr<Song> DenseSong() {
  auto s = std::make_unique<Song>();
  s->InitDefaults();
  s->wait_ms = WAIT_MS;
  s->loop_start = 0;
  s->loop_end = STEPS;
  for (int t = 0; t < TRACK_COUNT; ++t)
    s->tracks[t].settings.wave_index =
        uint8_t(t < MELODY_TRACK_COUNT ? t * 11 : t - MELODY_TRACK_COUNT);
  FillDenseSong(*s, STEPS);
  return s;
}

std::string TargetPath() {
  return (std::filesystem::temp_directory_path() /
          ("murvane-bench-export-" + std::to_string(::getpid()) + ".wav"))
      .string();
}

void ReportRatio(benchmark::State& state, double seconds) {
  state.counters["time_per_song_length"] =
      benchmark::Counter(seconds / SONG_SECONDS, benchmark::Counter::kAvgIterations);
}

void BM_ExportDenseThreeMinuteSong(benchmark::State& state) {
  LoadWaveTableFrom(MURVANE_WAVE_FILE);
  static std::unique_ptr<Song> song = DenseSong();
  const std::string path = TargetPath();
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const ExportResult r = ExportSongToWav(*song, path, ExportOptions{});
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r != ExportResult::OK) state.SkipWithError("the export failed");
  }
  ReportRatio(state, seconds);
  state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
  SoundShutdown();
}
BENCHMARK(BM_ExportDenseThreeMinuteSong)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same number of bytes written through the safe-file writer (temporary file, sync, rename).
void BM_SafeWriteOfTheSameSize(benchmark::State& state) {
  const size_t bytes = 44 + size_t(SONG_SECONDS * DEFAULT_MIX_RATE) * 4;
  const std::vector<uint8_t> zeros(1 << 16);
  const std::string path = TargetPath();
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    SafeFile f;
    BeginSafeFile(f, path);
    for (size_t done = 0; done < bytes; done += zeros.size())
      WriteSafeFile(f, zeros.data(), std::min(zeros.size(), bytes - done));
    CommitSafeFile(f);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  ReportRatio(state, seconds);
  std::filesystem::remove(path);
}
BENCHMARK(BM_SafeWriteOfTheSameSize)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
