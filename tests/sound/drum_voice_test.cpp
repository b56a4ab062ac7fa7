// Drum voices: the embedded samples and their layout checks, rates, pan and volume, hits.

#include "sound/drum_voice.h"

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "sound/drum_sample_data.h"
#include "sound_fixture.h"

namespace {

using DrumVoiceTest = SoundTest;

// Puts a little-endian value together byte by byte, so it also works at offsets that are not
// multiples of four, such as 46 and 54. The bytes 36 05 00 00 (hex) give 0x0536 = 1334.
uint32_t Read32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24u;
}

TEST_F(DrumVoiceTest, TheNineSamplesHaveTheirNamesRatesAndLengths) {
  struct Expected {
    const char* name;
    uint32_t rate, length;
  } expected[] = {
      {"BassDram", 22050, 1334},  {"Snare1", 44100, 7305},     {"Snare2", 22050, 4868},
      {"Tom", 22050, 5224},       {"HiHatClose", 22050, 1051}, {"HiHatOpen", 22050, 9991},
      {"CrashSym", 22050, 31512}, {"Par1", 22050, 1582},       {"Par2", 44100, 908},
  };
  for (int i = 0; i < DRUM_NAME_COUNT; i++) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(drum_names[i], expected[i].name);
    const EmbeddedSample* s = FindEmbeddedSample(drum_names[i]);
    ASSERT_NE(s, nullptr);
    // The samples start at offset 58, and an odd number of them is padded to an even size:
    // "Snare1" takes 58 + 7305 + 1 = 7364 bytes.
    EXPECT_EQ(s->size, 58 + expected[i].length + expected[i].length % 2);
    // Offset 24 holds the sample rate and offset 28 the bytes per second. They are equal because
    // an 8-bit mono sample is one byte.
    EXPECT_EQ(Read32(s->bytes + 24), expected[i].rate);
    EXPECT_EQ(Read32(s->bytes + 28), expected[i].rate);
    // The data chunk's byte count at 54 and the fact chunk's sample count at 46 agree for the same
    // reason.
    EXPECT_EQ(Read32(s->bytes + 54), expected[i].length);
    EXPECT_EQ(Read32(s->bytes + 46), expected[i].length);

    ASSERT_EQ(LoadDrumSample(drum_names[i], 2), 1);
    SoundBufferState state = GetSoundBufferState(drum_voices[2].buffer);
    EXPECT_EQ(state.length, expected[i].length);
    EXPECT_EQ(state.format_rate, static_cast<int32_t>(expected[i].rate));
  }
  EXPECT_NE(FindEmbeddedSample("bassdram"), nullptr);
  EXPECT_NE(FindEmbeddedSample("HIHATOPEN"), nullptr);
  EXPECT_EQ(FindEmbeddedSample("Cowbell"), nullptr);
}

// A drum track's wave index picks its sample from the name table; an index outside it is
// refused and the old sample stays.
TEST_F(DrumVoiceTest, AWaveIndexSelectsItsSampleAndAnUnknownOneKeepsTheOld) {
  ASSERT_EQ(LoadDrumWave(3, 8), 1);  // "Par2" into drum 3
  EXPECT_EQ(GetSoundBufferState(drum_voices[3].buffer).length, 908u);
  // One below the table, the first index past its nine names, and the largest byte value.
  for (int index : {-1, 9, 255}) {
    EXPECT_EQ(LoadDrumWave(3, index), 0) << index;
    EXPECT_EQ(GetSoundBufferState(drum_voices[3].buffer).length, 908u) << index;
  }
  ASSERT_EQ(LoadDrumWave(3, 0), 1);  // "BassDram"
  EXPECT_EQ(GetSoundBufferState(drum_voices[3].buffer).length, 1334u);
  // The drum comes first, as in the song's hook: index 3 into drum 0 leaves drum 3 alone.
  ASSERT_EQ(LoadDrumWave(0, 3), 1);
  EXPECT_EQ(GetSoundBufferState(drum_voices[3].buffer).length, 1334u);
  // This check tells the argument order apart: drum 0 must now have the length of index 3, "Tom",
  // which is 5224. Drum 3 already held index 0, so its length would be 1334 either way.
  EXPECT_EQ(GetSoundBufferState(drum_voices[0].buffer).length,
            Read32(FindEmbeddedSample(drum_names[3])->bytes + 54));
}

TEST_F(DrumVoiceTest, SamplesSoundLikeDrumsAndEndWithoutAClick) {
  for (int i = 0; i < DRUM_NAME_COUNT; i++) {
    SCOPED_TRACE(drum_names[i]);
    const EmbeddedSample* s = FindEmbeddedSample(drum_names[i]);
    const uint32_t length = Read32(s->bytes + 54);
    const unsigned char* pcm = s->bytes + 58;
    // 8-bit samples are unsigned with silence at 128, so the distance from 128 is the amplitude.
    // Byte 255 gives 127, and only byte 0 can give 128.
    int peak = 0;
    for (uint32_t k = 0; k < length; k++)
      peak = std::max(peak, std::abs(pcm[k] - 128));
    EXPECT_GE(peak, 60);   // clearly audible
    EXPECT_LE(peak, 127);  // and never clipped against the bottom
    // The sample ends exactly on silence and starts close to it, so neither edge makes a jump in
    // the output.
    EXPECT_EQ(pcm[length - 1], 128);
    EXPECT_LE(std::abs(pcm[0] - 128), 16);
    // Louder at the start than at the end: an attack and a decay.
    auto energy = [&](uint32_t from, uint32_t to) {
      // A mean square, not a sum, so ranges of unequal size compare: for 1051 samples the first
      // quarter has 262 and the last 263.
      double sum = 0;
      for (uint32_t k = from; k < to; k++)
        sum += (pcm[k] - 128) * (pcm[k] - 128);
      return sum / (to - from);
    };
    // Four times the mean square means at least twice the RMS amplitude.
    EXPECT_GT(energy(0, length / 4), 4 * energy(3 * length / 4, length));
  }
}

// Selects a Turkish LC_CTYPE, where 'i' and 'I' are no case pair for the C library: the
// system's if it has one, else one compiled into `folder`. False if neither works.
bool UseTurkishCharacterTypes(const std::filesystem::path& folder) {
  if (std::setlocale(LC_CTYPE, "tr_TR.UTF-8")) return true;
  std::error_code error;
  // A failure here is not checked on its own; localedef then cannot write its output, and the test
  // below sees that.
  std::filesystem::create_directories(folder, error);
  const std::string command =
      "localedef -i tr_TR -f UTF-8 " + (folder / "tr_TR.UTF-8").string() + " >/dev/null 2>&1";
  // localedef can return an error status for mere warnings although it wrote the locale, so a
  // nonzero status counts as failure only if the output is missing.
  if (std::system(command.c_str()) != 0 && !std::filesystem::exists(folder / "tr_TR.UTF-8"))
    return false;
  ::setenv("LOCPATH", folder.c_str(), 1);
  // The C library searches LOCPATH, so it has to be set before this second try. The variable stays
  // set for the rest of the process.
  return std::setlocale(LC_CTYPE, "tr_TR.UTF-8") != nullptr;
}

TEST_F(DrumVoiceTest, NamesMatchWithoutRegardToCaseInEveryLocale) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("murvane-locale-" + std::to_string(::getpid()));
  const bool turkish = UseTurkishCharacterTypes(folder);
  std::error_code error;
  // The folder is needed only while setlocale loads from it, so it goes before the skip below and
  // is cleaned up on both paths.
  std::filesystem::remove_all(folder, error);
  if (!turkish) GTEST_SKIP() << "no Turkish locale to check against";
  for (const char* name : {"HiHatClose", "hihatopen", "CrashSym", "par1"}) {
    EXPECT_NE(FindEmbeddedSample(name), nullptr) << name;
    EXPECT_EQ(LoadDrumSample(name, 5), 1) << name;
  }
  // One letter short and one letter too long: the whole name has to match, not just a prefix.
  EXPECT_EQ(FindEmbeddedSample("HiHatClos"), nullptr);
  EXPECT_EQ(FindEmbeddedSample("HiHatCloseX"), nullptr);
  // The locale belongs to the whole process, so it is put back for the tests that run after this
  // one.
  std::setlocale(LC_CTYPE, "C");
}

TEST_F(DrumVoiceTest, LoadingRefusesBytesWithoutTheDrumLayoutAndKeepsTheOldBuffer) {
  ASSERT_EQ(LoadDrumSample("Snare1", 3), 1);
  // Kept to compare pointers: a refused load must leave this very buffer in place, not an equal
  // copy.
  SoundBuffer* old = drum_voices[3].buffer;
  EXPECT_EQ(GetSoundBufferState(old).length, 7305u);
  EXPECT_EQ(GetSoundBufferState(old).format_rate, 44100);

  EXPECT_EQ(LoadDrumSample("NoSuchDrum", 3), 0);
  EXPECT_EQ(LoadDrumSample(nullptr, 3), 0);
  EXPECT_EQ(drum_voices[3].buffer, old);

  const EmbeddedSample* good = FindEmbeddedSample("Tom");
  struct Damage {
    const char* what;
    size_t offset;
    uint32_t value;  // written little-endian over 4 bytes (or 2 when two_bytes)
    bool two_bytes;
    size_t truncate_to;  // 0 = keep the whole file
  } damages[] = {
      {"not RIFF", 0, 0x46464952 + 1, false, 0},
      {"RIFF length wrong", 4, 1000, false, 0},
      {"not WAVE", 8, 0x45564157 + 1, false, 0},
      {"format chunk length", 16, 16, false, 0},
      {"not PCM", 20, 3, true, 0},
      {"stereo", 22, 2, true, 0},
      {"16 bits", 34, 16, true, 0},
      {"no fact chunk", 38, 0x74636166 + 1, false, 0},
      {"data length beyond the file", 54, 99999, false, 0},
      {"fact disagrees with data", 46, 5000, false, 0},
      {"data length 0", 54, 0, false, 0},
      {"truncated header", 0, 0x46464952, false, 40},
      {"truncated samples", 0, 0x46464952, false, 3000},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Each row damages a fresh copy, so faults never add up and a refusal belongs to the row named
    // in the trace.
    std::vector<uint8_t> bytes(good->bytes, good->bytes + good->size);
    // Lowest byte first: 99999 = 0x1869F is written as 9F 86 01 00.
    for (int k = 0; k < (d.two_bytes ? 2 : 4); k++)
      bytes[d.offset + k] = static_cast<uint8_t>(d.value >> (8 * k));
    // The two truncation rows write back the "RIFF" tag that is already there, so only the cut
    // matters: 40 bytes end inside the 58-byte header, 3000 inside the samples.
    if (d.truncate_to) bytes.resize(d.truncate_to);
    EXPECT_EQ(LoadDrumSampleBytes(bytes.data(), bytes.size(), 3), 0);
    EXPECT_EQ(drum_voices[3].buffer, old);
  }
  // The undamaged bytes load through the same call, which shows that the damage caused the
  // refusals. With drum 8 or -1 only the index can be the reason.
  EXPECT_EQ(LoadDrumSampleBytes(good->bytes, good->size, 3), 1);
  EXPECT_EQ(GetSoundBufferState(drum_voices[3].buffer).length, 5224u);
  EXPECT_EQ(LoadDrumSampleBytes(good->bytes, good->size, 8), 0);
  EXPECT_EQ(LoadDrumSampleBytes(good->bytes, good->size, -1), 0);
}

TEST_F(DrumVoiceTest, PitchPanAndVolumeValues) {
  // The rates follow key * 800 + 100: key 27 gives 21700 and key 55 gives 44100.
  struct Case {
    int key;
    int32_t rate;
  } pitches[] = {{0, 100}, {27, 21700}, {36, 28900}, {55, 44100}, {95, 76100}};
  for (const Case& c : pitches) {
    DrumSetPitch(static_cast<uint8_t>(c.key), 0);
    EXPECT_EQ(GetSoundBufferState(drum_voices[0].buffer).frequency, c.rate) << c.key;
  }
  // Volumes follow value * 8 - 1960, capped at 0: 128 gives -936, 245 just reaches 0, and 250
  // would give 40 but stays at 0.
  struct Level {
    int value;
    int32_t expected;
  } volumes[] = {{0, -1960}, {128, -936}, {245, 0}, {250, 0}, {254, 0}};
  for (const Level& v : volumes) {
    DrumSetVolume(v.value, 0);
    EXPECT_EQ(GetSoundBufferState(drum_voices[0].buffer).volume, v.expected) << v.value;
  }
  Level pans[] = {{0, -2560}, {5, -410}, {6, 0}, {7, 410}, {12, 2560}};
  for (const Level& p : pans) {
    DrumSetPan(p.value, 0);
    EXPECT_EQ(GetSoundBufferState(drum_voices[0].buffer).pan, p.expected) << p.value;
  }
  // Pan 13 is one past the last position, so the value set by pan 12 stays.
  DrumSetPan(13, 0);
  EXPECT_EQ(GetSoundBufferState(drum_voices[0].buffer).pan, 2560);
}

TEST_F(DrumVoiceTest, AHitRestartsTheSampleFromItsFirstByteAndKeepsPanAndVolume) {
  ASSERT_EQ(LoadDrumSample("CrashSym", 1), 1);
  SoundBuffer* crash = drum_voices[1].buffer;
  DrumControl(36, DRUM_HIT, 1);
  EXPECT_EQ(GetSoundBufferState(crash).frequency, 28900);
  StereoRender first = Render(4800);
  // 4800 frames are a tenth of a second at 48000, so about 2890 samples have played. The second
  // hit therefore has a real position to rewind from.
  EXPECT_GT(GetSoundBufferState(crash).position, 2000u);
  DrumSetVolume(128, 1);
  DrumSetPan(0, 1);
  DrumControl(36, DRUM_HIT, 1);
  SoundBufferState s = GetSoundBufferState(crash);
  EXPECT_TRUE(s.playing);
  EXPECT_FALSE(s.looping);
  EXPECT_EQ(s.position, 0u);
  EXPECT_EQ(s.volume, -936);
  EXPECT_EQ(s.pan, -2560);
  // The restart sounds like the first hit, quieter by the new level.
  StereoRender second = Render(4800);
  // Volume is in hundredths of a decibel, so -936 is 9.36 dB. The left channel is compared because
  // a pan to the left lowers only the right one.
  EXPECT_NEAR(20 * std::log10(Rms(first.left) / Rms(second.left)), 9.36, 0.2);

  DrumControl(36, DRUM_STOP, 1);
  EXPECT_FALSE(GetSoundBufferState(crash).playing);
  EXPECT_EQ(GetSoundBufferState(crash).position, 0u);
  DrumControl(36, 5, 1);  // unknown mode
  EXPECT_FALSE(GetSoundBufferState(crash).playing);
}

TEST_F(DrumVoiceTest, AHitPlaysOnceAndEnds) {
  DrumControl(27, DRUM_HIT, 0);  // BassDram, 1334 samples at 21700 per second
  // One pass takes 1334 * 48000 / 21700, about 2951 output frames. A looping buffer would still be
  // playing at the limit of 6000.
  EXPECT_NEAR(FramesUntilStopped(drum_voices[0].buffer, 6000), 1334 * 48000.0 / 21700, 1.0);
}

}  // namespace
