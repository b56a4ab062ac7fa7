// The cost of the undo history: a press on a full track (10000 events) recorded as a step,
// as a ratio to the same presses without history measured in the same run (goal within 1.5),
// and undoing New with every pool full (goal under 20 ms), beside recording that New.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "song/song.h"
#include "song/song_history.h"

namespace {

using Clock = std::chrono::steady_clock;

// The default song (pools of 10000) with every track full of notes `spacing` steps apart, no
// hooks.
std::unique_ptr<Song> FullSong(int spacing = 2) {
  auto song = std::make_unique<Song>();
  song->InitDefaults();
  for (Track& t : song->tracks) {
    NoteEvent* prev = nullptr;
    for (int i = 0; i < t.pool.capacity; ++i) {
      NoteEvent& e = t.pool.entries[i];
      e = NoteEvent{prev, nullptr, spacing * i, uint8_t(1 + i % 4), uint8_t(i % KEY_COUNT), 200, 6};
      if (prev)
        prev->next = &e;
      else
        t.head = &e;
      prev = &e;
    }
  }
  return song;
}

// One right press and one left press on the last step of the full edited track: the first
// frees an entry, the second fills it again, each walking the whole list. With notes 600
// steps apart the second press finds nothing else within its reach, so its step scans the
// pool twice.
void PressPair(Song& song, int32_t pos) {
  song.RemoveEventAt(pos);
  song.PlaceNote(pos, 40);
}

void RecordedPressPair(SongHistory& history, Song& song, int32_t pos) {
  BeginPressStep(history, song, pos);
  song.RemoveEventAt(pos);
  CommitStep(history, song);
  BeginPressStep(history, song, pos);
  song.PlaceNote(pos, 40);
  CommitStep(history, song);
}

void BM_PressPairWithoutHistory(benchmark::State& state) {
  const int spacing = int(state.range(0));
  auto song = FullSong(spacing);
  const int32_t last = spacing * (song->tracks[0].pool.capacity - 1);
  for (auto _ : state) {
    PressPair(*song, last);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PressPairWithoutHistory)->Arg(2)->Arg(600)->Unit(benchmark::kMicrosecond);

// The recorded pair on one song, the plain pair on an identical one, in turn, so both see
// the same machine load; the ratio of their times is `x_without_history`.
void BM_PressPairRecorded(benchmark::State& state) {
  const int spacing = int(state.range(0));
  auto song = FullSong(spacing);
  auto plain = FullSong(spacing);
  SongHistory history;
  const int32_t last = spacing * (song->tracks[0].pool.capacity - 1);
  Clock::duration recorded{}, without{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    RecordedPressPair(history, *song, last);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    state.PauseTiming();
    PressPair(*plain, last);
    benchmark::ClobberMemory();
    without += Clock::now() - t1;
    state.ResumeTiming();
    recorded += t1 - t0;
  }
  state.counters["x_without_history"] =
      std::chrono::duration<double>(recorded) / std::chrono::duration<double>(without);
  state.counters["history_MB"] = double(HistoryBytes(history)) / (1 << 20);
}
BENCHMARK(BM_PressPairRecorded)->Arg(2)->Arg(600)->Unit(benchmark::kMicrosecond);

void BM_RecordNewWithFullPools(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto song = FullSong();
    SongHistory history;
    state.ResumeTiming();
    BeginStep(history, *song, StepKind::NEW_SONG, WHOLE_SONG_PARTS);
    song->song_path = DEFAULT_SONG_PATH;
    song->InitDefaults();
    if (!CommitStep(history, *song)) state.SkipWithError("New made no step");
  }
}
BENCHMARK(BM_RecordNewWithFullPools)->Unit(benchmark::kMillisecond);

void BM_UndoNewWithFullPools(benchmark::State& state) {
  auto song = FullSong();
  SongHistory history;
  BeginStep(history, *song, StepKind::NEW_SONG, WHOLE_SONG_PARTS);
  song->InitDefaults();
  CommitStep(history, *song);
  for (auto _ : state) {
    if (!Undo(history, *song)) state.SkipWithError("undo refused");
    state.PauseTiming();
    Redo(history, *song);
    state.ResumeTiming();
  }
  state.counters["step_MB"] = double(history.step_bytes) / (1 << 20);
}
BENCHMARK(BM_UndoNewWithFullPools)->Unit(benchmark::kMillisecond);

}  // namespace
