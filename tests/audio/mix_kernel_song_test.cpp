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

#include "bench/dense_song.h"
#include "platform/audio/mix_dispatch.h"
#include "player/song_export.h"
#include "song/song.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"
#include "tests/audio/reference_mixer.h"
#include "tests/song/song_recorder.h"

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

// The export tests' demo song (tests/render/export_fixture.h): an intro, a loop range, two
// melody tracks on different waves with pan and volume changes, bass drum and snare hits, and
// silence at the loop end.
void MakeDemoSong(Song& song) {
  song.InitDefaults();
  SongSettings s;
  song.GetSettings(s);
  s.wait_ms = 61;
  s.loop_start = 16;
  s.loop_end = 48;
  s.track_settings[0] = {1000, 0};
  s.track_settings[1] = {1100, 25};
  s.track_settings[8] = {1000, 0};
  s.track_settings[9] = {1000, 1};
  song.SetSettings(s, SETTINGS_WAIT | SETTINGS_LOOP | SETTINGS_FREQ_ADJUST | SETTINGS_WAVE);
  SetList(
      song, 0,
      {{16, 48, 4, 220, 4}, {20, 52, 4, 200, 8}, {24, 55, 8, 240, 6}, {28, UNSET, 1, UNSET, 2}});
  SetList(song, 1, {{0, 36, 8, 180, 6}, {32, 40, 6, 200, 6}});
  SetList(song, 8, {{16, 36, 1, 245, 6}, {24, 36, 1, 245, 6}, {32, 40, 1, 230, 3}});
  SetList(song, 9, {{20, 50, 1, 240, 9}, {28, 50, 1, 240, 9}});
}

constexpr int DENSE_STEPS = 96;

void MakeDenseSong(Song& song) {
  song.InitDefaults();
  SongSettings s;
  song.GetSettings(s);
  s.wait_ms = 53;
  s.loop_start = 32;
  s.loop_end = DENSE_STEPS;
  const uint8_t melody_waves[MELODY_TRACK_COUNT] = {0, 3, 25, 33, 50, 57, 66, 91};
  for (int t = 0; t < MELODY_TRACK_COUNT; ++t)
    s.track_settings[t] = {uint16_t(940 + 20 * t), melody_waves[t]};
  for (int d = 0; d < DRUM_TRACK_COUNT; ++d)
    s.track_settings[MELODY_TRACK_COUNT + d] = {1000, uint8_t(d + 1)};
  song.SetSettings(s, SETTINGS_WAIT | SETTINGS_LOOP | SETTINGS_FREQ_ADJUST | SETTINGS_WAVE);
  FillDenseSong(song, DENSE_STEPS);
  song.tracks[MELODY_TRACK_COUNT + 5].pool.entries[DENSE_STEPS - 1].key = 30;
}

struct SongCase {
  const char* name;
  void (*make)(Song&);
  int rate;
};

const SongCase SONGS[] = {
    {"dense song at 8 kHz", MakeDenseSong, 8000},
    {"dense song at 44.1 kHz", MakeDenseSong, 44100},
    {"dense song at 48 kHz", MakeDenseSong, 48000},
    {"dense song at 192 kHz", MakeDenseSong, 192000},
    {"demo song at 48 kHz", MakeDemoSong, 48000},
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
