// The step clock on the render loop: every step on its exact frame, whatever the render sizes.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"

namespace {

// Notes the frame of every step; after `stop_after` steps it stops or restarts the clock.
struct StepLog final : StepHandler {
  std::vector<int64_t> frames;
  int stop_after = -1;
  double restart_with = 0;

  void OnStep() override {
    frames.push_back(RenderedFrames());
    if (static_cast<int>(frames.size()) == stop_after) {
      if (restart_with > 0)
        StartStepClock(restart_with);
      else
        StopStepClock();
    }
  }
};

class StepClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenMixer(48000);
    SetStepHandler(&log);
  }
  void TearDown() override {
    StopStepClock();
    SetStepHandler(nullptr);
    CloseMixer();
  }
  void Render(size_t frames) {
    std::vector<int16_t> out(2 * frames);
    RenderOffline(out.data(), frames);
  }
  StepLog log;
};

TEST_F(StepClockTest, StepsLandOnExactFramesWithoutDriftInAnyBufferSize) {
  const double frames_per_step = 48000 * 123 / 1000.0 + 0.37;  // fractional on purpose
  const size_t sizes[] = {1, 7, 64, 333, 512, 4096, 5000};
  Render(17);  // not at frame 0
  const int64_t start = RenderedFrames();
  StartStepClock(frames_per_step);
  for (int round = 0; round < 60; round++)
    Render(sizes[round % 7]);
  for (int round = 0; round < 40; round++)
    Render(sizes[(round * 3) % 7]);
  ASSERT_GT(log.frames.size(), 10u);
  for (size_t n = 0; n < log.frames.size(); n++)
    ASSERT_EQ(log.frames[n], start + static_cast<int64_t>(std::floor((n + 1) * frames_per_step)))
        << n;
  // Every step due by now has run.
  EXPECT_EQ(log.frames.size(),
            static_cast<size_t>(std::floor((RenderedFrames() - start) / frames_per_step)));
}

TEST_F(StepClockTest, TheHandlerMayStopOrRestartTheClock) {
  log.stop_after = 3;
  int64_t start = RenderedFrames();
  StartStepClock(100);
  Render(1000);
  ASSERT_EQ(log.frames.size(), 3u);
  EXPECT_EQ(log.frames[2], start + 300);
  EXPECT_FALSE(StepClockRunning());

  log = StepLog{};
  log.stop_after = 2;
  log.restart_with = 250;
  start = RenderedFrames();
  StartStepClock(100);
  Render(1000);
  ASSERT_GE(log.frames.size(), 4u);
  EXPECT_EQ(log.frames[1], start + 200);
  EXPECT_EQ(log.frames[2], start + 450);
  EXPECT_EQ(log.frames[3], start + 700);
}

TEST_F(StepClockTest, StoppedClockRunsNoStep) {
  StartStepClock(10);
  StopStepClock();
  Render(1000);
  EXPECT_TRUE(log.frames.empty());
  StartStepClock(0);  // clamped to one frame per step
  Render(5);
  // Steps at +1 to +4 have run; the one at +5 runs before that frame is mixed.
  EXPECT_EQ(log.frames.size(), 4u);
}

}  // namespace
