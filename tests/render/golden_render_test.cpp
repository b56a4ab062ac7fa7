// The export's sound, pinned: one dense song exported at two rates, clipped at full scale as
// the mixer alone leaves it and through the limiter, kept as the length and a checksum of the WAV
// file's samples (16-bit, so no floating-point rounding of the build mode can reach it; the tags
// around them are not pinned). Any
// change to the sound — the mixer, the voices, the wave table, the drum samples, the sequencer, the
// export — changes these, so it is a decision, not an accident.
//
// When this test fails:
//   - If you did not mean to change the sound, you have a regression: find it.
//   - If you did, listen to the file the failure names (kept in the test's build folder),
//     and when it sounds as you meant, put the frames and checksum the failure prints into
//     GOLDEN_RENDERS below, in the same commit as the change, and say so in its message.
// It runs in the normal, the AddressSanitizer and the ThreadSanitizer builds alike and must
// give the same bytes in each.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/dense_song.h"
#include "platform/audio/limiter.h"
#include "player/song_export.h"
#include "player/song_render.h"
#include "song/song.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"
#include "tests/render/export_fixture.h"
#include "tests/render/golden_song.h"

namespace {

using namespace export_test;

struct GoldenRender {
  int rate;
  bool limit;  // through the limiter (the song is loud enough to reach its ceiling)
  uint64_t frames;
  uint64_t checksum;  // FNV-1a, 64 bits, of the data chunk's bytes (little-endian samples)
};

constexpr GoldenRender GOLDEN_RENDERS[] = {
    {48000, false, 467456, 0x41819855afcda924ull},
    {44100, false, 429520, 0xb3dcdff8983d7d2ull},
    {48000, true, 467456, 0x678975c922f006feull},
    {44100, true, 429520, 0x7ec81ca29db08477ull},
};

constexpr int GOLDEN_PASSES = 2;

uint64_t Fnv1a64(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

TEST(GoldenRender, TheDenseSongExportsToThePinnedBytes) {
  ASSERT_EQ(LoadWaveTableFrom(MURVANE_WAVE_FILE), 1);
  Song song;
  MakeGoldenSong(song);
  // Kept where the test runs (its build folder), for listening when the sound changed.
  for (const GoldenRender& golden : GOLDEN_RENDERS) {
    SCOPED_TRACE(std::to_string(golden.rate) + (golden.limit ? " limited" : " clipped"));
    const std::string path =
        "golden-" + std::to_string(golden.rate) + (golden.limit ? "-limited" : "") + ".wav";
    ExportOptions options;
    options.passes = GOLDEN_PASSES;
    options.rate = golden.rate;
    options.limit = golden.limit;
    uint64_t frames = 0;
    ASSERT_EQ(ExportSongToFile(song, path, options, &frames), ExportResult::OK);
    // Not a pinned silence: the song sounds loud, and the cymbal rings on after the steps.
    Wav wav;
    ASSERT_TRUE(ReadWav(path, wav));
    int peak = 0;
    for (int16_t sample : wav.samples)
      peak = std::max(peak, std::abs(int(sample)));
    EXPECT_GT(peak, 8000);
    if (golden.limit) {
      EXPECT_LE(peak, LimiterCeilingSample());
    }
    EXPECT_GT(frames, FramesForSteps(song, ExportSteps(song, GOLDEN_PASSES)) + golden.rate / 4);

    std::vector<uint8_t> sample_bytes(wav.samples.size() * 2);
    for (size_t i = 0; i < wav.samples.size(); ++i) {
      sample_bytes[2 * i] = uint8_t(uint16_t(wav.samples[i]) & 0xFF);
      sample_bytes[2 * i + 1] = uint8_t(uint16_t(wav.samples[i]) >> 8);
    }
    const uint64_t checksum = Fnv1a64(sample_bytes);
    const bool same = frames == golden.frames && checksum == golden.checksum;
    EXPECT_TRUE(same) << "The exported sound changed. If that was meant, listen to " << path
                      << " in the test's build folder and pin it: {" << golden.rate << ", "
                      << golden.limit << ", " << frames << ", 0x" << std::hex << checksum << "ull}";
    if (same) fs::remove(path);
  }
  SoundShutdown();
}

}  // namespace
