// The export of a dense three-minute song (all sixteen tracks with an event on every step,
// 1440 steps of 125 ms) in each format, as the time it takes against the song's length, and
// against the encoder alone writing the same samples (rendered beforehand) into the same kind
// of file: what rendering adds to encoding. Beside it, in the same run, a plain safe write of a
// WAV file's size, the part of the export no render can save.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "bench/dense_song.h"
#include "player/audio_file_writer.h"
#include "player/audio_format.h"
#include "player/song_export.h"
#include "player/song_render.h"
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

std::string TargetPath(const char* extension = ".wav") {
  return (std::filesystem::temp_directory_path() /
          ("murvane-bench-export-" + std::to_string(::getpid()) + extension))
      .string();
}

void ReportRatio(benchmark::State& state, double seconds) {
  state.counters["time_per_song_length"] =
      benchmark::Counter(seconds / SONG_SECONDS, benchmark::Counter::kAvgIterations);
}

double SecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The export's samples, rendered once (the export leaves the engine ready for it).
const std::vector<int16_t>& DenseSongSamples(const Song& song) {
  static std::vector<int16_t> samples;
  if (samples.empty()) {
    ExportSongToFile(song, TargetPath(), ExportOptions{});
    std::filesystem::remove(TargetPath());
    RenderSong(song, 0, FramesForSteps(song, STEPS), samples);
  }
  return samples;
}

// The encoder alone: the samples into a file of `format`, in the export's blocks, on this
// thread.
double EncodeOnly(const std::vector<int16_t>& samples, AudioFormat format,
                  const std::string& path) {
  constexpr size_t BLOCK_FRAMES = size_t(1) << 15;
  const auto t0 = std::chrono::steady_clock::now();
  AudioFileWriter w;
  BeginAudioFile(w, path, format, DEFAULT_MIX_RATE);
  const size_t frames = samples.size() / 2;
  for (size_t done = 0; done < frames; done += BLOCK_FRAMES)
    AppendAudioFile(w, samples.data() + 2 * done, std::min(BLOCK_FRAMES, frames - done));
  FinishAudioFile(w);
  return SecondsSince(t0);
}

// Argument: the format (AudioFormat's order: WAV, FLAC, Ogg Vorbis, Opus, MP3). Goals: WAV
// and FLAC under 1/500 of the song's length, the lossy ones under 1/50, and the export at
// most 1.3 x the encoder alone (`x_encoder_alone`).
void BM_ExportDenseThreeMinuteSong(benchmark::State& state) {
  LoadWaveTableFrom(MURVANE_WAVE_FILE);
  static std::unique_ptr<Song> song = DenseSong();
  const AudioFormat format = AudioFormat(state.range(0));
  const std::string path = TargetPath(FormatInfo(format).extension);
  const std::vector<int16_t>& samples = DenseSongSamples(*song);
  state.SetLabel(FormatInfo(format).name);
  double seconds = 0, encoding = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // Measured as the program's exports are.
    Loudness loudness;
    const ExportResult r = ExportSongToFile(*song, path, ExportOptions{}, nullptr, &loudness);
    seconds += SecondsSince(t0);
    if (r != ExportResult::OK) state.SkipWithError("the export failed");
    state.PauseTiming();
    encoding += EncodeOnly(samples, format, path);
    state.ResumeTiming();
  }
  ReportRatio(state, seconds);
  state.counters["x_encoder_alone"] = seconds / encoding;
  state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
  SoundShutdown();
}
BENCHMARK(BM_ExportDenseThreeMinuteSong)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The sixteen Ogg Vorbis stems of the dense song, against one Ogg export of its mix in the
// same iteration (`x_one_export`), as the program writes them (measured, on one encoder a core)
// and, for comparison, on one encoder (argument 1). Goal: at most 2 x one export on a machine
// with 4 or more cores.
void BM_OggStemsOfTheDenseSong(benchmark::State& state) {
  LoadWaveTableFrom(MURVANE_WAVE_FILE);
  static std::unique_ptr<Song> song = DenseSong();
  const std::string mix = TargetPath(".ogg");
  ExportOptions options;
  options.stem_threads = int(state.range(0));
  state.SetLabel(options.stem_threads == 0 ? "one encoder a core" : "one encoder");
  double stems_seconds = 0, mix_seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    StemsReport report;
    if (ExportSongStems(*song, mix, options, nullptr, nullptr, &report) != ExportResult::OK)
      state.SkipWithError("the stems failed");
    stems_seconds += SecondsSince(t0);
    state.PauseTiming();
    Loudness loudness;
    t0 = std::chrono::steady_clock::now();
    ExportSongToFile(*song, mix, ExportOptions{}, nullptr, &loudness);
    mix_seconds += SecondsSince(t0);
    state.ResumeTiming();
  }
  state.counters["x_one_export"] = stems_seconds / mix_seconds;
  state.counters["threads"] = std::thread::hardware_concurrency();
  std::filesystem::remove(mix);
  for (int t = 0; t < TRACK_COUNT; ++t)
    std::filesystem::remove(StemPath(mix, t));
  SoundShutdown();
}
BENCHMARK(BM_OggStemsOfTheDenseSong)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
