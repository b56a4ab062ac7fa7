#pragma once
// Reading back what an export wrote, through libsndfile (a reader independent of our writer's
// code): the rate, the channels and the decoded 16-bit samples of any format it writes.
// The test programs that include this link PkgConfig::SNDFILE.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

namespace export_test {

struct SoundFile {
  bool opened = false;
  int rate = 0;
  int channels = 0;
  int format = 0;                // the library's SF_FORMAT_* of the file
  std::vector<int16_t> samples;  // interleaved
  uint64_t Frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

inline SoundFile ReadSoundFile(const std::filesystem::path& path) {
  SoundFile out;
  SF_INFO info = {};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!f) return out;
  out.opened = true;
  out.rate = info.samplerate;
  out.channels = info.channels;
  out.format = info.format;
  std::vector<int16_t> piece(8192 * size_t(std::max(info.channels, 1)));
  for (;;) {
    const sf_count_t got = sf_readf_short(f, piece.data(), 8192);
    if (got <= 0) break;
    out.samples.insert(out.samples.end(), piece.begin(), piece.begin() + got * info.channels);
  }
  sf_close(f);
  return out;
}

}  // namespace export_test
