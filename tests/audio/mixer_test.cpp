// The software mixer through its output: levels, pan, run-out, looping, saturation.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"

namespace {

// Each test plays 8-bit buffers through the mixer's public calls, then checks the samples
// RenderOffline returns or the state GetSoundBufferState reports. The fixture opens the mixer at
// 48 kHz before a test and closes it afterwards. No test here opens an output device: the tests
// move playback on by rendering a chosen number of frames, which makes positions exact. Output is
// interleaved stereo, so frame i is out[2 * i] on the left and out[2 * i + 1] on the right.
class MixerTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs on a mixer that did
  // not open.
  void SetUp() override { ASSERT_EQ(OpenMixer(48000), 1); }
  void TearDown() override { CloseMixer(); }

  // A buffer at the mixing rate, so each output frame reads exactly one sample.
  SoundBuffer* ConstantBuffer(uint8_t value, uint32_t length) {
    PcmFormat format;
    format.samples_per_second = 48000;
    format.bytes_per_second = 48000;
    SoundBuffer* buffer = CreateSoundBuffer(format, length);
    // Samples are unsigned with silence at 128: 255 plays as 127/128, 192 as 0.5 and 0 as -1.
    std::vector<uint8_t> samples(length, value);
    WriteSoundBuffer(buffer, samples.data(), length);
    return buffer;
  }

  std::vector<int16_t> Render(size_t frames) {
    std::vector<int16_t> out(2 * frames);
    RenderOffline(out.data(), frames);
    return out;
  }
};

// Ratio of two amplitudes, hence the factor 20: a tenth of the level gives -20. Both must be
// non-zero and of the same sign.
double Decibels(double a, double b) {
  return 20.0 * std::log10(a / b);
}

TEST_F(MixerTest, OnePassEndsExactlyAtTheLastSampleAndThePlayAfterStartsAgain) {
  SoundBuffer* buffer = ConstantBuffer(255, 100);
  PlaySoundBuffer(buffer, 0);
  std::vector<int16_t> out = Render(150);
  for (int i = 0; i < 100; i++)
    ASSERT_GT(out[2 * i], 0) << i;
  for (int i = 100; i < 150; i++)
    ASSERT_EQ(out[2 * i], 0) << i;
  SoundBufferState state = GetSoundBufferState(buffer);
  EXPECT_FALSE(state.playing);
  // The finished pass leaves the position at 0, so the next play needs no rewind.
  EXPECT_EQ(state.position, 0u);

  PlaySoundBuffer(buffer, 0);
  out = Render(150);
  EXPECT_GT(out[0], 0);
  EXPECT_GT(out[2 * 99], 0);
  EXPECT_EQ(out[2 * 100], 0);
}

TEST_F(MixerTest, PlayOnceOnALoopingBufferFinishesTheCurrentPass) {
  SoundBuffer* buffer = ConstantBuffer(255, 64);
  PlaySoundBuffer(buffer, 1);
  Render(64 * 3 + 10);  // three whole passes and ten samples into the fourth
  EXPECT_TRUE(GetSoundBufferState(buffer).looping);
  // Playing with 0 does not restart the buffer. It stands at sample 202 mod 64 = 10, so 54 frames
  // remain.
  PlaySoundBuffer(buffer, 0);
  std::vector<int16_t> out = Render(100);
  for (int i = 0; i < 54; i++)
    ASSERT_GT(out[2 * i], 0) << i;
  for (int i = 54; i < 100; i++)
    ASSERT_EQ(out[2 * i], 0) << i;
}

TEST_F(MixerTest, StopKeepsThePositionAndRewindMovesItToTheStart) {
  SoundBuffer* buffer = ConstantBuffer(200, 1000);
  PlaySoundBuffer(buffer, 1);
  Render(300);
  StopSoundBuffer(buffer);
  // One sample a frame and fewer frames than the buffer's 1000 samples, so the position equals the
  // frames rendered.
  EXPECT_EQ(GetSoundBufferState(buffer).position, 300u);
  std::vector<int16_t> out = Render(10);
  EXPECT_EQ(out[0], 0);
  RewindSoundBuffer(buffer);
  EXPECT_EQ(GetSoundBufferState(buffer).position, 0u);
}

TEST_F(MixerTest, PanAndVolumeAttenuateByTheirHundredthsOfADecibel) {
  // Negative pan lowers the right side and positive pan the left; volume lowers both, and the two
  // add up. Pan 410 with volume -1016 gives -4.10 - 10.16 = -14.26 dB on the left and -10.16 dB on
  // the right.
  struct Case {
    int32_t pan, volume;
    double left_db, right_db;  // relative to full level
  } cases[] = {
      {0, 0, 0.0, 0.0},
      {-2560, 0, 0.0, -25.6},
      {2560, 0, -25.6, 0.0},
      {0, -2040, -20.4, -20.4},
      {410, -1016, -14.26, -10.16},
      {0, 500, 0.0, 0.0},  // above full level plays at full level
  };
  SoundBuffer* buffer = ConstantBuffer(192, 4800);
  SetSoundBufferPan(buffer, 0);
  SetSoundBufferVolume(buffer, 0);
  PlaySoundBuffer(buffer, 1);
  std::vector<int16_t> full = Render(10);
  for (const Case& c : cases) {
    SetSoundBufferPan(buffer, c.pan);
    SetSoundBufferVolume(buffer, c.volume);
    std::vector<int16_t> out = Render(10);
    // Indexes 10 and 11 are the left and right samples of frame 5. The buffer is constant and
    // loops, so renders at different positions can be compared.
    EXPECT_NEAR(Decibels(out[10], full[10]), c.left_db, 0.05) << c.pan << " " << c.volume;
    EXPECT_NEAR(Decibels(out[11], full[11]), c.right_db, 0.05) << c.pan << " " << c.volume;
  }
}

TEST_F(MixerTest, ManyLoudBuffersSaturateInsteadOfWrappingAround) {
  for (int i = 0; i < 40; i++)
    PlaySoundBuffer(ConstantBuffer(255, 100), 1);
  std::vector<int16_t> out = Render(50);
  for (int16_t v : out)
    ASSERT_EQ(v, 32767);
  // Reopening drops the 40 positive loops, which would otherwise nearly cancel the negative ones
  // below.
  CloseMixer();
  OpenMixer(48000);
  for (int i = 0; i < 40; i++)
    PlaySoundBuffer(ConstantBuffer(0, 100), 1);
  out = Render(50);
  for (int16_t v : out)
    ASSERT_EQ(v, -32768);
}

TEST_F(MixerTest, FrequencySetsThePlaybackSpeedWithinItsLimits) {
  SoundBuffer* buffer = ConstantBuffer(255, 1000);
  SetSoundBufferFrequency(buffer, 24000);
  PlaySoundBuffer(buffer, 0);
  Render(300);
  // 24000 / 48000 is half a sample a frame, so 300 frames cover 150 samples.
  EXPECT_EQ(GetSoundBufferState(buffer).position, 150u);
  // Rates outside the limits are clamped, not refused.
  SetSoundBufferFrequency(buffer, 5);
  EXPECT_EQ(GetSoundBufferState(buffer).frequency, MIN_BUFFER_RATE);
  SetSoundBufferFrequency(buffer, 10'000'000);
  EXPECT_EQ(GetSoundBufferState(buffer).frequency, MAX_BUFFER_RATE);
}

TEST_F(MixerTest, InterpolatesLinearlyBetweenSamples) {
  PcmFormat format;
  format.samples_per_second = 12000;  // four output frames per sample
  SoundBuffer* buffer = CreateSoundBuffer(format, 2);
  const uint8_t ramp[] = {128, 255};
  WriteSoundBuffer(buffer, ramp, 2);
  PlaySoundBuffer(buffer, 0);
  std::vector<int16_t> out = Render(8);
  const double top = 127.0 / 128.0 * MASTER_GAIN * 32767.0;
  // The second sample fades into the silence after a single pass.
  const double expected[] = {0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25};
  for (int i = 0; i < 8; i++)
    EXPECT_NEAR(out[2 * i], expected[i] * top, 1.0) << i;
}

// Whatever made the pass the last one, its last sample fades to silence, never towards the
// first sample (which here is loud, so the two differ).
TEST_F(MixerTest, TheLastPassOfABufferRampsFromItsLastSampleToSilence) {
  struct Case {
    const char* name;
    void (*start)(SoundBuffer*);
  };
  const Case cases[] = {
      {"played once", [](SoundBuffer* b) { PlaySoundBuffer(b, 0); }},
      {"a loop told to play once in its first pass",
       [](SoundBuffer* b) {
         PlaySoundBuffer(b, 1);
         PlaySoundBuffer(b, 0);
       }},
      {"a loop with a run-out scheduled in its first pass",
       [](SoundBuffer* b) {
         PlaySoundBuffer(b, 1);
         // The pass lasts 2 samples * 4 frames = 8 frames, so a run-out 2 frames ahead falls
         // inside the first one.
         ScheduleSoundBufferRunOut(b, RenderedFrames() + 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PcmFormat format;
    format.samples_per_second = 12000;  // four output frames per sample
    SoundBuffer* buffer = CreateSoundBuffer(format, 2);
    const uint8_t samples[] = {255, 192};
    WriteSoundBuffer(buffer, samples, 2);
    c.start(buffer);
    std::vector<int16_t> out = Render(12);
    const double unit = MASTER_GAIN * 32767.0;
    // Frame 1 is a quarter of the way from 0.9921875 to 0.5, which is 0.869140625. Frame 5 is a
    // quarter of the way from 0.5 to silence, 0.375; a ramp towards the first sample would give
    // 0.623 there.
    const double expected[] = {0.9921875, 0.869140625, 0.74609375, 0.623046875, 0.5, 0.375,
                               0.25,      0.125,       0,          0,           0,   0};
    for (int i = 0; i < 12; i++)
      EXPECT_NEAR(out[2 * i], expected[i] * unit, 2.0) << i;
    EXPECT_FALSE(GetSoundBufferState(buffer).playing);
    ReleaseSoundBuffer(buffer);
  }
}

TEST_F(MixerTest, ALoopInterpolatesFromItsLastSampleBackToItsFirst) {
  PcmFormat format;
  format.samples_per_second = 12000;
  SoundBuffer* buffer = CreateSoundBuffer(format, 2);
  const uint8_t samples[] = {255, 128};
  WriteSoundBuffer(buffer, samples, 2);
  PlaySoundBuffer(buffer, 1);
  std::vector<int16_t> out = Render(12);
  const double top = 127.0 / 128.0 * MASTER_GAIN * 32767.0;
  // Frame 5 is at position 1.25, a quarter of the way from the silent last sample back to the loud
  // first.
  const double expected[] = {1, 0.75, 0.5, 0.25, 0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25};
  for (int i = 0; i < 12; i++)
    EXPECT_NEAR(out[2 * i], expected[i] * top, 1.0) << i;
}

TEST_F(MixerTest, AScheduledRunOutLetsTheCurrentPassFinish) {
  SoundBuffer* buffer = ConstantBuffer(255, 100);
  PlaySoundBuffer(buffer, 1);
  // Frame 250 lies in the third pass, frames 200 to 299, so sound lasts until frame 300.
  ScheduleSoundBufferRunOut(buffer, RenderedFrames() + 250);
  std::vector<int16_t> out = Render(400);
  for (int i = 0; i < 300; i++)
    ASSERT_GT(out[2 * i], 0) << i;
  for (int i = 300; i < 400; i++)
    ASSERT_EQ(out[2 * i], 0) << i;

  // A new play cancels the pending run-out.
  PlaySoundBuffer(buffer, 1);
  ScheduleSoundBufferRunOut(buffer, RenderedFrames() + 50);
  PlaySoundBuffer(buffer, 1);
  // Had the run-out stayed pending, the loop would have ended after its first 100 frames.
  Render(500);
  EXPECT_TRUE(GetSoundBufferState(buffer).playing);
}

TEST_F(MixerTest, ReleasedAndNullBuffersAreHarmless) {
  SoundBuffer* buffer = ConstantBuffer(255, 10);
  ReleaseSoundBuffer(buffer);
  // The stale pointer is passed on purpose: calls on a released buffer must report 0, as they do
  // for null.
  EXPECT_EQ(PlaySoundBuffer(buffer, 1), 0);
  EXPECT_EQ(PlaySoundBuffer(nullptr, 1), 0);
  EXPECT_EQ(SetSoundBufferPan(nullptr, 0), 0);
  EXPECT_EQ(WriteSoundBuffer(nullptr, nullptr, 10), 0);
  ReleaseSoundBuffer(nullptr);
  EXPECT_FALSE(GetSoundBufferState(buffer).exists);
  EXPECT_EQ(PlayingSoundBufferCount(), 0u);
}

TEST_F(MixerTest, CreationRefusesBadFormatsAndAClosedMixer) {
  PcmFormat good;
  // Each refused format differs from the accepted default in one field, so the refusal can be
  // traced to that field.
  PcmFormat stereo = good;
  stereo.channels = 2;
  PcmFormat wide = good;
  wide.bits_per_sample = 16;
  PcmFormat slow = good;
  slow.samples_per_second = 50;
  EXPECT_NE(CreateSoundBuffer(good, 10), nullptr);
  EXPECT_EQ(CreateSoundBuffer(stereo, 10), nullptr);
  EXPECT_EQ(CreateSoundBuffer(wide, 10), nullptr);
  EXPECT_EQ(CreateSoundBuffer(slow, 10), nullptr);
  EXPECT_EQ(CreateSoundBuffer(good, 0), nullptr);
  // TearDown closes the mixer a second time after this, so CloseMixer has to accept a mixer
  // already closed.
  CloseMixer();
  EXPECT_EQ(CreateSoundBuffer(good, 10), nullptr);
  std::vector<int16_t> out = Render(10);
  for (int16_t v : out)
    EXPECT_EQ(v, 0);
}

}  // namespace
