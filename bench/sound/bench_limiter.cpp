// The limiter's cost per frame against the mix alone: sixteen looping voices mixed offline at
// 48 kHz, 10 s of audio per iteration, without and with the limiter in the same run. Quiet,
// nothing comes near the ceiling (the limiter only delays the frames); loud, the sixteen
// voices at full level pass it nearly all the time (it limits throughout). `limiter_percent`
// is how much longer the render with the limiter takes than the one without, measured just
// before it. Goal: under 10%.
//
// Beside them, the limiter alone on a buffer of floats, in nanoseconds per frame.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/engine.h"
#include "platform/audio/limiter.h"
#include "platform/audio/mixer.h"

namespace {

constexpr size_t SECONDS = 10;
constexpr size_t FRAMES = 48000 * SECONDS;
constexpr int VOICES = 16;

// Sixteen looping single-cycle buffers of different lengths and rates, panned apart, at
// `volume` (hundredths of a dB).
void StartSixteenVoices(int32_t volume) {
  OpenMixer(48000);
  for (int v = 0; v < VOICES; v++) {
    const uint32_t length = 64u + 37u * uint32_t(v);
    PcmFormat format;
    format.samples_per_second = 22050;
    format.bytes_per_second = 22050;
    SoundBuffer* b = CreateSoundBuffer(format, length);
    std::vector<uint8_t> samples(length);
    for (uint32_t i = 0; i < length; i++)
      samples[i] = uint8_t(128 + std::lround(127 * std::sin(2 * M_PI * (1 + v % 3) * i / length)));
    WriteSoundBuffer(b, samples.data(), length);
    SetSoundBufferFrequency(b, 8000 + 3001 * v);
    SetSoundBufferPan(b, (v % 5 - 2) * 600);
    SetSoundBufferVolume(b, volume);
    PlaySoundBuffer(b, 1);
  }
}

double mix_alone_seconds = 0;

void BM_Mix(benchmark::State& state) {
  const bool loud = state.range(0) != 0;
  const bool limit = state.range(1) != 0;
  StartSixteenVoices(loud ? 0 : -2400);
  SetMixLimiter(limit);
  std::vector<int16_t> out(2 * FRAMES);
  double seconds = 0;
  int64_t iterations = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    RenderOffline(out.data(), FRAMES);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    iterations++;
    benchmark::DoNotOptimize(out.data());
  }
  const double per_iteration = seconds / double(iterations);
  if (!limit)
    mix_alone_seconds = per_iteration;
  else if (mix_alone_seconds > 0)
    state.counters["limiter_percent"] = 100.0 * (per_iteration / mix_alone_seconds - 1.0);
  state.counters["ns_per_frame"] = 1e9 * per_iteration / double(FRAMES);
  int peak = 0;
  for (int16_t s : out)
    peak = std::max(peak, std::abs(int(s)));
  state.counters["peak"] = peak;
  SetMixLimiter(false);
  CloseMixer();
}
BENCHMARK(BM_Mix)
    ->ArgNames({"loud", "limit"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_LimiterAlone(benchmark::State& state) {
  const double amplitude = state.range(0) ? 3.0 : 0.5;
  std::vector<float> signal(2 * MIX_CHUNK_FRAMES * 64);
  for (size_t i = 0; i < signal.size() / 2; i++) {
    signal[2 * i] = float(amplitude * std::sin(2 * M_PI * 440.0 * double(i) / 48000));
    signal[2 * i + 1] = float(amplitude * std::sin(2 * M_PI * 330.0 * double(i) / 48000));
  }
  auto limiter = std::make_unique<Limiter>();
  ResetLimiter(*limiter, 48000);
  std::vector<float> work(2 * MIX_CHUNK_FRAMES);
  size_t at = 0;
  for (auto _ : state) {
    std::copy(signal.begin() + long(2 * at), signal.begin() + long(2 * (at + MIX_CHUNK_FRAMES)),
              work.begin());
    LimitFrames(*limiter, work.data(), MIX_CHUNK_FRAMES);
    benchmark::DoNotOptimize(work.data());
    at = (at + MIX_CHUNK_FRAMES) % (signal.size() / 2);
  }
  state.counters["ns_per_frame"] =
      benchmark::Counter(double(MIX_CHUNK_FRAMES), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_LimiterAlone)->ArgName("loud")->Arg(0)->Arg(1);

}  // namespace
