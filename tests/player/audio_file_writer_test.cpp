// Writing audio files: a WAV file's exact layout (the 44-byte header the export has always
// written), a format that cannot hold the rate, and no harm to the target on failure.

#include "player/audio_file_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test works in a directory of its own, named from the process id and the test's name, so
// parallel runs do not collide and the entry counts below see only what that test left.
struct AudioFileWriterTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("murvane-audio-file-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

std::vector<uint8_t> ReadAll(const fs::path& p) {
  // A file that cannot be opened reads as an empty vector, so check the size before indexing into
  // the result.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  // Little-endian. The bytes promote to int, and only the top one needs the cast: 0x80 << 24 does
  // not fit a signed int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return uint16_t(b[at] | b[at + 1] << 8);
}

TEST_F(AudioFileWriterTest, WritesHeaderAndSamplesInPieces) {
  const fs::path target = dir / "out.wav";
  const int16_t first[] = {1, -1, 32767, -32768};
  const int16_t second[] = {0x1234, 0x5678};
  AudioFileWriter w;
  ASSERT_EQ(BeginAudioFile(w, target.string(), AudioFormat::WAV, 48000), 1);
  // The count is in stereo frames, not samples: 2 takes all four values of `first`. With the one
  // frame of `second` that makes 3 frames x 4 bytes = 12 bytes of data.
  ASSERT_EQ(AppendAudioFile(w, first, 2), 1);
  ASSERT_EQ(AppendAudioFile(w, second, 1), 1);
  ASSERT_EQ(FinishAudioFile(w), 1);

  const std::vector<uint8_t> b = ReadAll(target);
  ASSERT_EQ(b.size(), 44u + 12u);
  EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
  // The RIFF size leaves out its own 8 bytes of tag and size: 44 - 8 = 36, plus the data.
  EXPECT_EQ(U32(b, 4), 36u + 12u);
  EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(U32(b, 16), 16u);
  EXPECT_EQ(U16(b, 20), 1);  // PCM
  EXPECT_EQ(U16(b, 22), 2);  // stereo
  EXPECT_EQ(U32(b, 24), 48000u);
  EXPECT_EQ(U32(b, 28), 48000u * 4);
  EXPECT_EQ(U16(b, 32), 4);
  EXPECT_EQ(U16(b, 34), 16);
  EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
  EXPECT_EQ(U32(b, 40), 12u);
  EXPECT_EQ(U16(b, 44), 1);
  // Samples are compared as raw bits, so -1 reads back as 0xFFFF and -32768 as 0x8000.
  EXPECT_EQ(U16(b, 46), 0xFFFF);
  EXPECT_EQ(U16(b, 48), 0x7FFF);
  EXPECT_EQ(U16(b, 50), 0x8000);
  EXPECT_EQ(U16(b, 52), 0x1234);
  EXPECT_EQ(U16(b, 54), 0x5678);
  // The target must be the only entry; a temporary file left behind would make it 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(AudioFileWriterTest, AbortLeavesTheOldFileAndNoTemporary) {
  const fs::path target = dir / "keep.wav";
  // The unnamed stream closes at the end of this statement, so the old contents are on disk before
  // a writer begins.
  std::ofstream(target) << "old";
  const int16_t s[] = {5, 5};
  for (const AudioFormat format : {AudioFormat::WAV, AudioFormat::FLAC, AudioFormat::OGG_VORBIS,
                                   AudioFormat::OPUS, AudioFormat::MP3}) {
    SCOPED_TRACE(FormatInfo(format).name);
    AudioFileWriter w;
    ASSERT_EQ(BeginAudioFile(w, target.string(), format, 48000), 1);
    AppendAudioFile(w, s, 1);
    AbortAudioFile(w);
    EXPECT_EQ(FinishAudioFile(w), 0);
  }
  const std::vector<uint8_t> b = ReadAll(target);
  EXPECT_EQ(std::string(b.begin(), b.end()), "old");
  // All five formats share this directory, so a temporary left by any round shows here.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(AudioFileWriterTest, UnwritablePlaceFailsCleanly) {
  AudioFileWriter w;
  EXPECT_EQ(BeginAudioFile(w, (dir / "missing" / "x.wav").string(), AudioFormat::WAV, 48000), 0);
  const int16_t s[] = {1, 2};
  EXPECT_EQ(AppendAudioFile(w, s, 1), 0);
  EXPECT_EQ(FinishAudioFile(w), 0);
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// The encoders refuse what their formats cannot hold; the writer refuses it before it makes a
// temporary file.
TEST_F(AudioFileWriterTest, ARateTheFormatCannotHoldMakesNoFile) {
  const struct {
    AudioFormat format;
    int rate;
  } cases[] = {{AudioFormat::OPUS, 44100}, {AudioFormat::MP3, 96000}, {AudioFormat::WAV, 7999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    AudioFileWriter w;
    // The name has no extension: the format comes from the argument alone.
    EXPECT_EQ(BeginAudioFile(w, (dir / "x").string(), c.format, c.rate), 0);
    EXPECT_EQ(FinishAudioFile(w), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
  }
}

}  // namespace
