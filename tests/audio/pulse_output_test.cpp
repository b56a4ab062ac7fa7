// Our own PulseAudio output against a private server: the latency the server reports for the
// stream and the clock built on it, underruns counted where they happen and told on stderr,
// the step-up of the latency after repeated underruns, real-time priority, and a server that
// is stopped or killed handing over to the null output.

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"
#include "platform/audio/output_status.h"
#include "platform/audio/pulse_output.h"
#include "tests/audio/private_pulse_server.h"
#include "tests/audio/render_stall.h"
#include "tests/audio/test_tone.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int RATE = 48000;

int64_t FramesOfMs(int ms) {
  return int64_t(ms) * RATE / 1000;
}

// Waits up to `limit` for `done`; true when it came.
template <typename Done>
bool WaitUntil(Done done, milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

class PulseOutput : public testing::Test {
 protected:
  void SetUp() override {
    const std::string problem = server_.Start();
    if (!problem.empty()) GTEST_SKIP() << "No PulseAudio server could be started: " << problem;
    setenv("PULSE_SERVER", server_.ServerAddress().c_str(), 1);
    unsetenv("PULSE_LATENCY_MSEC");
    ASSERT_EQ(OpenMixer(RATE), 1);
  }
  void TearDown() override {
    CloseAudioOutput();
    CloseMixer();
    SetDefaultAudioLatencyMs(10);
  }
  void Open(int latency_ms = 0) {
    AudioOutputOptions options;
    options.api = AudioApiChoice::PULSE;
    options.latency_ms = latency_ms;
    options.null_fallback = 0;
    ASSERT_EQ(OpenAudioOutput(options), 1) << "the server's null sink did not open";
    ASSERT_EQ(RunningAudioOutput(), AudioOutputKind::DEVICE);
    ASSERT_STREQ(AudioOutputApiName(), "pulse");
  }

  PrivatePulseServer server_;
};

// The latency asked (0: the default of 10 ms, or what --latency set) against the one the server
// reports: within the target plus a block, and the clock that far behind the render loop.
struct LatencyCase {
  int asked_ms;
  int default_ms;
  int expected_ms;
};
class PulseLatency : public PulseOutput, public testing::WithParamInterface<LatencyCase> {};

TEST_P(PulseLatency, TheServerReportsTheAskedTargetAndTheClockFollowsIt) {
  const LatencyCase c = GetParam();
  SetDefaultAudioLatencyMs(c.default_ms);
  Open(c.asked_ms);
  PlayTone();
  std::this_thread::sleep_for(milliseconds(500));

  const OutputStatus status = CurrentOutputStatus();
  EXPECT_STREQ(status.api, "pulse");
  EXPECT_STREQ(status.device, "test_out");
  EXPECT_EQ(status.rate, RATE);
  EXPECT_EQ(status.asked_latency_ms, c.expected_ms);
  EXPECT_GT(status.block_frames, 0);
  EXPECT_LE(status.block_frames, FramesOfMs(c.expected_ms));
  EXPECT_GT(status.callbacks, 10);

  // The server's figure moves as its buffer fills and drains, so the output's latency is
  // compared with it between two readings of the figure that agree.
  int64_t latency = 0, reported = 0;
  for (int i = 0; i < 100; i++) {
    const int64_t first = CurrentOutputStatus().reported_latency_frames;
    latency = AudioOutputLatencyFrames();
    reported = CurrentOutputStatus().reported_latency_frames;
    if (first == reported) break;
  }
  EXPECT_EQ(latency, reported != 0 ? reported : latency);
  EXPECT_GT(latency, 0);
  EXPECT_LE(latency, FramesOfMs(c.expected_ms) + status.block_frames)
      << "asked " << c.expected_ms << " ms";
  const int64_t before = RenderedFrames();
  const int64_t heard = AudioOutputHeardFrame();
  const int64_t after = RenderedFrames();
  // The reported figure moves a little between the two reads, so allow a block either way.
  EXPECT_GE(heard, before - AudioOutputLatencyFrames() - status.block_frames);
  EXPECT_LE(heard, after - AudioOutputLatencyFrames() + status.block_frames);
  std::printf("asked %d ms, reported %.2f ms, block %d frames\n", c.expected_ms,
              1000.0 * double(latency) / RATE, status.block_frames);
  // The client library would hand the variable to every program this one starts.
  EXPECT_EQ(std::getenv("PULSE_LATENCY_MSEC"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Targets, PulseLatency,
                         testing::Values(LatencyCase{0, 10, 10}, LatencyCase{0, 40, 40},
                                         LatencyCase{20, 10, 20}, LatencyCase{5, 10, 5}),
                         [](const testing::TestParamInfo<LatencyCase>& info) {
                           return "Asked" + std::to_string(info.param.expected_ms) + "ms" +
                                  (info.param.asked_ms == 0 ? "ByDefault" : "");
                         });

TEST_F(PulseOutput, AStalledAudioThreadIsCountedAsAnUnderrunAndToldOnStderr) {
  Open();
  PlayTone();
  std::this_thread::sleep_for(milliseconds(300));
  const int64_t before = AudioOutputUnderruns();
  testing::internal::CaptureStderr();
  StallRenderFor(200);
  const bool counted =
      WaitUntil([&] { return AudioOutputUnderruns() > before; }, milliseconds(3000));
  // The line comes once the burst is over (half a second without another).
  std::this_thread::sleep_for(milliseconds(1200));
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(counted) << "the server starved the stream, but nothing was counted";
  EXPECT_NE(told.find("audio underrun: "), std::string::npos) << told;
  EXPECT_NE(told.find(" on pulse"), std::string::npos) << told;
  EXPECT_EQ(CurrentOutputStatus().underruns, AudioOutputUnderruns());
  EXPECT_GE(CurrentOutputStatus().longest_render_us, 0);
}

TEST_F(PulseOutput, RepeatedUnderrunsRaiseTheLatencyOneStepAndSaySo) {
  Open(10);
  PlayTone();
  std::this_thread::sleep_for(milliseconds(300));
  ASSERT_GT(CurrentOutputStatus().reported_latency_frames, 0);
  const int first_block = CurrentOutputStatus().block_frames;
  // Through the stalls and after them, the latency shown and the one the read-out uses are
  // never 0 while the sound plays: the last good reading stands.
  std::atomic<bool> sampling{true};
  std::atomic<int64_t> lowest_shown{INT64_MAX}, lowest_used{INT64_MAX};
  std::thread sampler([&] {
    while (sampling) {
      lowest_shown = std::min<int64_t>(lowest_shown, CurrentOutputStatus().reported_latency_frames);
      lowest_used = std::min<int64_t>(lowest_used, AudioOutputLatencyFrames());
      std::this_thread::sleep_for(milliseconds(2));
    }
  });
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3 && CurrentOutputStatus().latency_steps == 0; i++) {
    const int64_t before = AudioOutputUnderruns();
    StallRenderFor(200);
    WaitUntil([&] { return AudioOutputUnderruns() > before; }, milliseconds(3000));
    std::this_thread::sleep_for(milliseconds(300));
  }
  const bool raised =
      WaitUntil([] { return CurrentOutputStatus().latency_steps > 0; }, milliseconds(2000));
  // The server takes the new target and reports more than the old one.
  const bool reported =
      WaitUntil([] { return AudioOutputLatencyFrames() > FramesOfMs(12); }, milliseconds(3000));
  std::this_thread::sleep_for(milliseconds(300));  // the reporter's turn
  const std::string told = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(raised) << "underruns: " << AudioOutputUnderruns();
  EXPECT_EQ(CurrentOutputStatus().asked_latency_ms, 20);
  EXPECT_EQ(CurrentOutputStatus().latency_steps, 1);
  EXPECT_TRUE(reported) << AudioOutputLatencyFrames();
  // The stream itself holds the new target, not only the figure: the server confirms a 20 ms
  // buffer, and once the stall is long over the latency it reports still goes past the old
  // 10 ms (right after a stall it does with any buffer).
  EXPECT_TRUE(
      WaitUntil([] { return PulseBufferTargetFrames() >= FramesOfMs(19); }, milliseconds(3000)))
      << PulseBufferTargetFrames();
  std::this_thread::sleep_for(milliseconds(1000));
  int64_t settled = 0;
  for (int i = 0; i < 20; i++, std::this_thread::sleep_for(milliseconds(25)))
    settled = std::max(settled, AudioOutputLatencyFrames());
  EXPECT_GT(settled, FramesOfMs(12));
  sampling = false;
  sampler.join();
  EXPECT_GT(lowest_shown, 0);
  EXPECT_GT(lowest_used, 0);
  // The status shows the block in force: the new buffer's, half its 20 ms.
  EXPECT_GT(CurrentOutputStatus().block_frames, first_block);
  EXPECT_GE(CurrentOutputStatus().block_frames, FramesOfMs(9));
  EXPECT_NE(told.find("latency raised to 20 ms"), std::string::npos) << told;
}

// Underruns while the server was stopped (SIGSTOP, as a suspended or frozen server) are
// counted, but raise no latency: no client buffer cures them.
TEST_F(PulseOutput, UnderrunsWhileTheServerWasStoppedRaiseNoLatency) {
  Open(10);
  PlayTone();
  std::this_thread::sleep_for(milliseconds(300));
  const int64_t before = AudioOutputUnderruns();
  for (int i = 0; i < 4; i++) {
    kill(server_.Pid(), SIGSTOP);
    std::this_thread::sleep_for(milliseconds(400));
    kill(server_.Pid(), SIGCONT);
    std::this_thread::sleep_for(milliseconds(400));
  }
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_GT(AudioOutputUnderruns(), before) << "the stopped server starved the stream";
  EXPECT_EQ(CurrentOutputStatus().latency_steps, 0);
  EXPECT_EQ(CurrentOutputStatus().asked_latency_ms, 10);
}

TEST_F(PulseOutput, TheAudioThreadRunsRealTimeWhereTheMachineAllows) {
  Open();
  const int thread = PulseAudioThreadId();
  ASSERT_GT(thread, 0);
  // The thread that opened the output (the GUI's) stays as it was.
  EXPECT_NE(thread, static_cast<int>(gettid()));
  EXPECT_EQ(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_OTHER);
  const int policy = sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK;
  const bool real_time = policy == SCHED_FIFO || policy == SCHED_RR;
  // The status says what the thread runs at, whether the machine allowed it or not.
  EXPECT_EQ(CurrentOutputStatus().realtime, real_time ? 1 : 0);
  sched_param param{};
  param.sched_priority = 1;
  const bool machine_allows = sched_setscheduler(0, SCHED_FIFO, &param) == 0;
  if (machine_allows) {
    param.sched_priority = 0;
    sched_setscheduler(0, SCHED_OTHER, &param);
    EXPECT_TRUE(real_time);
  }
}

// The GUI holds the engine mutex far longer than the stream's buffer; the audio thread never
// waits for it (it tries again later), so no render call takes long, and the sound resumes.
TEST_F(PulseOutput, TheAudioThreadNeverWaitsForTheEngineMutex) {
  Open();
  PlayTone();
  std::this_thread::sleep_for(milliseconds(300));
  for (int i = 0; i < 3; i++) {
    std::lock_guard lock(EngineMutex());
    std::this_thread::sleep_for(milliseconds(150));
  }
  const int64_t resumed_from = RenderedFrames();
  EXPECT_TRUE(WaitUntil([&] { return RenderedFrames() > resumed_from + FramesOfMs(100); },
                        milliseconds(3000)));
  EXPECT_LT(CurrentOutputStatus().longest_render_us, 50'000)
      << "a render call waited behind the GUI";
}

// exit() from anywhere (a library giving up) while the output plays: its threads are stopped
// and joined on the way out instead of std::terminate ending a joinable thread.
TEST_F(PulseOutput, ExitWithTheOutputOpenEndsCleanly) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        Open();
        PlayTone();
        std::this_thread::sleep_for(milliseconds(200));
        std::exit(7);
      },
      testing::ExitedWithCode(7), "");
}

enum class ServerEnd { STOPPED, KILLED };
void PrintTo(ServerEnd end, std::ostream* out) {
  *out << (end == ServerEnd::STOPPED ? "stopped" : "killed");
}
class PulseServerEnd : public PulseOutput, public testing::WithParamInterface<ServerEnd> {};

TEST_P(PulseServerEnd, HandsOverToTheNullOutputAtRealTimePace) {
  Open();
  PlayTone();
  std::this_thread::sleep_for(milliseconds(300));
  if (GetParam() == ServerEnd::STOPPED)
    server_.Stop();
  else
    server_.Kill();
  EXPECT_TRUE(WaitUntil([] { return RunningAudioOutput() == AudioOutputKind::NULL_OUTPUT; },
                        milliseconds(5000)));
  EXPECT_STREQ(AudioOutputApiName(), "null");
  EXPECT_STREQ(CurrentOutputStatus().api, "null");
  EXPECT_STREQ(CurrentOutputStatus().device, "");  // the dialog shows no gone sink
  EXPECT_EQ(CurrentOutputStatus().reported_latency_frames, 0);
  EXPECT_EQ(AudioOutputLatencyFrames(), 0);
  std::this_thread::sleep_for(milliseconds(200));
  const int64_t frames0 = RenderedFrames();
  const Clock::time_point t0 = Clock::now();
  std::this_thread::sleep_for(milliseconds(1000));
  const double pace =
      double(RenderedFrames() - frames0) / std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_GT(pace, RATE * 0.8);
  EXPECT_LT(pace, RATE * 1.25);
}

// The server comes back (a restart, a new address in PULSE_SERVER as a session's server
// restarted elsewhere): until it answers a reconnect leaves the null output running; once it
// answers, its stream takes over without a pause of the render loop, and a second loss is
// handed over again.
TEST_P(PulseServerEnd, PlaysThroughTheServerAgainOnceItAnswers) {
  Open(10);
  PlayTone();
  std::this_thread::sleep_for(milliseconds(300));
  // Underruns before the loss, enough for a step up: the session's counts go on past the
  // reconnect, they do not start again at 0.
  for (int i = 0; i < 3 && CurrentOutputStatus().latency_steps == 0; i++) {
    const int64_t before = AudioOutputUnderruns();
    StallRenderFor(200);
    WaitUntil([&] { return AudioOutputUnderruns() > before; }, milliseconds(3000));
    std::this_thread::sleep_for(milliseconds(300));
  }
  const OutputStatus before_loss = CurrentOutputStatus();
  ASSERT_GT(before_loss.underruns, 0);
  const int64_t frames0 = RenderedFrames();
  const Clock::time_point t0 = Clock::now();
  if (GetParam() == ServerEnd::STOPPED)
    server_.Stop();
  else
    server_.Kill();
  ASSERT_TRUE(WaitUntil([] { return RunningAudioOutput() == AudioOutputKind::NULL_OUTPUT; },
                        milliseconds(5000)));
  EXPECT_EQ(AudioDeviceLost(), 1);
  EXPECT_EQ(ReconnectLostAudioDevice(), 0) << "no server answers yet";
  EXPECT_EQ(RunningAudioOutput(), AudioOutputKind::NULL_OUTPUT);
  EXPECT_EQ(NullOutputRunning(), 1);

  server_.Stop();
  const std::string problem = server_.Start();
  ASSERT_EQ(problem, "");
  setenv("PULSE_SERVER", server_.ServerAddress().c_str(), 1);
  ASSERT_TRUE(WaitUntil([] { return ReconnectLostAudioDevice() == 1; }, milliseconds(5000)));
  EXPECT_EQ(RunningAudioOutput(), AudioOutputKind::DEVICE);
  EXPECT_STREQ(AudioOutputApiName(), "pulse");
  EXPECT_STREQ(CurrentOutputStatus().api, "pulse");
  EXPECT_EQ(NullOutputRunning(), 0);
  EXPECT_EQ(AudioDeviceLost(), 0);
  EXPECT_EQ(ReconnectLostAudioDevice(), 0) << "nothing to do while the device plays";
  EXPECT_TRUE(WaitUntil([] { return CurrentOutputStatus().callbacks > 3; }, milliseconds(2000)))
      << "the new server asks for sound";
  EXPECT_GE(CurrentOutputStatus().underruns, before_loss.underruns);
  EXPECT_EQ(CurrentOutputStatus().latency_steps, before_loss.latency_steps);

  std::this_thread::sleep_for(milliseconds(1000));
  // From before the loss to now the render loop kept real time: neither the loss nor the
  // reconnect paused it or let it race.
  const double pace =
      double(RenderedFrames() - frames0) / std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_GT(pace, RATE * 0.8);
  EXPECT_LT(pace, RATE * 1.25);

  server_.Kill();
  EXPECT_TRUE(WaitUntil([] { return RunningAudioOutput() == AudioOutputKind::NULL_OUTPUT; },
                        milliseconds(5000)))
      << "the reconnected stream hands over again";
}

INSTANTIATE_TEST_SUITE_P(Ends, PulseServerEnd,
                         testing::Values(ServerEnd::STOPPED, ServerEnd::KILLED),
                         [](const testing::TestParamInfo<ServerEnd>& info) {
                           return info.param == ServerEnd::STOPPED ? "Stopped" : "Killed";
                         });

}  // namespace
