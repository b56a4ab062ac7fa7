// The wave table file: where it is looked for, short files, and the generated contents.

#include "sound/wave_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks loading the wave table from files, and the contents of the generated file, through the
// global wave_table. Each test starts with a new temporary directory and a zeroed table, loads a
// file and reads the samples back as signed bytes. A load returns 1 on success and 0 when there is
// no file to read. LoadWaveTable looks in the working directory, so the fixture saves that
// directory before a test and returns to it afterwards.
class WaveTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/murvane-wave-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_dir_ = std::filesystem::current_path();
    wave_table = {};
  }
  void TearDown() override {
    // Goes back first, since a test may have made dir_ its working directory and dir_ is deleted
    // next.
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }
  void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  std::string dir_;
  std::filesystem::path old_dir_;
};

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(WaveTableTest, AShortFileFillsOnlyWhatItHolds) {
  std::vector<uint8_t> bytes(300);
  // The values run from 1 to 100 and repeat; none is 0, so a 0 in the table marks a sample the
  // file did not fill.
  for (size_t i = 0; i < bytes.size(); i++)
    bytes[i] = static_cast<uint8_t>(i % 100 + 1);
  WriteBytes(dir_ + "/Wave.dat", bytes);
  ASSERT_EQ(LoadWaveTableFrom(dir_ + "/Wave.dat"), 1);
  EXPECT_EQ(wave_table.samples[0][0], 1);
  EXPECT_EQ(wave_table.samples[0][255], static_cast<int8_t>(255 % 100 + 1));
  // 300 bytes are one row of 256 and 44 more: index 43 of row 1 holds byte 299, which is 100, and
  // index 44 is the first one left alone.
  EXPECT_EQ(wave_table.samples[1][43], static_cast<int8_t>(299 % 100 + 1));
  EXPECT_EQ(wave_table.samples[1][44], 0);
  for (int w = 2; w < WAVE_COUNT; w++)
    for (int i = 0; i < WAVE_LENGTH; i++)
      ASSERT_EQ(wave_table.samples[w][i], 0);
}

TEST_F(WaveTableTest, TheCurrentDirectoryComesFirstAndAMissingFileLeavesSilence) {
  std::filesystem::current_path(dir_);
  std::vector<uint8_t> bytes(WAVE_COUNT * WAVE_LENGTH, 7);
  WriteBytes(dir_ + "/Wave.dat", bytes);
  ASSERT_EQ(LoadWaveTable(), 1);
  EXPECT_EQ(wave_table.samples[99][255], 7);

  // Cleared again so that the 7s of the first load are gone and the last check can show that a
  // failed load wrote nothing there.
  wave_table = {};
  EXPECT_EQ(LoadWaveTableFrom(dir_ + "/missing.dat"), 0);
  EXPECT_EQ(LoadWaveTableFrom(dir_), 0);  // a folder is not a wave table
  EXPECT_EQ(wave_table.samples[0][0], 0);
}

TEST_F(WaveTableTest, TheGeneratedTableHolds100UsefulWaveformsStartingWithACleanSine) {
  std::vector<uint8_t> bytes = ReadBytes(MURVANE_TEST_WAVE_DAT);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(WAVE_COUNT * WAVE_LENGTH));
  ASSERT_EQ(LoadWaveTableFrom(MURVANE_TEST_WAVE_DAT), 1);
  for (int i = 0; i < WAVE_LENGTH; i++)
    ASSERT_NEAR(wave_table.samples[0][i], 127 * std::sin(2 * M_PI * i / WAVE_LENGTH), 0.51) << i;
  for (int w = 0; w < WAVE_COUNT; w++) {
    int peak = 0;
    long sum = 0;
    for (int i = 0; i < WAVE_LENGTH; i++) {
      peak = std::max(peak, std::abs(static_cast<int>(wave_table.samples[w][i])));
      sum += wave_table.samples[w][i];
    }
    EXPECT_GE(peak, 126) << "waveform " << w << " is not at full scale";
    // The division drops the remainder, so a sum of up to 767 over 256 samples still passes.
    EXPECT_LE(std::abs(sum) / WAVE_LENGTH, 2) << "waveform " << w << " has an offset";
    for (int v = 0; v < w; v++)
      EXPECT_NE(std::memcmp(wave_table.samples[w], wave_table.samples[v], WAVE_LENGTH), 0)
          << "waveforms " << v << " and " << w << " are the same";
  }
}

TEST_F(WaveTableTest, TheGeneratorGivesTheSameBytesEveryTime) {
  std::string again = dir_ + "/again.dat";
  std::string command = std::string(MURVANE_TEST_WAVE_TOOL) + " " + again;
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadBytes(again), ReadBytes(MURVANE_TEST_WAVE_DAT));
}

}  // namespace
