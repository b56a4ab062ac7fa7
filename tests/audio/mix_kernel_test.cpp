// Every instruction set the mixer can choose, forced in turn, against the plain reference loop
// the kernels replaced (tests/audio/reference_mixer.h): the same buffers and the same calls,
// within 1 LSB of the reference's output (and in fact equal to it, on every set alike, which
// keeps the pinned renders the same on every processor). Sets this processor lacks are skipped
// with the reason.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/audio/engine.h"
#include "platform/audio/mix_dispatch.h"
#include "platform/audio/mixer.h"
#include "tests/audio/reference_mixer.h"

namespace {

// One mixer session: opens the mixer at its rate, makes buffers and plays them through the
// public calls, and keeps what it rendered.
struct Session {
  std::vector<int16_t> out;
  std::mt19937 random{12345};

  SoundBuffer* Buffer(uint32_t length, int32_t rate) {
    PcmFormat format;
    format.samples_per_second = static_cast<uint32_t>(rate);
    format.bytes_per_second = format.samples_per_second;
    SoundBuffer* buffer = CreateSoundBuffer(format, length);
    std::vector<uint8_t> samples(length);
    for (uint8_t& s : samples)
      s = static_cast<uint8_t>(random());
    WriteSoundBuffer(buffer, samples.data(), length);
    return buffer;
  }

  void Render(size_t frames) {
    const size_t at = out.size();
    out.resize(at + 2 * frames);
    RenderOffline(out.data() + at, frames);
  }

  // Odd pieces, so that stretches and the kernels' groups end anywhere in a chunk.
  void RenderPieces(int rounds) {
    static constexpr size_t PIECES[] = {1, 7, 16, 17, 33, 100, 511, 512, 3, 15, 64, 513, 2};
    for (int r = 0; r < rounds; r++)
      for (size_t n : PIECES)
        Render(n);
  }
};

struct Scenario {
  const char* name;
  int mix_rate;
  std::function<void(Session&)> play;
};

// At 48 kHz: steps far below one sample, either side of one, two and four, and above four.
constexpr int32_t STEP_RATES[] = {100,   8352,  24000,  47999,  48000,  48001,  63232, 95999,
                                  96000, 96001, 120000, 191999, 192000, 192001, 200000};

// What the scenarios cover: loop points of short and long loops at steps from far below one
// sample to 25 (a 200 kHz buffer at 8 kHz), exactly one, two and four samples a step and
// either side of them, single passes that end inside a chunk, loops told to play once mid-pass,
// run-outs scheduled at every kind of frame of a chunk, positions that wrap by several passes
// in one frame, frequency, pan and volume changes between pieces, stop and rewind.
const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = {
      {"short and long loops at every step", 48000,
       [](Session& s) {
         for (uint32_t length : {1u, 2u, 3u, 8u, 16u, 31u, 100u, 257u, 3000u})
           for (int32_t rate : STEP_RATES) {
             SoundBuffer* b = s.Buffer(length, rate);
             SetSoundBufferPan(b, static_cast<int32_t>(s.random() % 4001) - 2000);
             SetSoundBufferVolume(b, -static_cast<int32_t>(s.random() % 3000) - 1500);
             PlaySoundBuffer(b, 1);
           }
         s.RenderPieces(3);
       }},
      {"steps above 1 at the lowest rate and far below it at the highest", 8000,
       [](Session& s) {
         for (int32_t rate : {7999, 8000, 8001, 16000, 16001, 63232, 76100, 200000}) {
           PlaySoundBuffer(s.Buffer(8, rate), 1);
           PlaySoundBuffer(s.Buffer(700, rate), 0);
         }
         s.RenderPieces(2);
       }},
      {"far below one sample a step", 192000,
       [](Session& s) {
         for (int32_t rate : {100, 101, 8352, 15808, 191999})
           for (uint32_t length : {2u, 16u, 256u})
             PlaySoundBuffer(s.Buffer(length, rate), 1);
         s.RenderPieces(2);
       }},
      {"single passes ending inside chunks", 44100,
       [](Session& s) {
         for (int round = 0; round < 6; round++) {
           for (int32_t rate : STEP_RATES) {
             SoundBuffer* b = s.Buffer(5 + s.random() % 300, rate);
             PlaySoundBuffer(b, 0);
           }
           s.RenderPieces(1);
         }
       }},
      {"loops told to play once in the middle of a pass", 48000,
       [](Session& s) {
         std::vector<SoundBuffer*> loops;
         for (int32_t rate : STEP_RATES) {
           loops.push_back(s.Buffer(40 + s.random() % 200, rate));
           PlaySoundBuffer(loops.back(), 1);
         }
         s.Render(333);
         for (SoundBuffer* b : loops) {
           PlaySoundBuffer(b, 0);
           s.Render(s.random() % 50);
         }
         s.RenderPieces(2);
       }},
      {"run-outs scheduled at every kind of frame of a chunk", 48000,
       [](Session& s) {
         const int64_t ahead[] = {0, 1, 7, 8, 15, 16, 17, 255, 511, 512, 513, 1000};
         for (int round = 0; round < 3; round++) {
           for (int64_t a : ahead) {
             SoundBuffer* b =
                 s.Buffer(3 + s.random() % 120, STEP_RATES[s.random() % std::size(STEP_RATES)]);
             PlaySoundBuffer(b, 1);
             ScheduleSoundBufferRunOut(b, RenderedFrames() + a);
           }
           s.RenderPieces(1);
         }
       }},
      {"positions that wrap by several passes in one frame", 8000,
       [](Session& s) {
         for (uint32_t length : {1u, 2u, 3u, 5u, 7u})
           for (int32_t rate : {39999, 40000, 40001, 200000})
             PlaySoundBuffer(s.Buffer(length, rate), 1);
         s.RenderPieces(2);
       }},
      {"changes between pieces", 48000,
       [](Session& s) {
         std::vector<SoundBuffer*> all;
         for (int i = 0; i < 24; i++) {
           all.push_back(
               s.Buffer(1 + s.random() % 400, STEP_RATES[s.random() % std::size(STEP_RATES)]));
           PlaySoundBuffer(all.back(), 1);
         }
         for (int round = 0; round < 300; round++) {
           SoundBuffer* b = all[s.random() % all.size()];
           switch (s.random() % 7) {
             case 0:
               SetSoundBufferFrequency(b, 100 + static_cast<int32_t>(s.random() % 200000));
               break;
             case 1:
               SetSoundBufferPan(b, static_cast<int32_t>(s.random() % 20001) - 10000);
               break;
             case 2:
               SetSoundBufferVolume(b, -static_cast<int32_t>(s.random() % 10001));
               break;
             case 3:
               PlaySoundBuffer(b, static_cast<int>(s.random() % 2));
               break;
             case 4:
               StopSoundBuffer(b);
               break;
             case 5:
               RewindSoundBuffer(b);
               break;
             case 6:
               ScheduleSoundBufferRunOut(b, RenderedFrames() + s.random() % 600);
               break;
           }
           s.Render(1 + s.random() % 700);
         }
       }},
  };
  return scenarios;
}

// What the scenario renders with `set`, or with the reference when `set` is null.
std::vector<int16_t> Play(const Scenario& scenario, const MixInstructionSet* set) {
  if (set)
    EXPECT_EQ(UseMixInstructionSet(*set), 1);
  else
    UseReferenceMixer(true);
  EXPECT_EQ(OpenMixer(scenario.mix_rate), 1);
  Session session;
  scenario.play(session);
  CloseMixer();
  UseReferenceMixer(false);
  return std::move(session.out);
}

struct Difference {
  int largest = 0;
  size_t differing = 0;
};

Difference Compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  Difference d;
  for (size_t i = 0; i < std::min(a.size(), b.size()); i++) {
    const int diff = std::abs(int(a[i]) - int(b[i]));
    d.largest = std::max(d.largest, diff);
    d.differing += diff != 0;
  }
  return d;
}

class MixKernelTest : public ::testing::TestWithParam<MixInstructionSet> {
 protected:
  void SetUp() override {
    if (!MixInstructionSetSupported(GetParam()))
      GTEST_SKIP() << "this processor lacks " << MixInstructionSetName(GetParam());
  }
  void TearDown() override { UseMixInstructionSet(BestMixInstructionSet()); }
};

TEST_P(MixKernelTest, MixesAsTheReferenceLoopWithin1Lsb) {
  const MixInstructionSet set = GetParam();
  for (const Scenario& scenario : Scenarios()) {
    SCOPED_TRACE(scenario.name);
    const std::vector<int16_t> reference = Play(scenario, nullptr);
    const std::vector<int16_t> out = Play(scenario, &set);
    ASSERT_EQ(out.size(), reference.size());
    // Not a comparison of silences: the scenarios sound.
    EXPECT_GT(std::count_if(reference.begin(), reference.end(), [](int16_t v) { return v != 0; }),
              static_cast<long>(reference.size() / 4));
    const Difference d = Compare(out, reference);
    EXPECT_LE(d.largest, 1);
    // The kernels compute the reference's float operations in its order, so nothing differs.
    EXPECT_EQ(d.differing, 0u);
  }
}

// The contract of mix_kernels.h for one kernel called directly: each frame gets the plain
// formula's sample on both sides, the kernel reads no sample beyond the stated bound (the
// samples end at a page that may not be read) and touches no accumulator outside its frames.
TEST_P(MixKernelTest, AKernelMixesItsFramesOnlyAndReadsWithinItsBound) {
  ASSERT_EQ(UseMixInstructionSet(GetParam()), 1);
  const MixKernel kernel = ChosenMixKernel();
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t floats = page / sizeof(float);
  void* pages = mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  // values in page 0, slopes in page 2; pages 1 and 3 may not be read.
  float* values = static_cast<float*>(pages);
  float* slopes = values + 2 * floats;
  ASSERT_EQ(mprotect(values + floats, page, PROT_NONE), 0);
  ASSERT_EQ(mprotect(slopes + floats, page, PROT_NONE), 0);
  std::mt19937 random(7);
  for (size_t i = 0; i < floats; i++) {
    values[i] = static_cast<float>(static_cast<int>(random() % 256) - 128) / 128.0f;
    slopes[i] = static_cast<float>(static_cast<int>(random() % 256) - 128) * 0x1p-31f;
  }
  const uint64_t ONE = uint64_t{1} << 32;
  const uint64_t steps[] = {ONE / 7000,  ONE / 3 + 1, ONE - 1,     ONE,         ONE + 1,
                            2 * ONE - 1, 2 * ONE,     2 * ONE + 1, 5 * ONE / 2, 25 * ONE};
  const uint32_t fractions[] = {0, 1, 0x80000000u, 0xFFFFFFFFu};
  constexpr float SENTINEL = 1234.5f;
  for (uint64_t step : steps)
    for (uint32_t fraction : fractions)
      for (size_t count = 0; count <= 40; count++) {
        SCOPED_TRACE(testing::Message()
                     << "step " << step << " fraction " << fraction << " count " << count);
        // The last frame's sample is the furthest one from which the bound still reaches
        // only readable samples.
        const uint64_t last_index = floats - MIX_KERNEL_READ_AHEAD;
        const uint64_t span = count > 0 ? (count - 1) * step + fraction : fraction;
        if (span >> 32 > last_index) continue;
        const uint64_t position =
            ((last_index << 32) + fraction) - (count > 0 ? (count - 1) * step : 0);
        const MixStretch stretch{values, slopes, position, step, 0.75f, -0.5f};
        std::vector<float> mix(2 * count + 64, SENTINEL);
        std::vector<float> expected = mix;
        for (size_t i = 0; i < count; i++) {
          const uint64_t p = position + i * step;
          const float sample =
              values[p >> 32] + slopes[p >> 32] * static_cast<float>(static_cast<uint32_t>(p) >> 8);
          expected[32 + 2 * i] += sample * 0.75f;
          expected[32 + 2 * i + 1] += sample * -0.5f;
        }
        kernel(stretch, mix.data() + 32, count);
        ASSERT_EQ(mix, expected);
      }
  munmap(pages, 4 * page);
}

INSTANTIATE_TEST_SUITE_P(EverySet, MixKernelTest, testing::ValuesIn(MIX_INSTRUCTION_SETS),
                         [](const testing::TestParamInfo<MixInstructionSet>& info) {
                           std::string name = MixInstructionSetName(info.param);
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

TEST(MixDispatch, TheFirstOpenChoosesTheWidestSetAndAForcedSetStaysThroughReopening) {
  ASSERT_EQ(OpenMixer(48000), 1);
  const MixInstructionSet best = BestMixInstructionSet();
  EXPECT_EQ(ChosenMixInstructionSet(), best);
  EXPECT_EQ(MixInstructionSetSupported(best), 1);
  for (MixInstructionSet set : MIX_INSTRUCTION_SETS) {
    if (static_cast<int>(set) > static_cast<int>(best)) {
      EXPECT_EQ(MixInstructionSetSupported(set), 0);
    }
  }
  CloseMixer();
  ASSERT_EQ(UseMixInstructionSet(MixInstructionSet::SSE2), 1);
  ASSERT_EQ(OpenMixer(48000), 1);
  EXPECT_EQ(ChosenMixInstructionSet(), MixInstructionSet::SSE2);
  EXPECT_EQ(ChosenMixKernel(), MixStretchSse2);
  CloseMixer();
  UseMixInstructionSet(best);
}

// The dispatcher hands the mixer the kernel of the set chosen, for every set: choosing AVX2
// runs the AVX2 kernel, not another that gives the same bits. A set this processor lacks is
// refused and the choice stays as it was.
TEST(MixDispatch, EachChosenSetRunsItsOwnKernel) {
  struct Expected {
    MixInstructionSet set;
    MixKernel kernel;
  };
  const Expected expected[] = {
      {MixInstructionSet::SSE2, MixStretchSse2},
#if defined(__x86_64__)
      {MixInstructionSet::AVX2, MixStretchAvx2},
      {MixInstructionSet::AVX512, MixStretchAvx512},
#endif
  };
  ASSERT_EQ(OpenMixer(48000), 1);
  for (const Expected& e : expected) {
    SCOPED_TRACE(MixInstructionSetName(e.set));
    const MixKernel before = ChosenMixKernel();
    if (!MixInstructionSetSupported(e.set)) {
      EXPECT_EQ(UseMixInstructionSet(e.set), 0);
      EXPECT_EQ(ChosenMixKernel(), before);
      continue;
    }
    ASSERT_EQ(UseMixInstructionSet(e.set), 1);
    EXPECT_EQ(ChosenMixInstructionSet(), e.set);
    EXPECT_EQ(ChosenMixKernel(), e.kernel);
  }
  CloseMixer();
  UseMixInstructionSet(BestMixInstructionSet());
}

}  // namespace
