// Offline mixing speed: 16 looping voices (the eight melody tracks in several octaves and the
// eight drums looping their samples) at 48 kHz stereo, 60 s of audio per iteration, beside a
// plain fill of the same output buffer in the same run; and the dense song of the render
// benchmarks (every track with an event on every step) rendered through the sequencer.
//
// Each render runs first with the plain reference loop the mixer's kernels replaced
// (tests/audio/reference_mixer.h, compiled the same way as the mixer), then with the kernel of
// each instruction set the mixer can choose; `x_reference` is how many times as fast as the
// reference's render in the same run a kernel's is (fastest iteration against fastest). The mixer
// itself picks the widest set the processor has (its name is in the log line "mixer picks ...").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
constexpr int REFERENCE = -1;  // the mixer to measure: the reference, else a MixInstructionSet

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

// Puts the mixer to measure in place; false (with the reason given to the benchmark) when this
// processor lacks its instruction set.
bool UseMixer(benchmark::State& state, int mixer) {
  UseReferenceMixer(mixer == REFERENCE);
  if (mixer == REFERENCE) return true;
  const MixInstructionSet set = static_cast<MixInstructionSet>(mixer);
  if (UseMixInstructionSet(set)) return true;
  state.SkipWithError((std::string("this processor lacks ") + MixInstructionSetName(set)).c_str());
  return false;
}

// Times the benchmark's iterations itself, so that each kernel's render can be put beside the
// reference's of the same run: the fastest iteration of each, which a machine shared with
// other work disturbs least.
class RenderTiming {
 public:
  explicit RenderTiming(double* reference_seconds) : reference_seconds_(reference_seconds) {}
  void Add(std::chrono::steady_clock::duration d) {
    fastest_ = std::min(fastest_, std::chrono::duration<double>(d).count());
  }
  void Report(benchmark::State& state, int mixer) {
    if (fastest_ == HUGE_VAL) return;
    if (mixer == REFERENCE)
      *reference_seconds_ = fastest_;
    else if (*reference_seconds_ > 0)
      state.counters["x_reference"] = *reference_seconds_ / fastest_;
  }

 private:
  double* reference_seconds_;
  double fastest_ = HUGE_VAL;
};

double sixteen_voices_reference_seconds = 0;
double dense_song_reference_seconds = 0;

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

void BM_RenderSixteenVoices(benchmark::State& state, int mixer) {
  StartSixteenVoices();
  if (PlayingSoundBufferCount() != VOICES) state.SkipWithError("not 16 voices sounding");
  std::vector<int16_t>& out = Output();
  RenderTiming timing(&sixteen_voices_reference_seconds);
  if (UseMixer(state, mixer)) {
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      RenderOffline(out.data(), FRAMES);
      timing.Add(std::chrono::steady_clock::now() - t0);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(SECONDS),
                                                     benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ns_per_voice_sample"] = benchmark::Counter(
      static_cast<double>(FRAMES) * VOICES,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["voices"] = static_cast<double>(PlayingSoundBufferCount());
  timing.Report(state, mixer);
  UseReferenceMixer(false);
  UseMixInstructionSet(BestMixInstructionSet());
  SoundShutdown();
}

// 512 steps of the render benchmarks' dense song (65.5 s of music), with its sequencer.
void BM_RenderDenseSong(benchmark::State& state, int mixer) {
  static std::unique_ptr<Song> song = FilledSong(4080);
  LoadEightDrumSamples();
  const uint64_t frames = FramesForSteps(*song, 512);
  std::vector<int16_t> out;
  RenderTiming timing(&dense_song_reference_seconds);
  if (UseMixer(state, mixer)) {
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      RenderSong(*song, 0, frames, out);
      timing.Add(std::chrono::steady_clock::now() - t0);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(frames) / MixRate(),
                                                     benchmark::Counter::kIsIterationInvariantRate);
  timing.Report(state, mixer);
  UseReferenceMixer(false);
  UseMixInstructionSet(BestMixInstructionSet());
}

// The reference first, then every set, for each render.
const bool registered = [] {
  std::printf("mixer picks %s\n", MixInstructionSetName(BestMixInstructionSet()));
  const std::pair<const char*, void (*)(benchmark::State&, int)> renders[] = {
      {"BM_RenderSixteenVoices", BM_RenderSixteenVoices},
      {"BM_RenderDenseSong", BM_RenderDenseSong}};
  for (const auto& [name, render] : renders) {
    benchmark::RegisterBenchmark((std::string(name) + "/reference").c_str(), render, REFERENCE)
        ->Unit(benchmark::kMillisecond);
    for (MixInstructionSet set : MIX_INSTRUCTION_SETS)
      benchmark::RegisterBenchmark((std::string(name) + "/" + MixInstructionSetName(set)).c_str(),
                                   render, static_cast<int>(set))
          ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
