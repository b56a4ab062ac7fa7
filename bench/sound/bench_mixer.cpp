// Offline mixing speed: 16 looping voices (the eight melody tracks in several octaves and the
// eight drums looping their samples) at 48 kHz stereo, 60 s of audio per iteration, beside a
// plain fill of the same output buffer in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"

namespace {

constexpr size_t SECONDS = 60;
constexpr size_t FRAMES = 48000 * SECONDS;
constexpr int VOICES = 16;

std::vector<int16_t>& Output() {
  static std::vector<int16_t> out(2 * FRAMES);
  return out;
}

void StartSixteenVoices() {
  SoundInit(SoundOutput::OFFLINE);
  for (int w = 0; w < WAVE_COUNT; w++)
    for (int i = 0; i < WAVE_LENGTH; i++)
      wave_table.samples[w][i] = static_cast<int8_t>((i * (w + 1)) % 256 - 128);
  for (int track = 0; track < MELODY_VOICE_COUNT; track++) {
    SelectMelodyWave(track, static_cast<uint8_t>(track * 7));
    MelodyControl(static_cast<uint8_t>(24 + track * 7), MELODY_NOTE_ON, track, 1000);
    MelodySetPan(track + 2, track);
    MelodySetVolume(180, track);
  }
  for (int drum = 0; drum < DRUM_COUNT; drum++) {
    LoadDrumSample(drum_names[drum + 1], drum);
    DrumControl(static_cast<uint8_t>(30 + drum), DRUM_HIT, drum);
    PlaySoundBuffer(drum_voices[drum].buffer, 1);  // keep every drum sounding for the minute
    DrumSetVolume(200, drum);
  }
}

void BM_PlainFill(benchmark::State& state) {
  std::vector<int16_t>& out = Output();
  int16_t value = 0;
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), value++);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(SECONDS),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMillisecond);

void BM_RenderSixteenVoices(benchmark::State& state) {
  StartSixteenVoices();
  if (PlayingSoundBufferCount() != VOICES) state.SkipWithError("not 16 voices sounding");
  std::vector<int16_t>& out = Output();
  for (auto _ : state) {
    RenderOffline(out.data(), FRAMES);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(SECONDS),
                                                     benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ns_per_voice_sample"] = benchmark::Counter(
      static_cast<double>(FRAMES) * VOICES,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["voices"] = static_cast<double>(PlayingSoundBufferCount());
  SoundShutdown();
}
BENCHMARK(BM_RenderSixteenVoices)->Unit(benchmark::kMillisecond);

}  // namespace
