// Saving and loading a full song (16 tracks of 10000 events), each beside a plain write or
// read of the same bytes in the same run. Compare the times: the ratios are what matter.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/dense_song.h"
#include "song/song.h"
#include "song/song_file_format.h"

namespace {

std::string BenchPath(const char* name) {
  // The process id in the name keeps two runs at the same time from writing over each other's
  // files.
  return (std::filesystem::temp_directory_path() /
          ("murvane-bench-" + std::to_string(::getpid()) + "-" + name))
      .string();
}

// Every track filled to its capacity, as a file written by the editor would be.
Song& FullSong() {
  static Song song = [] {
    Song s;
    s.InitDefaults();
    return s;
  }();
  // The pools are filled only once `song` is in its final place, because the events link to each
  // other by address: the links then join this object's own entries, not those of the lambda's
  // local. The flag keeps later calls from filling again.
  static bool filled = false;
  if (!filled) {
    FillEveryPool(song);
    filled = true;
  }
  return song;
}

void PlainWrite(const std::string& path, const std::vector<uint8_t>& bytes, bool sync) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A single call must take all the bytes, so a short write aborts the run. A failed open ends
  // here too, since writing to descriptor -1 returns -1.
  if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
  // Without the sync the time covers little more than handing the bytes to the system's file
  // cache.
  if (sync) ::fsync(fd);
  ::close(fd);
}

void BM_PlainWriteAndSync(benchmark::State& state) {
  // Encoded before the loop, so the timing holds the file work alone.
  const std::vector<uint8_t> bytes = EncodeSongFile(FullSong());
  const std::string path = BenchPath("plain.mrv");
  for (auto _ : state)
    PlainWrite(path, bytes, true);
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
  std::remove(path.c_str());
}

void BM_PlainWriteNoSync(benchmark::State& state) {
  const std::vector<uint8_t> bytes = EncodeSongFile(FullSong());
  const std::string path = BenchPath("plain-nosync.mrv");
  for (auto _ : state)
    PlainWrite(path, bytes, false);
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
  std::remove(path.c_str());
}

void BM_SaveSong(benchmark::State& state) {
  Song& song = FullSong();
  // The song is shared by the benchmarks of this file, so this path stays set on it after the
  // function returns.
  song.song_path = BenchPath("save.mrv");
  for (auto _ : state) {
    if (!song.Save()) state.SkipWithError("save failed");
  }
  // Encoding again just to learn the size costs nothing in the result, as the timed loop has
  // ended.
  state.SetBytesProcessed(int64_t(state.iterations() * EncodeSongFile(song).size()));
  std::remove(song.song_path.c_str());
}

void BM_PlainRead(benchmark::State& state) {
  const std::string path = BenchPath("read.mrv");
  const std::vector<uint8_t> bytes = EncodeSongFile(FullSong());
  PlainWrite(path, bytes, false);
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // Only the first iteration allocates; after that the buffer already has this size.
    buffer.resize(bytes.size());
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
    std::fclose(f);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
  std::remove(path.c_str());
}

void BM_LoadSong(benchmark::State& state) {
  const std::string path = BenchPath("load.mrv");
  PlainWrite(path, EncodeSongFile(FullSong()), false);
  // A song of its own, so loading leaves the shared full one alone. From the second iteration on,
  // it loads over the events of the previous load.
  Song song;
  song.InitDefaults();
  song.song_path = path;
  for (auto _ : state) {
    if (!song.Load()) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * EncodeSongFile(song).size()));
  std::remove(path.c_str());
}

// The checks alone, on bytes already in memory.
void BM_CheckOnly(benchmark::State& state) {
  const std::vector<uint8_t> bytes = EncodeSongFile(FullSong());
  Song song;
  song.InitDefaults();
  for (auto _ : state)
    benchmark::DoNotOptimize(CheckSongFile(bytes.data(), bytes.size(), song, nullptr));
}

BENCHMARK(BM_PlainWriteAndSync)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWriteNoSync)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveSong)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadSong)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
