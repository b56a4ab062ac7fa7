// The audio outputs: the null output keeps the render loop at real-time pace, and a private
// PulseAudio server with a null sink shows that the device output plays in real time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"
#include "platform/audio/output_status.h"
#include "tests/audio/private_pulse_server.h"
#include "tests/audio/test_tone.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs every 10 ms of audio and notes the longest wall-clock gap between two steps.
struct PaceLog final : StepHandler {
  Clock::time_point last{};
  double longest_gap_s = 0;
  int steps = 0;

  void OnStep() override {
    const Clock::time_point now = Clock::now();
    if (steps > 0)
      longest_gap_s = std::max(longest_gap_s, std::chrono::duration<double>(now - last).count());
    last = now;
    steps++;
  }
};

// Plays for about a second and returns frames rendered per wall-clock second.
double MeasurePace(PaceLog& log) {
  // The test plays the GUI: the clock is the render loop's, under the engine mutex.
  std::unique_lock lock(EngineMutex());
  SetStepHandler(&log);
  lock.unlock();
  // Let the stream settle, then measure.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  lock.lock();
  StartStepClock(MixRate() / 100.0);
  lock.unlock();
  const int64_t frames0 = RenderedFrames();
  const Clock::time_point t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const int64_t frames1 = RenderedFrames();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  lock.lock();
  StopStepClock();
  SetStepHandler(nullptr);
  lock.unlock();
  return static_cast<double>(frames1 - frames0) / seconds;
}

TEST(NullOutputTest, RendersAtRealTimePaceWhenAskedForNoDevice) {
  ASSERT_EQ(OpenMixer(48000), 1);
  ASSERT_EQ(StartNullOutput(), 1);
  PlayTone();
  PaceLog log;
  double pace = MeasurePace(log);
  StopNullOutput();
  CloseMixer();
  EXPECT_GT(pace, 48000 * 0.8);
  EXPECT_LT(pace, 48000 * 1.25);
  EXPECT_GT(log.steps, 50);
}

TEST(NullOutputTest, OutputWithoutAnyDeviceFallsBackToTheNullOutputOrADevice) {
  ASSERT_EQ(OpenMixer(48000), 1);
  ASSERT_EQ(OpenAudioOutput(), 1);
  AudioOutputKind kind = RunningAudioOutput();
  EXPECT_NE(kind, AudioOutputKind::NONE);
  if (kind == AudioOutputKind::NULL_OUTPUT) {
    EXPECT_EQ(AudioOutputLatencyFrames(), 0);
  }
  const int64_t before = RenderedFrames();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GT(RenderedFrames(), before);
  CloseAudioOutput();
  EXPECT_EQ(RunningAudioOutput(), AudioOutputKind::NONE);
  CloseMixer();
}

// While the GUI holds the engine mutex the null output's thread never waits for it: it goes on
// trying, counts each 10 ms chunk it could not render in time as an underrun, renders nothing,
// and ends at once when asked to (a thread waiting for the mutex could not be joined here).
TEST(NullOutputTest, NeverWaitsWhileTheGuiHoldsTheEngineMutex) {
  ASSERT_EQ(OpenMixer(48000), 1);
  ASSERT_EQ(StartNullOutput(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::unique_lock lock(EngineMutex());
  const int64_t underruns = CurrentOutputStatus().underruns;
  const int64_t frames = RenderedFrames();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_GE(CurrentOutputStatus().underruns - underruns, 8) << "chunks missed, not counted";
  EXPECT_EQ(RenderedFrames(), frames);
  auto stopped = std::async(std::launch::async, [] { StopNullOutput(); });
  const bool in_time = stopped.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
  lock.unlock();  // lets a thread that did wait go, so that the test ends either way
  stopped.wait();
  EXPECT_TRUE(in_time) << "the null output's thread waited for the engine mutex";
  CloseMixer();
}

bool Silent(const std::vector<int16_t>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](int16_t v) { return v == 0; });
}

// While the GUI holds the engine mutex an RtAudio buffer tries it for half the buffer's time,
// then plays silence and counts an underrun; the render loop stays where it was. A mutex let
// go within that time is taken, and the buffer rendered.
TEST(RtAudioOutputTest, ABufferNeverWaitsWhileTheGuiHoldsTheEngineMutex) {
  ASSERT_EQ(OpenMixer(48000), 1);
  PlayTone();
  // The device's callback runs on a thread of its own.
  const auto render_on_device_thread = [](std::vector<int16_t>& samples) {
    return std::async(std::launch::async, [&samples] {
      RenderDeviceBuffer(samples.data(), static_cast<unsigned int>(samples.size() / 2));
    });
  };
  std::vector<int16_t> short_buffer(2 * 480, 1);  // 10 ms: tries for 5 ms
  std::unique_lock lock(EngineMutex());
  int64_t underruns = CurrentOutputStatus().underruns;
  int64_t frames = RenderedFrames();
  const auto start = std::chrono::steady_clock::now();
  auto rendered = render_on_device_thread(short_buffer);
  const bool in_time = rendered.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
  const auto took = std::chrono::steady_clock::now() - start;
  lock.unlock();  // lets a buffer that did wait go, so that the test ends either way
  rendered.wait();
  ASSERT_TRUE(in_time) << "the buffer waited for the engine mutex";
  EXPECT_GE(took, std::chrono::milliseconds(4)) << "it gave up before its slack ran out";
  EXPECT_TRUE(Silent(short_buffer));
  EXPECT_EQ(CurrentOutputStatus().underruns - underruns, 1);
  EXPECT_EQ(RenderedFrames(), frames);

  std::vector<int16_t> long_buffer(2 * 4800, 1);  // 100 ms: tries for 50 ms
  underruns = CurrentOutputStatus().underruns;
  frames = RenderedFrames();
  lock.lock();
  rendered = render_on_device_thread(long_buffer);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  lock.unlock();
  rendered.wait();
  EXPECT_FALSE(Silent(long_buffer)) << "a mutex let go within the slack was not taken";
  EXPECT_EQ(RenderedFrames(), frames + 4800);
  EXPECT_EQ(CurrentOutputStatus().underruns, underruns);
  CloseMixer();
}

TEST(PulseOutputTest, PlaysANoteInRealTimeWithoutUnderruns) {
  PrivatePulseServer server;
  std::string problem = server.Start();
  if (!problem.empty()) GTEST_SKIP() << "No PulseAudio server could be started: " << problem;
  setenv("PULSE_SERVER", server.ServerAddress().c_str(), 1);

  ASSERT_EQ(OpenMixer(48000), 1);
  AudioOutputOptions options;
  options.api = AudioApiChoice::PULSE;
  options.null_fallback = 0;
  ASSERT_EQ(OpenAudioOutput(options), 1) << "the PULSE API did not open the server's null sink";
  EXPECT_EQ(RunningAudioOutput(), AudioOutputKind::DEVICE);
  EXPECT_STREQ(AudioOutputApiName(), "pulse");

  PlayTone();
  PaceLog log;
  double pace = MeasurePace(log);
  // The server reports what the stream holds (10 ms asked by default), and the output's
  // clock runs that far behind the frames rendered.
  const int64_t latency = AudioOutputLatencyFrames();
  EXPECT_GE(latency, 48000 * 2 / 1000);
  EXPECT_LE(latency, 48000 * 200 / 1000);
  const int64_t rendered_before = RenderedFrames();
  const int64_t heard = AudioOutputHeardFrame();
  EXPECT_GE(heard, rendered_before - latency);
  EXPECT_LE(heard, RenderedFrames() - latency);

  int64_t underruns = AudioOutputUnderruns();
  int64_t callbacks = AudioOutputCallbacks();
  CloseAudioOutput();
  CloseMixer();
  std::printf("pulse: %.0f frames/s, %lld callbacks, longest gap between steps %.1f ms\n", pace,
              static_cast<long long>(callbacks), log.longest_gap_s * 1000);

  EXPECT_GT(pace, 48000 * 0.8);
  EXPECT_LT(pace, 48000 * 1.25);
  EXPECT_GT(callbacks, 10);
  EXPECT_EQ(underruns, 0);
  // Steps are 10 ms of audio apart; a stall of a quarter of a second would be heard.
  EXPECT_LT(log.longest_gap_s, 0.25);
}

}  // namespace

namespace {

TEST(PulseOutputTest, AServerThatGoesAwayHandsOverToTheNullOutput) {
  PrivatePulseServer server;
  std::string problem = server.Start();
  if (!problem.empty()) GTEST_SKIP() << "No PulseAudio server could be started: " << problem;
  setenv("PULSE_SERVER", server.ServerAddress().c_str(), 1);

  ASSERT_EQ(OpenMixer(48000), 1);
  AudioOutputOptions options;
  options.api = AudioApiChoice::PULSE;
  options.null_fallback = 0;
  ASSERT_EQ(OpenAudioOutput(options), 1);
  PlayTone();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  server.Stop();

  for (int i = 0; i < 100 && RunningAudioOutput() != AudioOutputKind::NULL_OUTPUT; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(RunningAudioOutput(), AudioOutputKind::NULL_OUTPUT);
  EXPECT_STREQ(AudioOutputApiName(), "null");
  // From then on the render loop runs at real-time pace again.
  PaceLog log;
  double pace = MeasurePace(log);
  CloseAudioOutput();
  CloseMixer();
  EXPECT_GT(pace, 48000 * 0.8);
  EXPECT_LT(pace, 48000 * 1.25);
}

}  // namespace
