// Whole songs exported with each instruction set the mixer can choose, forced in turn, against
// the same export mixed by the plain reference loop the kernels replaced: the dense song of
// the pinned render (every track busy on every step, eight waveform families tuned apart, eight
// drum samples, a loop, a long cymbal ring) at the lowest, the common and the highest rates,
// and the export tests' demo song. Within 1 LSB, and in fact equal. Sets this processor lacks
// are skipped with the reason.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/mix_dispatch.h"
#include "player/song_export.h"
#include "song/song.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"
#include "tests/audio/reference_mixer.h"
#include "tests/render/demo_song.h"
#include "tests/render/golden_song.h"

namespace {

// The samples of a 16-bit stereo WAVE file as the export writes it (a 44-byte header).
std::vector<int16_t> WavSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_GE(bytes.size(), 44u);
  if (bytes.size() < 44 || std::memcmp(bytes.data() + 36, "data", 4) != 0) return {};
  std::vector<int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, 2 * samples.size());
  return samples;
}

struct SongCase {
  const char* name;
  void (*make)(Song&);
  int rate;
};

const SongCase SONGS[] = {
    {"dense song at 8 kHz", MakeGoldenSong, 8000},
    {"dense song at 44.1 kHz", MakeGoldenSong, 44100},
    {"dense song at 48 kHz", MakeGoldenSong, 48000},
    {"dense song at 192 kHz", MakeGoldenSong, 192000},
    {"demo song at 48 kHz", export_test::MakeDemoSong, 48000},
};

// The export's samples, mixed with `set`, or by the reference when `set` is null.
std::vector<int16_t> Export(const SongCase& c, const MixInstructionSet* set) {
  Song song;
  c.make(song);
  if (set)
    EXPECT_EQ(UseMixInstructionSet(*set), 1);
  else
    UseReferenceMixer(true);
  // ctest runs the sets' tests side by side in one folder: a name of this process's own.
  const std::string path = "mix-kernel-" + std::to_string(getpid()) + ".wav";
  ExportOptions options;
  options.passes = 2;
  options.rate = c.rate;
  EXPECT_EQ(ExportSongToFile(song, path, options), ExportResult::OK);
  UseReferenceMixer(false);
  std::vector<int16_t> samples = WavSamples(path);
  std::filesystem::remove(path);
  return samples;
}

class MixKernelSongTest : public ::testing::TestWithParam<MixInstructionSet> {
 protected:
  void SetUp() override {
    if (!MixInstructionSetSupported(GetParam()))
      GTEST_SKIP() << "this processor lacks " << MixInstructionSetName(GetParam());
    ASSERT_EQ(LoadWaveTableFrom(MURVANE_WAVE_FILE), 1);
  }
  void TearDown() override {
    UseMixInstructionSet(BestMixInstructionSet());
    SoundShutdown();
  }
};

TEST_P(MixKernelSongTest, ExportsAsTheReferenceLoopWithin1Lsb) {
  const MixInstructionSet set = GetParam();
  for (const SongCase& c : SONGS) {
    SCOPED_TRACE(c.name);
    const std::vector<int16_t> reference = Export(c, nullptr);
    const std::vector<int16_t> out = Export(c, &set);
    ASSERT_EQ(out.size(), reference.size());
    ASSERT_GT(reference.size(), 2u * static_cast<size_t>(c.rate));
    int largest = 0;
    size_t differing = 0;
    for (size_t i = 0; i < out.size(); i++) {
      const int diff = std::abs(int(out[i]) - int(reference[i]));
      largest = std::max(largest, diff);
      differing += diff != 0;
    }
    EXPECT_LE(largest, 1);
    EXPECT_EQ(differing, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(EverySet, MixKernelSongTest, testing::ValuesIn(MIX_INSTRUCTION_SETS),
                         [](const testing::TestParamInfo<MixInstructionSet>& info) {
                           std::string name = MixInstructionSetName(info.param);
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

}  // namespace
