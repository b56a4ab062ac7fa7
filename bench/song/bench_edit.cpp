// The worst cases of the edits on a full pool, at four sizes up to the default 10000 entries,
// beside a plain walk of a list of the same length measured in the same run. Each operation
// must grow linearly with the list and pool size; the reported complexity and the cost per
// event against the plain walk show it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "song/song.h"

namespace {

// A song whose pools hold `capacity` entries each, with no hooks.
std::unique_ptr<Song> SongWithPools(int capacity) {
  auto song = std::make_unique<Song>();
  song->InitDefaults();
  SongSettings s;
  song->GetSettings(s);
  s.note_capacity = uint16_t(capacity);
  song->SetSettings(s, SETTINGS_CAPACITY);
  return song;
}

// Fills `track` with one-step notes at steps 0..capacity-1, so its pool is full.
void FillTrack(Song& song, int track) {
  Track& t = song.tracks[track];
  NoteEvent* prev = nullptr;
  for (int i = 0; i < t.pool.capacity; ++i) {
    NoteEvent& e = t.pool.entries[i];
    e = NoteEvent{prev, nullptr, i, 1, uint8_t(i % KEY_COUNT), 200, 6};
    if (prev)
      prev->next = &e;
    else
      t.head = &e;
    prev = &e;
  }
}

void ReportPerEvent(benchmark::State& state, double events_per_iteration) {
  state.SetComplexityN(state.range(0));
  state.counters["ns_per_event"] =
      benchmark::Counter(double(state.iterations()) * events_per_iteration,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Baseline: visit every event of a full list once.
void BM_WalkList(benchmark::State& state) {
  auto song = SongWithPools(int(state.range(0)));
  FillTrack(*song, 0);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const NoteEvent* e = song->tracks[0].head; e; e = e->next)
      sum += e->pos;
    benchmark::DoNotOptimize(sum);
  }
  ReportPerEvent(state, double(state.range(0)));
}

// A copy of a whole full track into an empty one, which it fills.
void BM_CopyRangeFillingATrack(benchmark::State& state) {
  const int n = int(state.range(0));
  auto song = SongWithPools(n);
  FillTrack(*song, 0);
  const CopySpec copy{{0, 0, n - 1}, 1, 0, 1};
  for (auto _ : state) {
    if (!song->CopyRange(copy)) state.SkipWithError("copy refused");
    state.PauseTiming();
    song->DeleteRange({1, 0, n - 1});
    state.ResumeTiming();
  }
  ReportPerEvent(state, n);
}

// The same, as one event copied n times.
void BM_CopyRangeRepeatFillingATrack(benchmark::State& state) {
  const int n = int(state.range(0));
  auto song = SongWithPools(n);
  song->SetVolumeEvent(0, 100);
  const CopySpec copy{{0, 0, 0}, 1, 0, n};
  for (auto _ : state) {
    if (!song->CopyRange(copy)) state.SkipWithError("copy refused");
    state.PauseTiming();
    song->DeleteRange({1, 0, n - 1});
    state.ResumeTiming();
  }
  ReportPerEvent(state, n);
}

// Deleting every event of a full track.
void BM_DeleteRangeOfAFullTrack(benchmark::State& state) {
  const int n = int(state.range(0));
  auto song = SongWithPools(n);
  for (auto _ : state) {
    state.PauseTiming();
    FillTrack(*song, 0);
    state.ResumeTiming();
    if (!song->DeleteRange({0, 0, n - 1})) state.SkipWithError("nothing deleted");
  }
  ReportPerEvent(state, n);
}

// One note placed at the end of a list of n - 1 events (the free entry is the last of the
// pool, and the list is walked to its end), then cut again.
void BM_PlaceNoteAtTheEndOfAFullList(benchmark::State& state) {
  const int n = int(state.range(0));
  auto song = SongWithPools(n);
  FillTrack(*song, 0);
  song->RemoveEventAt(n - 1);
  for (auto _ : state) {
    if (!song->PlaceNote(n - 1, 40)) state.SkipWithError("place refused");
    song->CutNote(n - 1, 40);
  }
  ReportPerEvent(state, n);
}

// n notes placed one after another at the end of a growing list, until the pool is full.
// Each call walks the pool and the list once, so the whole run visits about n^2 events.
void BM_PlaceNotesOnAGrowingList(benchmark::State& state) {
  const int n = int(state.range(0));
  auto song = SongWithPools(n);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      if (!song->PlaceNote(i, 40)) state.SkipWithError("place refused");
    }
    state.PauseTiming();
    song->DeleteRange({0, 0, n - 1});
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
  state.counters["ns_per_call"] = benchmark::Counter(
      double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ns_per_event_visited"] =
      benchmark::Counter(double(state.iterations()) * n * double(n),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(2)->Range(1250, 10000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_WalkList)->Apply(Sizes)->Complexity(benchmark::oN);
BENCHMARK(BM_CopyRangeFillingATrack)->Apply(Sizes)->Complexity(benchmark::oN);
BENCHMARK(BM_CopyRangeRepeatFillingATrack)->Apply(Sizes)->Complexity(benchmark::oN);
BENCHMARK(BM_DeleteRangeOfAFullTrack)->Apply(Sizes)->Complexity(benchmark::oN);
BENCHMARK(BM_PlaceNoteAtTheEndOfAFullList)->Apply(Sizes)->Complexity(benchmark::oN);
BENCHMARK(BM_PlaceNotesOnAGrowingList)->Apply(Sizes)->Complexity(benchmark::oNSquared);

}  // namespace
