// The look-ahead limiter on its own (signals of floats in, frames and gains out) and as the
// mixer's last stage: the mix itself wherever nothing near passes the ceiling, no sample over
// the ceiling, no step in the gain, and off is the mix as it was.

#include "platform/audio/limiter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "platform/audio/mix_dispatch.h"
#include "platform/audio/mixer.h"

namespace {

// Interleaved stereo frames.
using Frames = std::vector<float>;

struct Signal {
  const char* name;
  // Left and right of frame i of n at `rate`.
  std::function<void(size_t i, size_t n, int rate, float& left, float& right)> at;
};

float Sine(size_t i, int rate, double hz, double amplitude) {
  return static_cast<float>(amplitude * std::sin(2 * M_PI * hz * double(i) / rate));
}

// A small, fixed pseudo-random sequence in [-1, 1).
float Noise(size_t i) {
  uint32_t x = static_cast<uint32_t>(i) * 2654435761u + 12345u;
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  return static_cast<float>(x) / 2147483648.0f - 1.0f;
}

const Signal SIGNALS[] = {
    {"a quiet sine",
     [](size_t i, size_t, int rate, float& l, float& r) { l = r = Sine(i, rate, 440, 0.4); }},
    {"one loud frame in a quiet sine",
     [](size_t i, size_t n, int rate, float& l, float& r) {
       l = Sine(i, rate, 440, 0.5);
       r = Sine(i, rate, 660, 0.5);
       if (i == n / 3) l = 1.5f;
     }},
    {"a loud burst, then quiet again",
     [](size_t i, size_t n, int rate, float& l, float& r) {
       const double a = i >= n / 4 && i < n / 4 + size_t(rate / 50) ? 2.0 : 0.3;
       l = r = Sine(i, rate, 220, a);
     }},
    {"three voices in phase throughout",
     [](size_t i, size_t, int rate, float& l, float& r) { l = r = Sine(i, rate, 440, 1.2); }},
    {"loud on the left only",
     [](size_t i, size_t, int rate, float& l, float& r) {
       l = (i / size_t(rate / 200)) % 2 ? 1.5f : -1.5f;
       r = Sine(i, rate, 330, 0.1);
     }},
    {"loud hits that fade frame by frame",
     [](size_t i, size_t, int rate, float& l, float& r) {
       // Each frame's peak lower than the last one's for a tenth of a second.
       const size_t period = size_t(rate / 10);
       const double a = 4.0 * std::exp(-double(i % period) / (0.002 * rate));
       l = static_cast<float>(i % 2 ? a : -a);
       r = 0.5f * l;
     }},
    {"decaying hits over a loud tone",
     [](size_t i, size_t, int rate, float& l, float& r) {
       // A hit every 30 ms fading over 5 ms, its sign alternating each frame, on top of a
       // tone that stays just over the ceiling.
       const double since = double(i % size_t(0.03 * rate)) / rate;
       const double hit = 3.0 * std::exp(-since / 0.005) * (i % 2 ? 1 : -1);
       l = static_cast<float>(hit + Sine(i, rate, 50, 1.1));
       r = static_cast<float>(0.7 * hit);
     }},
    {"sixteen fading voices, each struck anew every so often",
     [](size_t i, size_t, int rate, float& l, float& r) {
       double left = 0, right = 0;
       for (int v = 0; v < 16; v++) {
         const size_t every = size_t(rate / 1000) * size_t(37 + 11 * v);
         const double since = double(i % every) / rate;
         const double a = 0.4 * std::exp(-since / (0.004 + 0.002 * v));
         const double s = a * std::sin(2 * M_PI * (110.0 + 53.0 * v) * since);
         left += s * (v % 3 ? 1.0 : 0.3);
         right += s * (v % 3 ? 0.3 : 1.0);
       }
       l = static_cast<float>(left);
       r = static_cast<float>(right);
     }},
    {"bursts of dense noise with gaps",
     [](size_t i, size_t, int rate, float& l, float& r) {
       const bool on = (i / size_t(rate / 10)) % 3 != 2;
       l = on ? 6.4f * Noise(2 * i) : 0.2f * Noise(2 * i);
       r = on ? 3.0f * Noise(2 * i + 1) : 0.0f;
     }},
};

constexpr int RATES[] = {MIN_MIX_RATE, 44100, DEFAULT_MIX_RATE, MAX_MIX_RATE};

Frames Make(const Signal& s, size_t n, int rate) {
  Frames f(2 * n);
  for (size_t i = 0; i < n; i++)
    s.at(i, n, rate, f[2 * i], f[2 * i + 1]);
  return f;
}

// The ceiling the limiter holds by default, as a full-scale float, and the part of it the
// gains aim for.
const float CEILING = float(std::pow(10.0, LIMITER_DEFAULT_CEILING_DB / 20));
const float TARGET =
    float(std::pow(10.0, (LIMITER_DEFAULT_CEILING_DB - LIMITER_CEILING_MARGIN_DB) / 20));

// Whether the waveform near `frame` could pass the ceiling: a sample large enough that the
// interpolation between samples might make more of it than the target.
bool Passes(const Frames& in, int64_t frame) {
  if (frame < 0 || size_t(frame) >= in.size() / 2) return false;
  return std::max(std::fabs(in[2 * frame]), std::fabs(in[2 * frame + 1])) *
             LIMITER_INTERPOLATOR_GAIN >
         TARGET;
}

// The true peak of interleaved stereo at `rate`, as libebur128's meter measures it (4x
// oversampled, its own interpolator), the larger of the two channels.
double TruePeak(const Frames& in, int rate) {
  ebur128_state* meter = ebur128_init(2, unsigned(rate), EBUR128_MODE_TRUE_PEAK);
  ebur128_add_frames_float(meter, in.data(), in.size() / 2);
  double peak = 0, channel = 0;
  for (unsigned c = 0; c < 2; c++) {
    ebur128_true_peak(meter, c, &channel);
    peak = std::max(peak, channel);
  }
  ebur128_destroy(&meter);
  return peak;
}

double Db(double v) {
  return 20 * std::log10(v);
}

// The 16-bit sample the mixer's output stage makes of a float.
int Saturated(float v) {
  return static_cast<int>(std::lrint(std::clamp(v * 32767.0f, -32768.0f, 32767.0f)));
}

struct Limited {
  Frames out;
  std::vector<float> gains;
};

Limited Limit(const Frames& in, int rate, size_t chunk) {
  auto limiter = std::make_unique<Limiter>();
  ResetLimiter(*limiter, rate);
  Limited r{in, std::vector<float>(in.size() / 2)};
  for (size_t done = 0; done < r.gains.size(); done += chunk) {
    const size_t n = std::min(chunk, r.gains.size() - done);
    LimitFrames(*limiter, r.out.data() + 2 * done, n, r.gains.data() + done);
  }
  return r;
}

size_t FramesFor(int rate) {
  return size_t(3 * LimiterReleaseFrames(rate) + rate / 5);
}

TEST(Limiter, TheDelayIsOneMillisecondAndTheReleaseEndsWithinItsBound) {
  struct Case {
    int rate, delay, block, attack;
  };
  // The delay is the interpolator's six frames and the look-ahead, 1 ms rounded to the
  // nearest frame (44.1 -> 44, 8.5 -> 9, 22.5 -> 23: not cut off).
  for (const Case& c :
       {Case{8000, 8, 2, 6}, Case{8500, 9, 2, 8}, Case{22500, 23, 8, 16}, Case{44100, 44, 8, 32},
        Case{48000, 48, 16, 32}, Case{192000, 192, 16, 176}}) {
    EXPECT_EQ(LimiterLookAheadFrames(c.rate), c.delay) << c.rate;
    EXPECT_EQ(LimiterDelayFrames(c.rate), c.delay + LIMITER_INTERPOLATOR_LAG) << c.rate;
    EXPECT_EQ(LimiterBlockFrames(c.rate), c.block) << c.rate;
    EXPECT_EQ(LimiterAttackFrames(c.rate), c.attack) << c.rate;
    // The attack and the block it ends in fit in the look-ahead.
    EXPECT_LE(c.attack + c.block - 1, c.delay) << c.rate;
    // The hold, 40 ms, then 150 ms towards 1 + 1/16 from nothing reaches 1 after 150 ms x
    // ln 17, about 425 ms.
    const double release_ms = 1000.0 * LimiterReleaseFrames(c.rate) / c.rate;
    EXPECT_GT(release_ms, 460.0) << c.rate;
    EXPECT_LT(release_ms, 475.0) << c.rate;
    EXPECT_EQ(LimiterReleaseFrames(c.rate) % c.block, 0) << c.rate;
  }
}

// Near: frame m keeps gain 1 unless a level of blocks floor(m / B) - (R / B + A - 1) to
// floor(m / B) + A passes the ceiling, which all lie in [m - (D + R - 1), m + D]; a frame's
// level depends on the samples up to six frames either side.
TEST(Limiter, WhereNothingNearPassesTheCeilingTheFrameIsTheMixsOwnOnlyLater) {
  for (int rate : RATES) {
    const int64_t look_ahead = LimiterLookAheadFrames(rate);
    const int64_t delay = LimiterDelayFrames(rate);
    const int64_t block = LimiterBlockFrames(rate);
    const int64_t attack_blocks = LimiterAttackFrames(rate) / block;
    const int64_t release = LimiterReleaseFrames(rate);
    const int64_t lag = LIMITER_INTERPOLATOR_LAG;
    const int64_t blocks_before = release / block + attack_blocks - 1;
    const auto first_near = [&](int64_t m) { return (m / block - blocks_before) * block; };
    const auto last_near = [&](int64_t m) { return (m / block + attack_blocks + 1) * block - 1; };
    for (int64_t m = 0; m < 4 * block; m++) {
      ASSERT_GE(first_near(m), m - (look_ahead + release - 1)) << m;
      ASSERT_LE(last_near(m), m + look_ahead) << m;
    }
    for (const Signal& s : SIGNALS) {
      SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(rate));
      const size_t n = FramesFor(rate);
      const Frames in = Make(s, n, rate);
      const Limited r = Limit(in, rate, MIX_CHUNK_FRAMES);
      // passing[k] counts the frames before frame k that pass the ceiling.
      std::vector<int64_t> passing(n + 1, 0);
      for (size_t k = 0; k < n; k++)
        passing[k + 1] = passing[k] + Passes(in, int64_t(k));
      const auto passing_in = [&](int64_t first, int64_t last) {
        first = std::clamp<int64_t>(first, 0, int64_t(n));
        last = std::clamp<int64_t>(last + 1, 0, int64_t(n));
        return passing[last] - passing[first];
      };
      size_t exact = 0;
      for (int64_t j = 0; j < int64_t(n); j++) {
        const int64_t m = j - delay;
        if (m < 0) {
          ASSERT_EQ(r.out[2 * j], 0.0f) << j;
          ASSERT_EQ(r.out[2 * j + 1], 0.0f) << j;
          continue;
        }
        const bool near = passing_in(first_near(m) - lag, last_near(m) + lag) > 0;
        const float g = r.gains[j];
        if (!near) {
          ASSERT_EQ(g, 1.0f) << "frame " << m;
          ASSERT_EQ(std::memcmp(&r.out[2 * j], &in[2 * m], 2 * sizeof(float)), 0) << m;
          exact++;
        } else {
          // The same gain on both channels.
          ASSERT_EQ(r.out[2 * j], in[2 * m] * g) << m;
          ASSERT_EQ(r.out[2 * j + 1], in[2 * m + 1] * g) << m;
        }
      }
      if (std::string(s.name) == "a quiet sine") {
        EXPECT_EQ(exact, n - size_t(delay));
      }
    }
  }
}

// The attack's first frame is the second of the block A blocks before the loud frame's.
TEST(Limiter, TheGainStartsFallingTheAttackBeforeALoudFrameWithinItsBlock) {
  for (int rate : RATES) {
    const size_t n = FramesFor(rate);
    const size_t delay = size_t(LimiterDelayFrames(rate));
    const size_t block = size_t(LimiterBlockFrames(rate));
    const size_t attack = size_t(LimiterAttackFrames(rate));
    for (size_t loud = n / 3; loud < n / 3 + block; loud++) {
      SCOPED_TRACE(std::to_string(rate) + ", loud frame " + std::to_string(loud));
      Frames in = Make(SIGNALS[0], n, rate);
      for (float& v : in)
        v *= 0.5f;
      in[2 * loud] = 1.5f;
      const Limited r = Limit(in, rate, MIX_CHUNK_FRAMES);
      // Input frame m leaves as frame m + G + D. The interpolated waveform between the frame
      // before and the loud one is loud too, so the first loud level is the frame before's.
      const size_t first_loud = loud - 1;
      const size_t first = first_loud - (attack + first_loud % block - 1);
      for (size_t m = 0; m < first; m++)
        ASSERT_EQ(r.gains[m + delay], 1.0f) << m;
      for (size_t m = first; m <= loud; m++)
        ASSERT_LT(r.gains[m + delay], 1.0f) << m;
      // At the loud frame itself it is down to the ceiling over its peak.
      EXPECT_LE(r.gains[loud + delay] * 1.5f, TARGET * 1.000001f);
      const size_t first_whole = loud + delay + size_t(LimiterReleaseFrames(rate)) + delay;
      for (size_t j = first_whole; j < n; j++)
        ASSERT_EQ(r.gains[j], 1.0f) << j;
    }
  }
}

TEST(Limiter, NoSampleLeavesOverTheCeilingAndTheGainNeverSteps) {
  for (int rate : RATES) {
    const float attack = float(LimiterAttackFrames(rate));
    for (const Signal& s : SIGNALS) {
      SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(rate));
      const Limited r = Limit(Make(s, FramesFor(rate), rate), rate, MIX_CHUNK_FRAMES);
      // The 16-bit samples the output stage makes, measured 4x oversampled.
      Frames written(r.out.size());
      for (size_t k = 0; k < r.out.size(); k++)
        written[k] = float(Saturated(r.out[k])) / 32767.0f;
      // Its meter's interpolator is not the limiter's: they differ by up to 0.2 dB either way,
      // and on full-band noise far over the ceiling by up to 0.4 dB; the gains' margin under
      // the ceiling covers the first.
      const bool noise = std::string(s.name).find("noise") != std::string::npos;
      EXPECT_LE(Db(TruePeak(written, rate)), LIMITER_DEFAULT_CEILING_DB + (noise ? 0.15 : 0.0));
      // The attack spreads over A x B frames, the release is slower.
      for (size_t j = 0; j < r.gains.size(); j++) {
        ASSERT_GT(r.gains[j], 0.0f) << j;
        ASSERT_LE(r.gains[j], 1.0f) << j;
        if (j > 0) {
          ASSERT_LE(std::fabs(r.gains[j] - r.gains[j - 1]), 1.0f / attack + 1e-6f) << j;
        }
      }
    }
  }
}

// Nor which instruction set the mixer uses (the limiter scales with wider registers where the
// mixer's loop is wider): the same bytes.
TEST(Limiter, HowTheFramesArriveInChunksChangesNothing) {
  for (int rate : {44100, 48000}) {
    for (const Signal& s : SIGNALS) {
      SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(rate));
      const Frames in = Make(s, FramesFor(rate), rate);
      ASSERT_EQ(UseMixInstructionSet(MixInstructionSet::SSE2), 1);
      const Limited whole = Limit(in, rate, in.size());
      for (MixInstructionSet set : MIX_INSTRUCTION_SETS) {
        if (!UseMixInstructionSet(set)) {
          std::printf("%s: not on this processor\n", MixInstructionSetName(set));
          continue;
        }
        for (size_t chunk : {size_t(1), size_t(7), size_t(44), size_t(45), size_t(300)}) {
          const Limited pieces = Limit(in, rate, chunk);
          ASSERT_EQ(pieces.out, whole.out) << MixInstructionSetName(set) << ", " << chunk;
          ASSERT_EQ(pieces.gains, whole.gains) << MixInstructionSetName(set) << ", " << chunk;
        }
      }
    }
  }
  UseMixInstructionSet(BestMixInstructionSet());
}

// Every block size, with each block's loudest sample at another place in it, left or right,
// positive or negative, and louder or quieter than its neighbours' (so that a block's peak
// taken from the wrong place or the wrong block changes the gains): the same bytes with every
// instruction set.
TEST(Limiter, EveryBlockSizeGivesTheSameBytesWithEveryInstructionSet) {
  const Signal moving_peak{"a loud sample moving through the blocks",
                           [](size_t i, size_t, int rate, float& l, float& r) {
                             l = Sine(i, rate, 300, 0.6);
                             r = Sine(i, rate, 500, 0.6);
                             const size_t block = i / 16, place = (block * 7) % 32;
                             if (i % 16 == place / 2) {
                               const float loud = 1.0f + 0.37f * float((block * 5) % 11);
                               (place % 2 ? r : l) = block % 3 ? loud : -loud;
                             }
                           }};
  for (int rate : {MIN_MIX_RATE, 16000, 32000, DEFAULT_MIX_RATE}) {
    SCOPED_TRACE(std::to_string(rate) + ", blocks of " + std::to_string(LimiterBlockFrames(rate)));
    const Frames in = Make(moving_peak, FramesFor(rate), rate);
    ASSERT_EQ(UseMixInstructionSet(MixInstructionSet::SSE2), 1);
    const Limited baseline = Limit(in, rate, 300);
    for (MixInstructionSet set : MIX_INSTRUCTION_SETS) {
      if (!UseMixInstructionSet(set)) continue;
      const Limited limited = Limit(in, rate, 300);
      ASSERT_EQ(limited.out, baseline.out) << MixInstructionSetName(set);
      ASSERT_EQ(limited.gains, baseline.gains) << MixInstructionSetName(set);
    }
  }
  UseMixInstructionSet(BestMixInstructionSet());
}

// The mixer with the limiter as its last stage.
class MixLimiterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OpenMixer(48000), 1); }
  void TearDown() override {
    SetMixLimiter(false);
    CloseMixer();
  }

  // Three buffers of one full-level sine cycle at 480 Hz, started together: in phase.
  std::vector<SoundBuffer*> Voices(int count, int volume) {
    PcmFormat format;
    format.samples_per_second = 48000;
    format.bytes_per_second = 48000;
    uint8_t cycle[100];
    for (int i = 0; i < 100; i++)
      cycle[i] = uint8_t(128 + std::lround(127 * std::sin(2 * M_PI * i / 100)));
    std::vector<SoundBuffer*> voices;
    for (int v = 0; v < count; v++) {
      SoundBuffer* b = CreateSoundBuffer(format, 100);
      WriteSoundBuffer(b, cycle, 100);
      SetSoundBufferVolume(b, volume);
      voices.push_back(b);
    }
    return voices;
  }

  std::vector<int16_t> Play(const std::vector<SoundBuffer*>& voices, size_t frames) {
    for (SoundBuffer* b : voices) {
      RewindSoundBuffer(b);
      PlaySoundBuffer(b, 1);
    }
    std::vector<int16_t> out(2 * frames);
    RenderOffline(out.data(), frames);
    for (SoundBuffer* b : voices)
      StopSoundBuffer(b);
    return out;
  }
};

double ClippedShare(const std::vector<int16_t>& out) {
  size_t clipped = 0;
  for (int16_t s : out)
    clipped += s == 32767 || s == -32768;
  return double(clipped) / double(out.size());
}

TEST_F(MixLimiterTest, ThreeLoudVoicesInPhaseStayUnderTheCeilingInsteadOfClipping) {
  const auto voices = Voices(3, 0);
  const size_t frames = 48000;
  const std::vector<int16_t> clipped = Play(voices, frames);
  EXPECT_GT(ClippedShare(clipped), 0.15);  // what the mixer alone does

  SetMixLimiter(true);
  const std::vector<int16_t> limited = Play(voices, frames);
  int peak = 0;
  for (int16_t s : limited)
    peak = std::max(peak, std::abs(int(s)));
  const int ceiling = int(CEILING * 32767);
  EXPECT_LE(peak, ceiling);
  // Held at the ceiling, not made quiet: the peaks after the first attack reach it.
  EXPECT_GE(peak, int(TARGET * 32767) - 100);
}

TEST_F(MixLimiterTest, AQuietMixIsTheSameSamplesOneMillisecondLater) {
  const auto voices = Voices(2, -1200);
  const size_t frames = 4000;
  const std::vector<int16_t> plain = Play(voices, frames);
  SetMixLimiter(true);
  EXPECT_EQ(MixLimiterDelayFrames(), 54);
  const std::vector<int16_t> limited = Play(voices, frames + 54);
  EXPECT_TRUE(
      std::all_of(limited.begin(), limited.begin() + 2 * 54, [](int16_t s) { return s == 0; }));
  EXPECT_EQ(std::vector<int16_t>(limited.begin() + 2 * 54, limited.end()), plain);
}

TEST_F(MixLimiterTest, OffTheMixGoesOutAsItIsWithNoDelay) {
  const auto voices = Voices(3, 0);
  const std::vector<int16_t> before = Play(voices, 3000);
  SetMixLimiter(true);
  Play(voices, 3000);
  SetMixLimiter(false);
  EXPECT_EQ(MixLimiterDelayFrames(), 0);
  EXPECT_EQ(Play(voices, 3000), before);
}

TEST_F(MixLimiterTest, TheHeardFrameFollowsTheSoundLateByTheDelay) {
  std::vector<int16_t> out(2 * 1000);
  RenderOffline(out.data(), 1000);
  const int64_t plain = AudioOutputHeardFrame();
  SetMixLimiter(true);
  EXPECT_EQ(AudioOutputHeardFrame(), plain - 54);
  SetMixLimiter(false);
  EXPECT_EQ(AudioOutputHeardFrame(), plain);
}

}  // namespace

namespace {

// THD+N of the left channel of `frames` from `first` on, a whole number of cycles of `hz`:
// what is left after the best-fitting sine and cosine of `hz` (and a constant) are taken out,
// against what they are, in dB.
double ThdPlusNoise(const Frames& frames, size_t first, size_t count, int rate, double hz) {
  double ss = 0, cc = 0, sc = 0, sx = 0, cx = 0, mean = 0;
  for (size_t i = 0; i < count; i++)
    mean += frames[2 * (first + i)];
  mean /= double(count);
  for (size_t i = 0; i < count; i++) {
    const double phase = 2 * M_PI * hz * double(i) / rate;
    const double x = frames[2 * (first + i)] - mean, s = std::sin(phase), c = std::cos(phase);
    ss += s * s;
    cc += c * c;
    sc += s * c;
    sx += s * x;
    cx += c * x;
  }
  const double det = ss * cc - sc * sc;
  const double a = (sx * cc - cx * sc) / det, b = (cx * ss - sx * sc) / det;
  double fitted = 0, residual = 0;
  for (size_t i = 0; i < count; i++) {
    const double phase = 2 * M_PI * hz * double(i) / rate;
    const double fit = a * std::sin(phase) + b * std::cos(phase);
    const double rest = frames[2 * (first + i)] - mean - fit;
    fitted += fit * fit;
    residual += rest * rest;
  }
  return 10 * std::log10(residual / fitted);
}

}  // namespace

// A steady low sine 2.2 dB over the ceiling: the gain does not follow each cycle (the held,
// slowly released gain), so it comes out about as clean as the same sine scaled to the
// ceiling, both written as 16-bit samples.
TEST(Limiter, ASteadyLoudBassSineComesOutAsCleanAsTheSameSineScaled) {
  const int rate = DEFAULT_MIX_RATE;
  for (double hz : {55.0, 110.0}) {
    SCOPED_TRACE(std::to_string(hz) + " Hz");
    const double amplitude = CEILING * std::pow(10.0, 2.2 / 20);
    const size_t n = size_t(3 * rate);
    Frames in(2 * n), scaled(2 * n);
    for (size_t i = 0; i < n; i++) {
      in[2 * i] = in[2 * i + 1] = Sine(i, rate, hz, amplitude);
      scaled[2 * i] = scaled[2 * i + 1] = float(Saturated(Sine(i, rate, hz, TARGET)) / 32767.0);
    }
    Limited r = Limit(in, rate, MIX_CHUNK_FRAMES);
    for (float& v : r.out)
      v = float(Saturated(v)) / 32767.0f;
    // The last second, a whole number of cycles, once the limiter has settled.
    const size_t count = size_t(rate), first = n - count;
    const double limited = ThdPlusNoise(r.out, first, count, rate, hz);
    const double plain = ThdPlusNoise(scaled, first, count, rate, hz);
    std::printf("%.0f Hz: THD+N %.1f dB limited, %.1f dB scaled\n", hz, limited, plain);
    EXPECT_LE(limited, plain + 3.0);
    EXPECT_LE(Db(TruePeak(r.out, rate)), LIMITER_DEFAULT_CEILING_DB);
  }
}

// The blocks fall at fixed places in the frame count a limiter is reset to, so one reset at
// another frame of the same signal and given the frames from there limits them alike once it
// reaches a loud passage after a quiet one: the same gains, the same frames.
TEST(Limiter, WhereTheFramesStartDoesNotMoveTheBlocks) {
  const int rate = DEFAULT_MIX_RATE;
  const size_t n = size_t(rate);
  Frames in(2 * n);
  for (size_t i = 0; i < n; i++) {
    const double a = i >= n / 2 && i < n / 2 + 4000 ? 1.6 : 0.2;
    in[2 * i] = Sine(i, rate, 220, a);
    in[2 * i + 1] = 0.5f * in[2 * i];
  }
  const Limited whole = Limit(in, rate, MIX_CHUNK_FRAMES);
  const size_t delay = size_t(LimiterDelayFrames(rate));
  for (size_t start : {size_t(1), size_t(5), size_t(13), size_t(1000), size_t(12345)}) {
    for (size_t chunk : {size_t(64), size_t(441), size_t(512)}) {
      auto limiter = std::make_unique<Limiter>();
      ResetLimiter(*limiter, rate, LIMITER_DEFAULT_CEILING_DB, int64_t(start));
      Frames part(in.begin() + 2 * start, in.end());
      std::vector<float> gains(n - start);
      for (size_t done = 0; done < gains.size(); done += chunk)
        LimitFrames(*limiter, part.data() + 2 * done, std::min(chunk, gains.size() - done),
                    gains.data() + done);
      for (size_t j = delay; j < gains.size(); j++) {
        ASSERT_EQ(gains[j], whole.gains[start + j]) << start << ", " << chunk << ", " << j;
        ASSERT_EQ(part[2 * j], whole.out[2 * (start + j)]) << start << ", " << j;
      }
    }
  }
}

// Every ceiling from -6 to 0 dB is held; outside that range it is clamped.
TEST(Limiter, TheCeilingCanBeSetFromMinusSixToZero) {
  const int rate = DEFAULT_MIX_RATE;
  const Frames in = Make(SIGNALS[6], size_t(rate / 2), rate);
  for (double db : {-6.0, -3.5, -1.0, 0.0, -9.0, 2.0}) {
    auto limiter = std::make_unique<Limiter>();
    ResetLimiter(*limiter, rate, db);
    Frames out = in;
    LimitFrames(*limiter, out.data(), out.size() / 2);
    for (float& v : out)
      v = float(Saturated(v)) / 32767.0f;
    const double ceiling = std::clamp(db, LIMITER_MIN_CEILING_DB, LIMITER_MAX_CEILING_DB);
    const double peak = Db(TruePeak(out, rate));
    EXPECT_LE(peak, ceiling) << db;
    // The gains aim LIMITER_CEILING_MARGIN_DB under the ceiling, and the meter's interpolator
    // reads this signal up to 0.2 dB lower than the limiter's.
    EXPECT_GE(peak, ceiling - LIMITER_CEILING_MARGIN_DB - 0.2) << db;
  }
}
