// Autosave of a full song (16 tracks of 10000 events): what the GUI thread spends on it, while
// the writer thread writes the copies (each synced) to the recovery folder. The encoding and
// the digest on their own, beside a plain copy of the same bytes in the same run. The figure to
// look at is `longest_pause_ms` of BM_KeepChangedSong (goal below 2 ms).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/autosave.h"
#include "recovery/autosave_store.h"
#include "recovery/autosave_writer.h"
#include "bench/dense_song.h"
#include "song/song.h"
#include "song/song_file_format.h"

namespace {

namespace fs = std::filesystem;

// Every track of the program's song filled to its capacity.
void FillTheSong() {
  the_song.InitDefaults();
  FillEveryPool(the_song);
}

double ThreadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_PlainCopyOfTheBytes(benchmark::State& state) {
  const std::vector<uint8_t> bytes = EncodeSongFile(the_song);
  for (auto _ : state) {
    std::vector<uint8_t> copy(bytes);
    benchmark::DoNotOptimize(copy.data());
  }
  state.counters["bytes"] = double(bytes.size());
}

void BM_EncodeFullSong(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint8_t> bytes = EncodeSongFile(the_song);
    benchmark::DoNotOptimize(bytes.data());
  }
}

void BM_DigestFullSong(benchmark::State& state) {
  const std::vector<uint8_t> bytes = EncodeSongFile(the_song);
  for (auto _ : state)
    benchmark::DoNotOptimize(SongDigest(bytes));
}

// Each iteration changes one note and keeps the song, as a tick of the interval does with a
// changed song; the writer meanwhile writes the previous copies.
void BM_KeepChangedSong(benchmark::State& state) {
  double longest_ms = 0, longest_cpu_ms = 0;
  NoteEvent& first = the_song.tracks[0].pool.entries[0];
  for (auto _ : state) {
    first.key = uint8_t((first.key + 1) % 96);
    const double cpu_start = ThreadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    KeepChangedSong();
    const auto end = std::chrono::steady_clock::now();
    longest_ms =
        std::max(longest_ms, std::chrono::duration<double, std::milli>(end - start).count());
    longest_cpu_ms = std::max(longest_cpu_ms, ThreadCpuMs() - cpu_start);
    // An interval's worth of other GUI work would follow; give the writer a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  AutosaveWriter()->Flush();
  state.counters["longest_pause_ms"] = longest_ms;
  // The same without the time other processes took the core away: the work itself.
  state.counters["longest_cpu_ms"] = longest_cpu_ms;
  state.counters["copies_written"] = AutosaveWriter()->written();
}

BENCHMARK(BM_PlainCopyOfTheBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeFullSong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigestFullSong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeepChangedSong)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const fs::path state =
      fs::temp_directory_path() / ("murvane-bench-state-" + std::to_string(::getpid()));
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  FillTheSong();
  StartAutosave();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  EndAutosave();
  the_song.ReleaseNotes();
  fs::remove_all(state);
  return 0;
}
