// Offline mixing speed: 16 looping voices (the eight melody tracks in several octaves and the
// eight drums looping their samples) at 48 kHz stereo, 60 s of audio per iteration, beside a
// plain fill of the same output buffer in the same run; and the dense song of the render
// benchmarks (every track with an event on every step) rendered through the sequencer.
//
// Each render benchmark names an instruction set the mixer can choose. Every iteration renders
// twice: once with the plain reference loop the mixer's kernels replaced
// (tests/audio/reference_mixer.h, compiled the same way as the mixer) and once with that set's
// kernel, so both see the same load of a shared machine. The benchmark's time is the kernel's;
// `reference_ms` is the reference's, and `x_reference` how many times as fast as the reference
// the kernel renders (the fastest iteration of each, which other work disturbs least). The
// mixer itself picks the widest set the processor has (the log line "mixer picks ...").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/engine.h"
#include "platform/audio/mix_dispatch.h"
#include "platform/audio/mixer.h"
#include "player/song_render.h"
#include "song/song.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"
#include "tests/audio/reference_mixer.h"
#include "tests/player/dense_song.h"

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

double Seconds(const std::function<void()>& render) {
  const auto t0 = std::chrono::steady_clock::now();
  render();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Fastest {
  double kernel = HUGE_VAL;
  double reference = HUGE_VAL;
};

// Runs `render` with the reference and with `set` in turn in every iteration (see the top).
Fastest RenderBesideReference(benchmark::State& state, MixInstructionSet set,
                              const std::function<void()>& render) {
  if (!MixInstructionSetSupported(set)) {
    state.SkipWithError(
        (std::string("this processor lacks ") + MixInstructionSetName(set)).c_str());
    return {};
  }
  Fastest fastest;
  for (auto _ : state) {
    UseReferenceMixer(true);
    fastest.reference = std::min(fastest.reference, Seconds(render));
    UseReferenceMixer(false);
    UseMixInstructionSet(set);
    const double seconds = Seconds(render);
    fastest.kernel = std::min(fastest.kernel, seconds);
    state.SetIterationTime(seconds);
  }
  UseMixInstructionSet(BestMixInstructionSet());
  state.counters["reference_ms"] = 1000.0 * fastest.reference;
  state.counters["x_reference"] = fastest.reference / fastest.kernel;
  return fastest;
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

void BM_RenderSixteenVoices(benchmark::State& state, MixInstructionSet set) {
  StartSixteenVoices();
  if (PlayingSoundBufferCount() != VOICES) state.SkipWithError("not 16 voices sounding");
  std::vector<int16_t>& out = Output();
  const Fastest fastest = RenderBesideReference(state, set, [&out] {
    RenderOffline(out.data(), FRAMES);
    benchmark::DoNotOptimize(out.data());
  });
  // From the fastest iterations (rates from the benchmark's own counters would take the CPU
  // time of both renders).
  const double voice_frames = static_cast<double>(FRAMES) * VOICES;
  state.counters["x_real_time"] = static_cast<double>(SECONDS) / fastest.kernel;
  state.counters["ns_per_voice_sample"] = 1e9 * fastest.kernel / voice_frames;
  state.counters["reference_ns_per_voice_sample"] = 1e9 * fastest.reference / voice_frames;
  state.counters["voices"] = static_cast<double>(PlayingSoundBufferCount());
  SoundShutdown();
}

// 512 steps of the render benchmarks' dense song (65.5 s of music), with its sequencer.
void BM_RenderDenseSong(benchmark::State& state, MixInstructionSet set) {
  static std::unique_ptr<Song> song = FilledSong(4080);
  LoadEightDrumSamples();
  const uint64_t frames = FramesForSteps(*song, 512);
  std::vector<int16_t> out;
  const Fastest fastest = RenderBesideReference(state, set, [&] {
    RenderSong(*song, 0, frames, out);
    benchmark::DoNotOptimize(out.data());
  });
  state.counters["x_real_time"] = static_cast<double>(frames) / MixRate() / fastest.kernel;
}

const bool registered = [] {
  std::printf("mixer picks %s\n", MixInstructionSetName(BestMixInstructionSet()));
  const std::pair<const char*, void (*)(benchmark::State&, MixInstructionSet)> renders[] = {
      {"BM_RenderSixteenVoices", BM_RenderSixteenVoices},
      {"BM_RenderDenseSong", BM_RenderDenseSong}};
  for (const auto& [name, render] : renders)
    for (MixInstructionSet set : MIX_INSTRUCTION_SETS)
      benchmark::RegisterBenchmark((std::string(name) + "/" + MixInstructionSetName(set)).c_str(),
                                   render, set)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime();
  return true;
}();

}  // namespace
