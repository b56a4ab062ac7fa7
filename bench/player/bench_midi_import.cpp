// The MIDI import of a dense three-minute file: 120 quarter notes a minute, a sixteenth on
// every step of fifteen melody channels (four of them in three-note chords), a pan change and
// a pitch-bend on each channel every beat, and a drum hit on every step: 34560 notes.
// Timed as the whole import (reading, choosing the grid, the lines, the song) and as the
// reader alone. Goal: the import under 50 ms (a small fraction of a second).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "player/midi_file.h"
#include "player/midi_import.h"
#include "player/midi_reader.h"
#include "song/song.h"

namespace {

constexpr int TICKS_PER_QUARTER = 480;
constexpr int STEP_TICKS = TICKS_PER_QUARTER / 4;
constexpr int STEPS = 180 * 8;  // three minutes of sixteenths at 120 a minute

void PutChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
  out.insert(out.end(), id, id + 4);
  const uint32_t n = uint32_t(body.size());
  for (int shift : {24, 16, 8, 0})
    out.push_back(uint8_t(n >> shift));
  out.insert(out.end(), body.begin(), body.end());
}

const std::vector<uint8_t>& DenseFile() {
  static const std::vector<uint8_t> file = [] {
    std::vector<MidiTrackChunk> tracks(17);
    AppendTempo(tracks[0], 0, 500000);
    AppendTimeSignature(tracks[0], 0, 4, 2);
    for (int ch = 0; ch < 16; ++ch) {
      MidiTrackChunk& t = tracks[size_t(ch + 1)];
      if (ch != MIDI_DRUM_CHANNEL) AppendProgramChange(t, 0, ch, ch * 7);
      for (int step = 0; step < STEPS; ++step) {
        const uint64_t tick = uint64_t(step) * STEP_TICKS;
        if (step % 4 == 0 && ch != MIDI_DRUM_CHANNEL) {
          AppendControlChange(t, tick, ch, MIDI_PAN_CONTROLLER, (step / 4 * 13 + ch) % 128);
          AppendPitchBend(t, tick, ch, 0);
        }
        const int chord = ch < 4 ? 3 : 1;
        const int base = ch == MIDI_DRUM_CHANNEL ? 35 + step % 12 : 40 + (step * 5 + ch) % 36;
        for (int n = 0; n < chord; ++n)
          AppendNoteOn(t, tick, ch, base + 4 * n, 60 + step % 60);
        for (int n = 0; n < chord; ++n)
          AppendNoteOff(t, tick + STEP_TICKS - 10, ch, base + 4 * n);
      }
    }
    for (MidiTrackChunk& t : tracks)
      AppendEndOfTrack(t, uint64_t(STEPS) * STEP_TICKS);
    std::vector<uint8_t> out;
    PutChunk(out, "MThd",
             {0, 1, 0, uint8_t(tracks.size()), TICKS_PER_QUARTER >> 8, TICKS_PER_QUARTER & 0xFF});
    for (const MidiTrackChunk& t : tracks)
      PutChunk(out, "MTrk", t.bytes);
    return out;
  }();
  return file;
}

void BM_ImportDenseMidi(benchmark::State& state) {
  const std::vector<uint8_t>& file = DenseFile();
  MidiImportReport report;
  for (auto _ : state) {
    Song song;
    MidiReadError error;
    if (ImportMidiBytes(file, song, report, error) != MidiImportResult::OK)
      state.SkipWithError("the import failed");
    benchmark::DoNotOptimize(song.tracks[0].head);
  }
  state.counters["file_kb"] = double(file.size()) / 1024.0;
  state.counters["notes"] = report.notes + report.drum_hits + report.Dropped();
}
BENCHMARK(BM_ImportDenseMidi)->Unit(benchmark::kMillisecond);

void BM_ReadDenseMidiAlone(benchmark::State& state) {
  const std::vector<uint8_t>& file = DenseFile();
  for (auto _ : state) {
    MidiFileData data;
    if (ReadMidiBytes(file, data) != MidiReadError::NONE) state.SkipWithError("unreadable");
    benchmark::DoNotOptimize(data.events.data());
  }
}
BENCHMARK(BM_ReadDenseMidiAlone)->Unit(benchmark::kMillisecond);

}  // namespace
