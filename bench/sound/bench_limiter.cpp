// The limiter's cost per frame against the mix alone: sixteen looping voices mixed offline at
// 48 kHz, 10 s of audio each, without and with the limiter in every iteration. Quiet,
// nothing comes near the ceiling (the limiter only delays the frames); loud, the sixteen
// voices at full level pass it nearly all the time (it limits throughout). `limiter_percent`
// is how much longer the renders with the limiter took than those without. Goal: under 10%.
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

// Each iteration renders without and then with the limiter, so that both see the same load.
void BM_Mix(benchmark::State& state) {
  const bool loud = state.range(0) != 0;
  StartSixteenVoices(loud ? 0 : -2400);
  std::vector<int16_t> out(2 * FRAMES);
  double seconds[2] = {0, 0};
  int peak[2] = {0, 0};
  for (auto _ : state) {
    for (int limit = 0; limit < 2; limit++) {
      SetMixLimiter(limit != 0);
      const auto t0 = std::chrono::steady_clock::now();
      RenderOffline(out.data(), FRAMES);
      seconds[limit] +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      benchmark::DoNotOptimize(out.data());
      peak[limit] = 0;
      for (int16_t s : out)
        peak[limit] = std::max(peak[limit], std::abs(int(s)));
    }
  }
  const double iterations = double(state.iterations());
  state.counters["mix_ns_per_frame"] = 1e9 * seconds[0] / iterations / double(FRAMES);
  state.counters["limited_ns_per_frame"] = 1e9 * seconds[1] / iterations / double(FRAMES);
  state.counters["limiter_percent"] = 100.0 * (seconds[1] / seconds[0] - 1.0);
  state.counters["peak"] = peak[0];
  state.counters["limited_peak"] = peak[1];
  SetMixLimiter(false);
  CloseMixer();
}
BENCHMARK(BM_Mix)->ArgName("loud")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
